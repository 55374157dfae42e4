// line_scan.h - the ends of the values of one line, found in one search.
//
// The common line lies whole in the I/O buffer and holds no byte below 0x20
// before its CR or LF: it needs no refill and meets no stop byte, so its
// values are found by searching for the bytes that end them (the closing
// enclosure, the separator), and the reader only has to store them.  A scan
// is a pure search: it reads the line and hands back, value by value, where
// each one lies, and finally where the line ends; it writes nothing and
// keeps no state.  Every other line is left to the reader's states.
//
// Two scans answer the same for every line they take: the portable one
// here, eight bytes at a time, for lines of any length; and, on x86, one for
// lines shorter than 64 bytes that compares 64 bytes at once with SSE2
// (line_scan_sse2.h).  Both are inline so that the reader's stores fuse
// with the search.
#pragma once

#include <cstdint>

#include "engine/text_format.h"
#include "engine/word_scan.h"

namespace vrg::scan {

// Index of the first byte below 0x20 in [ulFrom, ulAvail), or ulAvail.
inline std::uint32_t FindControl(const std::uint8_t *pLine, std::uint32_t ulFrom,
                                 std::uint32_t ulAvail) {
  if constexpr (WORDWISE) {
    while (ulAvail - ulFrom >= 8) {
      const std::uint64_t hits = ControlBytes(LoadWord(pLine + ulFrom));
      if (hits != 0) return ulFrom + FirstFlagged(hits);
      ulFrom += 8;
    }
  }
  while (ulFrom < ulAvail && pLine[ulFrom] >= 0x20) ++ulFrom;
  return ulFrom;
}

// Index of the first byte `c` in [ulFrom, ulTo), or ulTo.  Words are read
// while they lie inside the ulAvail readable bytes.
inline std::uint32_t FindByte(const std::uint8_t *pLine, std::uint32_t ulFrom, std::uint32_t ulTo,
                              std::uint32_t ulAvail, std::uint8_t c) {
  if constexpr (WORDWISE) {
    while (ulAvail - ulFrom >= 8 && ulFrom < ulTo) {
      const std::uint64_t hits = EqualBytes(LoadWord(pLine + ulFrom), c);
      if (hits != 0) {
        const std::uint32_t ulAt = ulFrom + FirstFlagged(hits);
        return ulAt < ulTo ? ulAt : ulTo;
      }
      ulFrom += 8;
    }
    if (ulFrom > ulTo) return ulTo;
  }
  while (ulFrom < ulTo && pLine[ulFrom] != c) ++ulFrom;
  return ulFrom;
}

}  // namespace vrg::scan

namespace vrg {

// Scans the line at pLine, of which ulAvail bytes may be read, with
// `cEnclosure` the table's enclosure byte (0: blank mode).  Answers false,
// having called nothing, when no CR or LF comes before the first other byte
// below 0x20 within ulAvail.  Otherwise calls onValue(uiValue, ulFrom, ulTo)
// for its first values in order, at most uiMax, and answers true with
// *pulLineEnd the offset of the CR or LF.  All offsets count from pLine:
// ulFrom is a value's first byte after its pads and opening enclosure, ulTo
// the byte that ended it (the closing enclosure, the separator or the line
// end).  An enclosed value runs to its closing enclosure whatever its
// length, and the bytes after that enclosure up to the separator are
// dropped.
template <typename OnValue>
inline bool ScanLineWords(const std::uint8_t *pLine, std::uint32_t ulAvail, std::uint8_t cEnclosure,
                          std::uint32_t uiMax, std::uint32_t *pulLineEnd, OnValue &&onValue) {
  const std::uint32_t ulLineEnd = scan::FindControl(pLine, 0, ulAvail);
  if (ulLineEnd == ulAvail) return false;
  if (pLine[ulLineEnd] != BYTE_CR && pLine[ulLineEnd] != BYTE_LF) return false;
  *pulLineEnd = ulLineEnd;

  // Per value: blanks before it skipped (the line holds no NUL), an opening
  // enclosure passed, then the search for the byte that ends it; after a
  // closing enclosure, the search for the separator.
  const std::uint8_t ucSeparator = SeparatorFor(cEnclosure);
  std::uint32_t p = 0;
  for (std::uint32_t n = 0; n < uiMax; ++n) {
    while (p < ulLineEnd && pLine[p] == BYTE_BLANK) ++p;
    if (p == ulLineEnd) break;
    const bool fEnclosed = cEnclosure != 0 && pLine[p] == cEnclosure;
    if (fEnclosed) ++p;
    const std::uint32_t ulValueEnd =
        scan::FindByte(pLine, p, ulLineEnd, ulAvail, fEnclosed ? cEnclosure : ucSeparator);
    onValue(n, p, ulValueEnd);
    if (ulValueEnd == ulLineEnd) break;
    p = ulValueEnd + 1;
    if (fEnclosed) {
      p = scan::FindByte(pLine, p, ulLineEnd, ulAvail, ucSeparator);
      if (p == ulLineEnd) break;
      ++p;
    }
  }
  return true;
}

// Chooses the reader's line scan for this processor: the SSE2 one where it
// is built and the processor has SSE2, the portable one elsewhere.  Asks
// the processor once; called at the first registration, before any table
// is read.  Until then the portable scan is used.
void VrgChooseLineScan();

}  // namespace vrg
