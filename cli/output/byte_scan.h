// byte_scan.h - scans of output text eight bytes at a time.
//
// The output forms look at every byte of every character value: for the
// bytes CSV must quote and JSON must escape (its trailing blanks go by
// base/trim.h).
// These tests take a word of eight bytes at once (base/words.h), so plain
// text is passed over in long strides and only a word that holds such a
// byte is looked at byte by byte.  The rules of which bytes those are
// belong to the output forms and are kept here.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/words.h"

namespace vrgcli {

// Non-zero when a byte of `w` is below 0x20 or at or above 0x80.
constexpr std::uint64_t HasControlOrHigh(std::uint64_t w) {
  return base::ControlBytes(w) | (w & base::HIGH_BITS);
}

// The length of the start of `s` that holds no byte CSV must quote (comma,
// quote, CR, LF).
inline std::size_t CsvPlainRun(std::string_view s) {
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    const std::uint64_t w = base::LoadWord(s.data() + i);
    if (base::EqualBytes(w, ',') | base::EqualBytes(w, '"') | base::EqualBytes(w, '\r') |
        base::EqualBytes(w, '\n'))
      break;
  }
  while (i < s.size() && s[i] != ',' && s[i] != '"' && s[i] != '\r' && s[i] != '\n') ++i;
  return i;
}

// The length of the start of `s` that JSON takes as it is: printable ASCII
// other than the quote and the backslash.
inline std::size_t JsonPlainRun(std::string_view s) {
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    const std::uint64_t w = base::LoadWord(s.data() + i);
    if (HasControlOrHigh(w) | base::EqualBytes(w, '"') | base::EqualBytes(w, '\\')) break;
  }
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
    ++i;
  }
  return i;
}

}  // namespace vrgcli
