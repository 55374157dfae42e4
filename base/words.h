// words.h - eight bytes at a time: a word of text loaded at once and asked,
// for all its bytes in one step, which of them are below a bound or equal
// to a byte.
//
// The answers are flag words: the high bit of a byte is set where that byte
// meets the test.  A flag word is exact up to its lowest flagged byte only
// (the borrow of the arithmetic may set bits above it), so it says whether a
// word holds such a byte at all, and, where the machine is little-endian
// (WORDWISE), which one comes first in memory.  Words are loaded with
// memcpy, so no alignment is assumed.  Nothing here needs more than the
// processor's plain integer instructions, and nothing depends on anything
// but the standard library: the driver, the host double and the tool all
// build on it.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace base {

// True where the first byte of a word in memory is its lowest: only there
// does the position of a flag tell which byte came first.
constexpr bool WORDWISE = std::endian::native == std::endian::little;

constexpr std::uint64_t LOW_BITS = 0x0101010101010101ull;   // bit 0 of every byte
constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ull;  // bit 7 of every byte

// The word whose eight bytes are all `c`.
constexpr std::uint64_t RepeatedByte(std::uint8_t c) {
  return c * LOW_BITS;
}

// The eight bytes at p as one word.
inline std::uint64_t LoadWord(const void *p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Flags the bytes of `w` below `bound` (at most 0x80); 0 when there is none.
constexpr std::uint64_t BytesBelow(std::uint64_t w, std::uint8_t bound) {
  return (w - RepeatedByte(bound)) & ~w & HIGH_BITS;
}

// Flags the bytes of `w` below 0x20: CR, LF, 0x1A, NUL and the other
// control bytes.
constexpr std::uint64_t ControlBytes(std::uint64_t w) {
  return BytesBelow(w, 0x20);
}

// Flags the bytes of `w` equal to `c`; 0 when there is none.
constexpr std::uint64_t EqualBytes(std::uint64_t w, std::uint8_t c) {
  return BytesBelow(w ^ RepeatedByte(c), 1);
}

// Flags exactly the bytes of `w` equal to `c`, every one of them (no
// borrow crosses a byte), so that their number is the flags' popcount.
constexpr std::uint64_t EveryEqualByte(std::uint64_t w, std::uint8_t c) {
  const std::uint64_t t = w ^ RepeatedByte(c);
  return ~(((t & ~HIGH_BITS) + ~HIGH_BITS) | t) & HIGH_BITS;
}

// The number of bytes a flag word flags (its high bits), by one multiply:
// no population-count instruction is assumed.
constexpr std::uint32_t FlagCount(std::uint64_t flags) {
  return static_cast<std::uint32_t>(((flags >> 7) * LOW_BITS) >> 56);
}

// Index (0 to 7, in memory order where WORDWISE) of the lowest byte of a
// non-zero word that has a bit set: the first flagged byte of a flag word,
// or the first byte in which two words differ, given their xor.
constexpr std::uint32_t FirstFlagged(std::uint64_t hits) {
  return static_cast<std::uint32_t>(std::countr_zero(hits)) >> 3;
}

// Index of the highest byte of a non-zero word that has a bit set: the last
// byte in which two words differ, given their xor.  (Not for flag words,
// whose bits above their first flag may be borrows.)
constexpr std::uint32_t LastFlagged(std::uint64_t bits) {
  return 7 - (static_cast<std::uint32_t>(std::countl_zero(bits)) >> 3);
}

}  // namespace base
