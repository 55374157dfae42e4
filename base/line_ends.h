// line_ends.h - where a line of text ends: at an LF, at a CR, or at a CR
// and the LF right after it, which together are one line end.
//
// The readers of table lines, CSV rows and JSON lines all cut lines by
// this rule, so a file's line N is the same line to each of them.  The
// routines look at bytes only; a reader that holds a stream in blocks asks
// with what it has read so far and reads more when the answer is
// UNDECIDED (a CR that ends the bytes, which an LF may yet follow).  Pure
// and header-only.
#pragma once

#include <cstddef>
#include <string_view>

namespace base {

inline constexpr std::size_t UNDECIDED = static_cast<std::size_t>(-1);

// Whether `c` ends a line (LF or CR).
constexpr bool IsLineEndByte(char c) {
  return c == '\n' || c == '\r';
}

// The length of the line that starts `bytes`: the offset of its first LF
// or CR, or bytes.size() when it holds neither.
constexpr std::size_t LineLength(std::string_view bytes) {
  std::size_t n = 0;
  while (n < bytes.size() && !IsLineEndByte(bytes[n])) ++n;
  return n;
}

// The length of the line end that starts `bytes`: 2 for CR LF, 1 for an
// LF or a CR without an LF after it, 0 when `bytes` starts with neither.
// With `complete` false `bytes` are only what has been read so far, and a
// CR that is their last byte answers UNDECIDED.
constexpr std::size_t LineEndAt(std::string_view bytes, bool complete = true) {
  if (bytes.empty()) return 0;
  if (bytes[0] == '\n') return 1;
  if (bytes[0] != '\r') return 0;
  if (bytes.size() > 1) return bytes[1] == '\n' ? 2 : 1;
  return complete ? 1 : UNDECIDED;
}

// The number of line ends in `bytes`, a CR LF counting once; a CR that is
// their last byte counts as one.
constexpr std::size_t LineEndsIn(std::string_view bytes) {
  std::size_t ends = 0;
  for (std::size_t i = LineLength(bytes); i < bytes.size(); i += LineLength(bytes.substr(i))) {
    i += LineEndAt(bytes.substr(i));
    ++ends;
  }
  return ends;
}

}  // namespace base
