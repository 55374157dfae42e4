// shown.cpp - the one quoting of values in messages.

#include "cli/text/shown.h"

#include <cstdio>

#include "base/utf8.h"

namespace vrgcli {
namespace {

constexpr std::size_t MAX_SHOWN = 40;  // characters

// Both forms: with no encoding each byte is a character taken as it is;
// with one, a character is a character of its set, shown in UTF-8.
std::string Quoted(std::string_view bytes, const Encoding *encoding) {
  std::string out = "\"";
  std::size_t characters = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    if (++characters > MAX_SHOWN) {
      out += "...";
      break;
    }
    const auto b = static_cast<unsigned char>(bytes[i]);
    std::size_t n = 1;  // the bytes of this character; 0 when it is none
    if (b >= 0x80 && encoding) {
      n = encoding->IsUtf8()
              ? base::Utf8SequenceAt(bytes.substr(i))
              : (encoding->FirstInvalid(bytes.substr(i, 1)) == Encoding::ALL ? 1 : 0);
    }
    if (n == 0 || b < 0x20 || b == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
      ++i;
      continue;
    }
    if (b == '"' || b == '\\') out += '\\';
    if (!encoding || encoding->IsUtf8() || b < 0x80) {
      out.append(bytes.substr(i, n));
    } else {
      std::string utf8;
      encoding->ToUtf8(bytes.substr(i, 1), utf8);
      out += utf8;
    }
    i += n;
  }
  return out + "\"";
}

}  // namespace

std::string Shown(std::string_view text) {
  return Quoted(text, nullptr);
}

std::string Shown(std::string_view bytes, const Encoding &encoding) {
  return Quoted(bytes, &encoding);
}

std::string CharacterShown(std::string_view sequence) {
  const base::Utf8Char c = base::Utf8CharAt(sequence);
  char text[32];
  if (c.length == 0) {
    std::snprintf(text, sizeof text, "0x%02X",
                  sequence.empty() ? 0u : static_cast<unsigned char>(sequence[0]));
    return text;
  }
  std::snprintf(text, sizeof text, " (U+%04X)", static_cast<unsigned>(c.codePoint));
  if (c.codePoint < 0x20 || c.codePoint == 0x7F) return text + 1;
  return "\"" + std::string(sequence.substr(0, c.length)) + "\"" + text;
}

}  // namespace vrgcli
