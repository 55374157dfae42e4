// word_scan.h - where a run of bytes ends, searched eight bytes at a time:
// the searches the reader's runs and its portable line scan are built from.
//
// A word (base/words.h) is searched at once for every byte below 0x20 (CR,
// LF and 0x1A among them) and for one more byte.  Words are searched only
// where the machine is little-endian (base::WORDWISE), so that the lowest
// flagged byte is the first one in memory; elsewhere, and for the last
// bytes of a range, the search goes byte by byte.  Every search answers the
// index a byte-at-a-time search would.
#pragma once

#include <cstdint>

#include "base/words.h"

namespace vrg {

// Index of the first byte below 0x20 in [ulFrom, ulAvail), or ulAvail.
inline std::uint32_t FindControl(const std::uint8_t *pBytes, std::uint32_t ulFrom,
                                 std::uint32_t ulAvail) {
  if constexpr (base::WORDWISE) {
    while (ulAvail - ulFrom >= 8) {
      const std::uint64_t hits = base::ControlBytes(base::LoadWord(pBytes + ulFrom));
      if (hits != 0) return ulFrom + base::FirstFlagged(hits);
      ulFrom += 8;
    }
  }
  while (ulFrom < ulAvail && pBytes[ulFrom] >= 0x20) ++ulFrom;
  return ulFrom;
}

// Index of the first byte `c` in [ulFrom, ulTo), or ulTo.  Words are read
// while they lie inside the ulAvail readable bytes.
inline std::uint32_t FindByte(const std::uint8_t *pBytes, std::uint32_t ulFrom, std::uint32_t ulTo,
                              std::uint32_t ulAvail, std::uint8_t c) {
  if constexpr (base::WORDWISE) {
    while (ulAvail - ulFrom >= 8 && ulFrom < ulTo) {
      const std::uint64_t hits = base::EqualBytes(base::LoadWord(pBytes + ulFrom), c);
      if (hits != 0) {
        const std::uint32_t ulAt = ulFrom + base::FirstFlagged(hits);
        return ulAt < ulTo ? ulAt : ulTo;
      }
      ulFrom += 8;
    }
    if (ulFrom > ulTo) return ulTo;
  }
  while (ulFrom < ulTo && pBytes[ulFrom] != c) ++ulFrom;
  return ulFrom;
}

// Flags the bytes of `w` that may end a run: those below 0x20 and those
// equal to `ucStop`.  A flag is only a candidate: the byte's class decides,
// so a NUL or another control byte inside a value stays data exactly as in
// the byte-at-a-time reading.
inline std::uint64_t Candidates(std::uint64_t w, std::uint8_t ucStop) {
  return base::ControlBytes(w) | base::EqualBytes(w, ucStop);
}

// Index of the first byte in [ulFrom, ulTo) whose class in pClasses (one
// class byte per byte value) meets `mask`, or ulTo when there is none.
// `ucStop` is the one byte of the mask's classes that is not below 0x20.
inline std::uint32_t ScanTo(const std::uint8_t *pBytes, const std::uint8_t *pClasses,
                            std::uint32_t ulFrom, std::uint32_t ulTo, std::uint8_t mask,
                            std::uint8_t ucStop) {
  if constexpr (base::WORDWISE) {
    while (ulTo - ulFrom >= 8) {
      const std::uint64_t hits = Candidates(base::LoadWord(pBytes + ulFrom), ucStop);
      if (hits == 0) {
        ulFrom += 8;
        continue;
      }
      ulFrom += base::FirstFlagged(hits);
      if (pClasses[pBytes[ulFrom]] & mask) return ulFrom;
      ++ulFrom;  // a control byte that is data here
    }
  }
  while (ulFrom < ulTo && (pClasses[pBytes[ulFrom]] & mask) == 0) ++ulFrom;
  return ulFrom;
}

}  // namespace vrg
