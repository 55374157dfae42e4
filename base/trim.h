// trim.h - a text without the pad bytes at its ends.
//
// Each trim takes the set of bytes that count as pads, so a caller says
// which it means by naming one of the sets below: a value of a table line
// is padded with blanks, a field read from the file ends in blanks or
// NULs, a hand-written list may hold tabs and line ends.  The answer is a
// view into the text given; nothing allocates.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/words.h"

namespace base {

inline constexpr std::string_view BLANKS = " ";
inline constexpr std::string_view PADS{" \0", 2};  // blanks and NULs
inline constexpr std::string_view BLANKS_AND_TABS = " \t";
inline constexpr std::string_view LINE_SPACE = " \t\r";   // blanks, tabs, a CR before the LF
inline constexpr std::string_view SPACE = " \t\n\v\f\r";  // isspace() of the C locale

// Whether `c` is one of `pads`: a plain loop over the few pad bytes, which
// the compiler unrolls for the sets above, rather than a library search per
// byte on the output paths.
constexpr bool IsPad(char c, std::string_view pads) {
  for (char p : pads)
    if (c == p) return true;
  return false;
}

// `text` without the pads at its start.  A single pad byte is skipped
// eight bytes at a time, as TrimRight does, the first byte that differs
// found from the bits of the first word that does.
inline std::string_view TrimLeft(std::string_view text, std::string_view pads = BLANKS) {
  std::size_t i = 0;
  if (pads.size() == 1) {
    const std::uint64_t all = RepeatedByte(static_cast<std::uint8_t>(pads[0]));
    for (; text.size() - i >= 8; i += 8) {
      const std::uint64_t diff = LoadWord(text.data() + i) ^ all;
      if (diff == 0) continue;
      if constexpr (WORDWISE) return text.substr(i + FirstFlagged(diff));
      break;
    }
  }
  while (i < text.size() && IsPad(text[i], pads)) ++i;
  return text.substr(i);
}

// `text` without the pads at its end.  A single pad byte (the blanks of a
// fixed-width value, most of all) is skipped eight bytes at a time, the
// last byte that differs found from the bits of the first word that does.
inline std::string_view TrimRight(std::string_view text, std::string_view pads = BLANKS) {
  std::size_t n = text.size();
  if (pads.size() == 1) {
    const std::uint64_t all = RepeatedByte(static_cast<std::uint8_t>(pads[0]));
    for (; n >= 8; n -= 8) {
      const std::uint64_t diff = LoadWord(text.data() + n - 8) ^ all;
      if (diff == 0) continue;
      if constexpr (WORDWISE) return text.substr(0, n - 7 + LastFlagged(diff));
      break;
    }
  }
  while (n > 0 && IsPad(text[n - 1], pads)) --n;
  return text.substr(0, n);
}

// `text` without the pads at either end.
inline std::string_view Trim(std::string_view text, std::string_view pads = BLANKS) {
  return TrimRight(TrimLeft(text, pads), pads);
}

}  // namespace base
