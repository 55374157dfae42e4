// run_store.h - runs of bytes into the record buffer, a word at a time:
// the stores of the reader's states (StoreRun) and of a scanned line
// (CopyValue).
//
// Both may read a whole word past the bytes they store while it stays
// inside the bytes they are told are readable, and write one past them
// while it stays inside the record; what they write there is the record's
// own bytes, or blanks where the record is known to be blank, so the
// record ends exactly as a byte-by-byte copy leaves it.
//
// Where the build's processor has SSE2 (as every 64-bit x86 one has), a
// scanned value is stored with it; a build for a processor without SSE2
// (the 32-bit library) never does, here or anywhere but line_scan_sse2.h.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/words.h"
#include "engine/text_format.h"
#include "engine/word_scan.h"

#if defined(__SSE2__) && !defined(VRG_NO_SIMD)
#include <emmintrin.h>
#define VRG_BUILD_TARGET_HAS_SSE2 1
#endif

namespace vrg {

// Copies the run of bytes at pSrc (ulAvail of them readable) to pDst (ulSpace
// bytes of record from there), up to the first byte whose class in pClasses
// meets `mask` and at most `ulMax` bytes (no more than ulAvail and ulSpace);
// answers the number copied.  `ucStop` is the one byte of the mask's
// classes that is not below 0x20 (word_scan.h).
inline std::uint32_t StoreRun(const std::uint8_t *pSrc, std::uint32_t ulAvail,
                              const std::uint8_t *pClasses, std::uint8_t *pDst,
                              std::uint32_t ulSpace, std::uint32_t ulMax, std::uint8_t mask,
                              std::uint8_t ucStop) {
  std::uint32_t n = 0;
  if constexpr (base::WORDWISE) {
    while (n < ulMax && ulAvail - n >= 8 && ulSpace - n >= 8) {
      const std::uint64_t w = base::LoadWord(pSrc + n);
      const std::uint64_t hits = Candidates(w, ucStop);
      std::uint32_t k = hits != 0 ? base::FirstFlagged(hits) : 8;
      bool fEnds = false;
      if (k < 8) {
        if (pClasses[pSrc[n + k]] & mask) {
          fEnds = true;
        } else {
          ++k;  // a control byte that is data: stored with the run
        }
      }
      if (k > ulMax - n) k = ulMax - n;  // the area is full
      if (k == 8) {
        std::memcpy(pDst + n, &w, 8);
      } else if (k != 0) {
        const std::uint64_t keep = ~0ull >> (64 - 8 * k);
        const std::uint64_t merged = (w & keep) | (base::LoadWord(pDst + n) & ~keep);
        std::memcpy(pDst + n, &merged, 8);
      }
      n += k;
      if (fEnds) return n;
    }
  }
  while (n < ulMax && (pClasses[pSrc[n]] & mask) == 0) {
    pDst[n] = pSrc[n];
    ++n;
  }
  return n;
}

// Copies n value bytes from pSrc to pDst, where the record is blank from pDst
// on.  A value of up to 32 bytes goes in whole words (16 bytes with SSE2,
// else 8) whose bytes past the n are blanks, when the words can be read at
// pSrc (ulSrcRoom bytes) and written at pDst (ulDstRoom bytes); else a
// plain copy.
inline void CopyValue(std::uint8_t *pDst, std::uint32_t ulDstRoom, const std::uint8_t *pSrc,
                      std::uint32_t ulSrcRoom, std::uint32_t n) {
#if defined(VRG_BUILD_TARGET_HAS_SSE2)
  // kKeep + 32 - n: n bytes 0xFF, then zeros.
  alignas(16) static const std::uint8_t kKeep[64] = {
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const __m128i blanks = _mm_set1_epi8(BYTE_BLANK);
  auto store16 = [&](std::uint32_t at, const std::uint8_t *pKeep) {
    const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pKeep));
    const __m128i value = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pSrc + at));
    const __m128i merged = _mm_or_si128(_mm_and_si128(keep, value), _mm_andnot_si128(keep, blanks));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(pDst + at), merged);
  };
  if (n <= 32 && ulSrcRoom >= 32 && ulDstRoom >= 32) {
    store16(0, kKeep + 32 - n);
    store16(16, kKeep + 48 - n);
    return;
  }
  if (n <= 16 && ulSrcRoom >= 16 && ulDstRoom >= 16) {
    store16(0, kKeep + 32 - n);
    return;
  }
#endif
  const std::uint32_t ulWords = (n + 7) & ~7u;
  if (base::WORDWISE && n <= 32 && ulSrcRoom >= ulWords && ulDstRoom >= ulWords) {
    for (std::uint32_t k = 0; k < n; k += 8) {
      std::uint64_t w = base::LoadWord(pSrc + k);
      if (n - k < 8) {
        const std::uint64_t keep = ~0ull >> (64 - 8 * (n - k));
        w = (w & keep) | (base::RepeatedByte(BYTE_BLANK) & ~keep);
      }
      std::memcpy(pDst + k, &w, 8);
    }
  } else if (n <= 8) {
    for (std::uint32_t k = 0; k < n; ++k) pDst[k] = pSrc[k];
  } else {
    std::memcpy(pDst, pSrc, n);
  }
}

}  // namespace vrg
