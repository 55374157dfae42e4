// line_scan_sse2.h - the short-line scan: the ends of the values of a line
// shorter than 64 bytes, found from bit masks of 64 bytes compared at once
// (see line_scan.h), and the question whether the processor has SSE2.
//
// Two switches, one per moment.  At compile time VRG_BUILD_HAS_SSE2_SCAN
// says the build has this scan: defined here on x86 unless VRG_NO_SIMD is.
// At run time ProcessorHasSse2() says the processor may run it.  Only the
// functions marked VRG_SSE2 may run SSE2 instructions: the driver is
// compiled for its build's processor (on 32-bit x86 one without SSE2), so
// that nothing else, no inline function of another header either, is ever
// compiled for SSE2; ScanLine (line_scan.h) calls ScanShortLineSse2 only
// once ProcessorHasSse2 said yes.  A check of the built 32-bit library
// keeps it so.
#pragma once

#include <cstdint>

#include "engine/text_format.h"

#if !defined(VRG_NO_SIMD) && (defined(__i386__) || defined(__x86_64__))
#define VRG_BUILD_HAS_SSE2_SCAN 1

#include <cpuid.h>
#include <emmintrin.h>

#define VRG_SSE2 __attribute__((target("sse2")))

namespace vrg::scan {

constexpr std::uint32_t SHORT_LINE = 64;

// One bit per byte of a 16-byte comparison.
VRG_SSE2 inline std::uint64_t Bits16(__m128i m) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(m));
}

// The 64 bytes of a line, compared at once.
struct Bytes64 {
  __m128i v0, v1, v2, v3;
};

// Bit i set when byte i of the 64 equals c.
VRG_SSE2 inline std::uint64_t EqualBits(const Bytes64 &b, std::uint8_t c) {
  const __m128i k = _mm_set1_epi8(static_cast<char>(c));
  return Bits16(_mm_cmpeq_epi8(b.v0, k)) | Bits16(_mm_cmpeq_epi8(b.v1, k)) << 16 |
         Bits16(_mm_cmpeq_epi8(b.v2, k)) << 32 | Bits16(_mm_cmpeq_epi8(b.v3, k)) << 48;
}

// Bit i set when byte i of the 64 is below 0x20.
VRG_SSE2 inline std::uint64_t ControlBits(const Bytes64 &b) {
  const __m128i k = _mm_set1_epi8(0x1F);
  const __m128i z = _mm_setzero_si128();
  return Bits16(_mm_cmpeq_epi8(_mm_subs_epu8(b.v0, k), z)) |
         Bits16(_mm_cmpeq_epi8(_mm_subs_epu8(b.v1, k), z)) << 16 |
         Bits16(_mm_cmpeq_epi8(_mm_subs_epu8(b.v2, k), z)) << 32 |
         Bits16(_mm_cmpeq_epi8(_mm_subs_epu8(b.v3, k), z)) << 48;
}

// Index of the lowest set bit of `bits` at `at` or above (one is known to
// be set there).
inline std::uint32_t NextBit(std::uint64_t bits, std::uint32_t at) {
  return at + static_cast<std::uint32_t>(__builtin_ctzll(bits >> at));
}

}  // namespace vrg::scan

namespace vrg {

// As ScanLineWords (line_scan.h) for a line shorter than 64 bytes when 64
// bytes may be read at pLine; answers false, having called nothing, for
// every other line.  Runs SSE2 instructions: call it only on a processor
// that has them.
//
// The masks of the line's separators and enclosures are made first (each
// with the line end added, so every search stops there), then per value:
// the first byte that is not a blank, the closing enclosure or the
// separator, and after a closing enclosure the separator.
template <typename OnValue>
VRG_SSE2 inline bool ScanShortLineSse2(const std::uint8_t *pLine, std::uint32_t ulAvail,
                                       std::uint8_t cEnclosure, std::uint32_t uiMax,
                                       std::uint32_t *pulLineEnd, OnValue &&onValue) {
  using scan::NextBit;
  if (ulAvail < scan::SHORT_LINE) return false;
  const auto *pVec = reinterpret_cast<const __m128i *>(pLine);
  const scan::Bytes64 bytes{_mm_loadu_si128(pVec), _mm_loadu_si128(pVec + 1),
                            _mm_loadu_si128(pVec + 2), _mm_loadu_si128(pVec + 3)};
  const std::uint64_t control = scan::ControlBits(bytes);
  if (control == 0) return false;
  const auto ulLineEnd = static_cast<std::uint32_t>(__builtin_ctzll(control));
  if (pLine[ulLineEnd] != BYTE_CR && pLine[ulLineEnd] != BYTE_LF) return false;
  *pulLineEnd = ulLineEnd;

  const std::uint64_t endBit = 1ull << ulLineEnd;
  const std::uint64_t inLine = endBit - 1;
  // Blanks before a value are rare in enclosure mode: their mask is made
  // when the first one is met.  In blank mode the blanks are the
  // separators.
  std::uint64_t starts = 0;  // bytes where a value may start (no NUL lies in the line)
  std::uint64_t separators;
  std::uint64_t enclosures;
  if (cEnclosure != 0) {
    separators = (scan::EqualBits(bytes, BYTE_COMMA) & inLine) | endBit;
    enclosures = (scan::EqualBits(bytes, cEnclosure) & inLine) | endBit;
  } else {
    const std::uint64_t blanks = scan::EqualBits(bytes, BYTE_BLANK) & inLine;
    separators = blanks | endBit;
    enclosures = endBit;
    starts = (~blanks & inLine) | endBit;
  }

  std::uint32_t p = 0;
  for (std::uint32_t n = 0; n < uiMax; ++n) {
    if (pLine[p] == BYTE_BLANK) {
      if (starts == 0) starts = (~scan::EqualBits(bytes, BYTE_BLANK) & inLine) | endBit;
      p = NextBit(starts, p);
    }
    if (p == ulLineEnd) break;
    const bool fEnclosed = ((enclosures >> p) & 1) != 0;
    if (fEnclosed) ++p;
    const std::uint32_t ulValueEnd = NextBit(fEnclosed ? enclosures : separators, p);
    onValue(n, p, ulValueEnd);
    if (ulValueEnd == ulLineEnd) break;
    p = ulValueEnd + 1;
    if (fEnclosed) {
      p = NextBit(separators, p);
      if (p == ulLineEnd) break;
      ++p;
    }
  }
  return true;
}

// True when the processor runs SSE2 instructions, as CPUID (which needs no
// SSE2) tells.  Asked at the first call only, and safely should two threads
// of a host make it at once: the answer is a function-local constant.
inline bool ProcessorHasSse2() {
  static const bool fHas = [] {
    unsigned int a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;  // no CPUID, or no leaf 1
    return (d & bit_SSE2) != 0;
  }();
  return fHas;
}

}  // namespace vrg

#endif
