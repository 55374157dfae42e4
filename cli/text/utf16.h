// utf16.h - UTF-16 text (as spreadsheets save "Unicode text" and a
// PowerShell redirect writes it) turned into the UTF-8 every other part of
// the tool reads.
//
// The byte order comes from the byte order mark at the start, which is
// dropped, or, without one, is little-endian (the order every such file
// seen in practice has).  A unit that is not text (an unpaired surrogate,
// an odd byte at the end) is an error at its byte offset, never a
// replacement character: a value must not change unsaid.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vrgcli {

enum class Utf16Order { NONE, LITTLE, BIG };

// The byte order mark at the start of `start` (at least its first two
// bytes); NONE when there is none.
Utf16Order Utf16MarkOf(std::string_view start);

class Utf16Decoder {
 public:
  // `order` NONE: the first bytes fed decide (a mark, else little-endian).
  explicit Utf16Decoder(Utf16Order order = Utf16Order::NONE) : order_(order) {}

  // Appends the UTF-8 of `bytes` (the next bytes of the file, split
  // anywhere) to `out`.  Answers false at the first unit that is not text;
  // ErrorOffset() then says where it starts in the file.
  bool Feed(std::string_view bytes, std::string &out);
  // The end of the file: false when half a unit or a lone high surrogate
  // is left over.
  bool Finish();
  std::uint64_t ErrorOffset() const { return error_; }
  bool HadMark() const { return mark_; }

 private:
  bool Unit(std::uint16_t unit, std::string &out);

  Utf16Order order_;
  bool started_ = false, mark_ = false;
  unsigned char odd_ = 0;
  bool haveOdd_ = false;
  std::uint16_t high_ = 0;  // a high surrogate waiting for its low half
  std::uint64_t offset_ = 0, error_ = 0;
};

}  // namespace vrgcli
