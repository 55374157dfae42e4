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
// with the search.  ScanLine, at the end, is the one place that chooses
// between them; the reader calls nothing else of this file.
#pragma once

#include <cstdint>

#include "engine/line_scan_sse2.h"
#include "engine/text_format.h"
#include "engine/word_scan.h"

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
  const std::uint32_t ulLineEnd = FindControl(pLine, 0, ulAvail);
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
        FindByte(pLine, p, ulLineEnd, ulAvail, fEnclosed ? cEnclosure : ucSeparator);
    onValue(n, p, ulValueEnd);
    if (ulValueEnd == ulLineEnd) break;
    p = ulValueEnd + 1;
    if (fEnclosed) {
      p = FindByte(pLine, p, ulLineEnd, ulAvail, ucSeparator);
      if (p == ulLineEnd) break;
      ++p;
    }
  }
  return true;
}

// ---- The choice of scan ------------------------------------------------
// The paths a line may be read by, each taking every line the one before it
// takes: STATES, the reader's states alone (no scan); WORDS, the portable
// scan where it takes the line; SSE2, the short-line scan where it takes the
// line, else as WORDS.  The shipped library reads every line by SSE2, which
// is WORDS where the build has no SSE2 scan or the processor no SSE2 (asked
// once, at the first line: line_scan_sse2.h).  Only the test build of the
// driver can put a narrower path in force.
enum class LinePath : std::uint8_t { STATES = 0, WORDS = 1, SSE2 = 2 };

#if defined(VRG_TEST_READER_PATHS)
// The test build of the driver only (reader_paths.cpp): a test forces the
// path, and counts the lines each scan took.
inline LinePath forcedLinePath = LinePath::SSE2;
inline std::uint32_t aulLinesByPath[3] = {};
inline bool PathAllowed(LinePath path) {
  return forcedLinePath >= path;
}
inline bool Taken(LinePath path) {
  ++aulLinesByPath[static_cast<int>(path)];
  return true;
}
#else
constexpr bool PathAllowed(LinePath) {
  return true;
}
constexpr bool Taken(LinePath) {
  return true;
}
#endif

// Reads the line at pLine with the scan in use: answers as ScanLineWords,
// false for every line no scan in use takes (the states then read it).
template <typename OnValue>
inline bool ScanLine(const std::uint8_t *pLine, std::uint32_t ulAvail, std::uint8_t cEnclosure,
                     std::uint32_t uiMax, std::uint32_t *pulLineEnd, OnValue &&onValue) {
  if (!PathAllowed(LinePath::WORDS)) return false;
#if defined(VRG_BUILD_HAS_SSE2_SCAN)
  if (PathAllowed(LinePath::SSE2) && ProcessorHasSse2() &&
      ScanShortLineSse2(pLine, ulAvail, cEnclosure, uiMax, pulLineEnd, onValue))
    return Taken(LinePath::SSE2);
#endif
  return ScanLineWords(pLine, ulAvail, cEnclosure, uiMax, pulLineEnd, onValue) &&
         Taken(LinePath::WORDS);
}

}  // namespace vrg
