// encoding.cpp - names of the character sets and the conversions of values
// through the 256-byte tables.

#include "cli/text/encoding.h"

#include <cctype>

#include "base/utf8.h"
#include "cli/errors.h"

namespace vrgcli {

// Turns encoding names into sets and converts values between a set and UTF-8. For single-byte sets
// the constructor fills a byte-to-UTF-8 table and its reverse map, which the const conversions
// then only read. For UTF-8 those tables stay empty, so each conversion tests IsUtf8() before it
// relies on them.
std::optional<Charset> CharsetNamed(std::string_view name) {
  std::string n;
  for (char c : name) n += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (n == "utf-8" || n == "utf8") return Charset::UTF8;
  if (n == "latin1" || n == "latin-1" || n == "iso-8859-1" || n == "iso8859-1")
    return Charset::LATIN1;
  if (n == "cp437") return Charset::CP437;
  if (n == "cp850") return Charset::CP850;
  if (n == "cp1252") return Charset::CP1252;
  return std::nullopt;
}

Charset CharsetFor(const std::string &name) {
  if (const auto charset = CharsetNamed(name)) return *charset;
  throw UsageError("--encoding " + name + ": the table's encoding is one of " + CHARSET_NAMES);
}

const char *CharsetName(Charset charset) {
  switch (charset) {
    case Charset::LATIN1:
      return "latin1";
    case Charset::CP437:
      return "cp437";
    case Charset::CP850:
      return "cp850";
    case Charset::CP1252:
      return "cp1252";
    default:
      return "utf-8";
  }
}

Encoding::Encoding(Charset charset) : charset_(charset) {
  if (IsUtf8()) return;
  for (int b = 0; b < 256; ++b) {
    std::string &utf8 = decoded_[b];
    valid_[b] = SystemDecodeByte(charset, static_cast<unsigned char>(b), utf8);
    if (!valid_[b]) {
      // The replacement serves output only: it is not entered in encoded_, so a U+FFFD in a text
      // does not turn back into an invalid byte.
      utf8 = "\xEF\xBF\xBD";  // U+FFFD
    } else {
      encoded_.emplace(utf8, static_cast<char>(b));  // the first byte of a character wins
    }
  }
}

std::size_t Encoding::FirstInvalid(std::string_view bytes) const {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    // Bytes below 0x80 pass in every set without a look at valid_.
    if (b < 0x80) {
      ++i;
      continue;
    }
    if (!IsUtf8()) {
      if (!valid_[b]) return i;
      ++i;
      continue;
    }
    const std::size_t n = base::Utf8SequenceAt(bytes.substr(i));
    if (n == 0) return i;
    i += n;
  }
  return ALL;
}

void Encoding::ToUtf8(std::string_view bytes, std::string &out) const {
  if (IsUtf8()) {
    out.assign(bytes);
    return;
  }
  out.clear();
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += decoded_[b];
    }
  }
}

// The text must not be a view into out, which is cleared before the text is read.
std::size_t Encoding::FromUtf8(std::string_view text, std::string &out) const {
  out.clear();
  if (IsUtf8()) {
    const std::size_t bad = FirstInvalid(text);
    out.assign(text.substr(0, bad == ALL ? text.size() : bad));
    return bad;
  }
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    // Shortcut for a byte that stands for itself in the set; anything else goes through the map
    // below, at the cost of a string key per character.
    if (b < 0x80 && valid_[b] && decoded_[b].size() == 1 && decoded_[b][0] == text[i]) {
      out += text[i++];
      continue;
    }
    const std::size_t n = base::Utf8SequenceAt(text.substr(i));
    if (n == 0) return i;
    const auto found = encoded_.find(std::string(text.substr(i, n)));
    // With latin1, "aé€" stores 61 E9 and stops here with 3, the offset of the euro sign: a takes
    // one byte of the text and é two.
    if (found == encoded_.end()) return i;
    out += found->second;
    i += n;
  }
  return ALL;
}

}  // namespace vrgcli
