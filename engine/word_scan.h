// word_scan.h - eight bytes at a time: the word searches the reader's runs
// and its portable line scan are built from.
//
// A word is searched at once for every byte below 0x20 (CR, LF and 0x1A
// among them) and for one more byte.  Words are read with memcpy (no
// alignment assumed) and only on little-endian machines, where the lowest
// flagged byte is the first one in memory; elsewhere the callers go byte by
// byte.  Nothing here needs more than the processor's plain integer
// instructions.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace vrg {

constexpr bool WORDWISE = std::endian::native == std::endian::little;
constexpr std::uint64_t LOW_BITS = 0x0101010101010101ull;
constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ull;

inline std::uint64_t LoadWord(const std::uint8_t *p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// High bit set in every byte of `w` below 0x20, and possibly in bytes above
// the first such byte; 0 when there is none.
inline std::uint64_t ControlBytes(std::uint64_t w) {
  return (w - 0x20 * LOW_BITS) & ~w & HIGH_BITS;
}

// High bit set in the lowest byte of `w` equal to `c` (bits above it may be
// set too), 0 when there is none.
inline std::uint64_t EqualBytes(std::uint64_t w, std::uint8_t c) {
  const std::uint64_t x = w ^ (c * LOW_BITS);
  return (x - LOW_BITS) & ~x & HIGH_BITS;
}

// Index of the lowest flagged byte of a non-zero result of the above.
inline std::uint32_t FirstFlagged(std::uint64_t hits) {
  return static_cast<std::uint32_t>(std::countr_zero(hits)) >> 3;
}

}  // namespace vrg
