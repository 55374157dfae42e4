// utf16.cpp - UTF-16 to UTF-8, fed in pieces.

#include "cli/text/utf16.h"

namespace vrgcli {
namespace {

// Decodes UTF-16 to UTF-8 from pieces cut at any byte. Feed settles the byte order, pairs up bytes
// and passes each 16-bit unit to Unit, which joins surrogates and writes through PutUtf8. Half a
// unit or a high surrogate at the end of a piece is kept in the decoder for the next one, so
// Finish must follow the last Feed to report a leftover.
void PutUtf8(std::uint32_t c, std::string &out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

Utf16Order Utf16MarkOf(std::string_view start) {
  if (start.size() < 2) return Utf16Order::NONE;
  const auto a = static_cast<unsigned char>(start[0]), b = static_cast<unsigned char>(start[1]);
  if (a == 0xFF && b == 0xFE) return Utf16Order::LITTLE;
  if (a == 0xFE && b == 0xFF) return Utf16Order::BIG;
  return Utf16Order::NONE;
}

bool Utf16Decoder::Unit(std::uint16_t unit, std::string &out) {
  // Feed adds 2 to offset_ before the call, so the unit starts two bytes back.
  const std::uint64_t at = offset_ - 2;  // where this unit starts in the file
  if (!started_) {
    started_ = true;
    // Only the first unit can be a mark; a later U+FEFF is kept as text.
    if (unit == 0xFEFF) {  // the mark, in the order already settled
      mark_ = true;
      return true;
    }
  }
  if (high_ != 0) {
    if (unit < 0xDC00 || unit > 0xDFFF) {
      // The unpaired half is the previous unit, so the error points there and not at this one.
      error_ = at - 2;
      return false;
    }
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as four bytes.
    PutUtf8(0x10000 + ((static_cast<std::uint32_t>(high_) - 0xD800) << 10) + (unit - 0xDC00), out);
    high_ = 0;
    return true;
  }
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    high_ = unit;
    return true;
  }
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    error_ = at;
    return false;
  }
  PutUtf8(unit, out);
  return true;
}

bool Utf16Decoder::Feed(std::string_view bytes, std::string &out) {
  std::size_t i = 0;
  if (order_ == Utf16Order::NONE) {
    if (!haveOdd_ && offset_ == 0 && bytes.size() >= 2) {
      order_ = Utf16MarkOf(bytes);
      if (order_ == Utf16Order::NONE) order_ = Utf16Order::LITTLE;
    } else if (haveOdd_ && offset_ == 0 && !bytes.empty()) {
      // So far only one byte has arrived, so the mark is looked for across the cut between two
      // pieces.
      const char two[2] = {static_cast<char>(odd_), bytes[0]};
      order_ = Utf16MarkOf(std::string_view(two, 2));
      if (order_ == Utf16Order::NONE) order_ = Utf16Order::LITTLE;
    } else if (bytes.size() < 2 && !haveOdd_) {
      // One byte cannot settle the order, so it waits for the next piece; an empty piece changes
      // nothing.
      if (bytes.size() == 1) odd_ = static_cast<unsigned char>(bytes[0]), haveOdd_ = true;
      return true;
    }
  }
  const bool little = order_ == Utf16Order::LITTLE;
  auto unitOf = [little](unsigned char first, unsigned char second) {
    return static_cast<std::uint16_t>(little ? first | (second << 8) : (first << 8) | second);
  };
  if (haveOdd_ && !bytes.empty()) {
    haveOdd_ = false;
    offset_ += 2;
    if (!Unit(unitOf(odd_, static_cast<unsigned char>(bytes[0])), out)) return false;
    i = 1;
  }
  for (; i + 1 < bytes.size(); i += 2) {
    offset_ += 2;
    if (!Unit(
            unitOf(static_cast<unsigned char>(bytes[i]), static_cast<unsigned char>(bytes[i + 1])),
            out))
      return false;
  }
  if (i < bytes.size()) odd_ = static_cast<unsigned char>(bytes[i]), haveOdd_ = true;
  return true;
}

bool Utf16Decoder::Finish() {
  if (haveOdd_) {
    // offset_ counts whole units only, so it is the place of the odd byte itself.
    error_ = offset_;
    return false;
  }
  if (high_ != 0) {
    error_ = offset_ - 2;
    return false;
  }
  return true;
}

}  // namespace vrgcli
