// byte_scan.h - scans of output text eight bytes at a time.
//
// The output forms look at every byte of every character value: for the
// bytes CSV must quote and JSON must escape (its trailing blanks go by
// base/trim.h, in the same strides).
// These tests take a word of eight bytes at once (the usual "has a zero
// byte" arithmetic), so plain text is passed over in long strides and only
// a word that holds such a byte is looked at byte by byte.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace vrgcli {

constexpr std::uint64_t ONES = 0x0101010101010101ull;
constexpr std::uint64_t HIGHS = 0x8080808080808080ull;

inline std::uint64_t Word(const char *p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Non-zero when a byte of `w` is `c`.
inline std::uint64_t HasByte(std::uint64_t w, unsigned char c) {
  const std::uint64_t x = w ^ (ONES * c);
  return (x - ONES) & ~x & HIGHS;
}

// Non-zero when a byte of `w` is below 0x20 or at or above 0x80.
inline std::uint64_t HasControlOrHigh(std::uint64_t w) {
  return ((w - ONES * 0x20) | w) & HIGHS;
}

// The length of the start of `s` that holds no byte CSV must quote (comma,
// quote, CR, LF).
inline std::size_t CsvPlainRun(std::string_view s) {
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    const std::uint64_t w = Word(s.data() + i);
    if (HasByte(w, ',') | HasByte(w, '"') | HasByte(w, '\r') | HasByte(w, '\n')) break;
  }
  while (i < s.size() && s[i] != ',' && s[i] != '"' && s[i] != '\r' && s[i] != '\n') ++i;
  return i;
}

// The length of the start of `s` that JSON takes as it is: printable ASCII
// other than the quote and the backslash.
inline std::size_t JsonPlainRun(std::string_view s) {
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    const std::uint64_t w = Word(s.data() + i);
    if (HasControlOrHigh(w) | HasByte(w, '"') | HasByte(w, '\\')) break;
  }
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
    ++i;
  }
  return i;
}

}  // namespace vrgcli
