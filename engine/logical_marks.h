// logical_marks.h - what the first character of a logical field means.
//
// The driver reads a logical field as true when its first character is one
// of the true marks T, t, Y or y, and as false for any other byte; its
// writer stores T or F.  The false marks F, f, N and n are the bytes a
// logical field holds when it was meant to say false, for a host that tells
// a mark from other text.  Pure: nothing but the language.
#pragma once

namespace vrg {

// True for the first characters that make a logical field true.
constexpr bool IsTrueMark(unsigned char c) {
  return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

// True for the characters that mean false: F, f, N and n.
constexpr bool IsFalseMark(unsigned char c) {
  return c == 'F' || c == 'f' || c == 'N' || c == 'n';
}

}  // namespace vrg
