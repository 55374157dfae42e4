// reader.cpp - the record reader: one line of an opened table into the
// record buffer.
//
// Contract with the host's calls.  VrgOpen runs the reader once for the
// first line; VrgSkip, VrgEof and VrgGetValue run it when they need a line.
// Pipeline: file -> I/O buffer (4096 bytes, refilled only when consumed,
// translated right after each read that delivered bytes) -> five-state
// parse over the fixed-width field areas -> line skip up to the line end.
// No allocation: the record buffer is blanked by one RtFill per record and
// every byte of the line is examined once, by the parse or the line skip.
//
// What a line is.  A line ends at LF, at CR, or at CR LF (one line end even
// when the LF comes first in the next buffer).  The byte 0x1A, or the end
// of the file, ends the data: when nothing of the line has been taken in
// (no value byte, not past the first field) the table is at its end (fEof);
// otherwise the line is a record and the end is met again by the next read.
// 0x1A is never consumed.  Once fEof is set the line skip is left out, so
// the position stays on the byte that ended the data.
//
// Runs.  The states are the rule; two fast paths give the same record in
// fewer steps.  (1) A line that lies whole in the buffer with no byte below
// 0x20 before its CR or LF is handed to the line scan (ScanLine,
// line_scan.h, which alone chooses among the scans), which finds the ends
// of its values; each value is then simply cut to its area, and the line
// end taken with it when its bytes are in the buffer.  Every other line
// goes through the states.  (2) Inside the states, a value is stored, and
// dropped bytes or the rest of a line skipped, a run at a time (eight bytes
// a step: word_scan.h, run_store.h), and the same transitions then take
// the byte that ended the run.  Every path reads exactly the records of a
// byte-at-a-time reading.
#include <cstring>

#include "engine/engine.h"
#include "engine/line_scan.h"
#include "engine/run_store.h"
#include "engine/text_format.h"
#include "engine/word_scan.h"
#include "frame/errors.h"
#include "frame/host_services.h"
#include "frame/registration.h"

namespace vrg {
namespace {

// Byte classes.  One lookup tells every byte that steers the parse.
enum : std::uint8_t {
  CLASS_LINE_END = 1,   // CR or LF
  CLASS_DATA_END = 2,   // 0x1A
  CLASS_SEPARATOR = 4,  // the comma (enclosure mode) or the blank (blank mode)
  CLASS_ENCLOSURE = 8,  // the enclosure byte (enclosure mode only)
  CLASS_PAD = 16,       // blank or NUL: skipped before a field
};
constexpr std::uint8_t CLASS_STOP = CLASS_LINE_END | CLASS_DATA_END;

// The classes of all 256 bytes for one enclosure byte.  The table of the
// last enclosure asked for is kept; a change of enclosure rebuilds it.
const std::uint8_t *ClassesFor(std::uint8_t cEnclosure) {
  static std::uint8_t aClasses[256];
  static int iBuiltFor = -1;
  if (iBuiltFor != cEnclosure) {
    std::memset(aClasses, 0, sizeof(aClasses));
    aClasses[BYTE_LF] |= CLASS_LINE_END;
    aClasses[BYTE_CR] |= CLASS_LINE_END;
    aClasses[BYTE_END] |= CLASS_DATA_END;
    aClasses[BYTE_NUL] |= CLASS_PAD;
    aClasses[BYTE_BLANK] |= CLASS_PAD;
    aClasses[SeparatorFor(cEnclosure)] |= CLASS_SEPARATOR;
    if (cEnclosure != 0) aClasses[cEnclosure] |= CLASS_ENCLOSURE;
    iBuiltFor = cEnclosure;
  }
  return aClasses;
}

// Parser states.  Transitions (CR, LF and 0x1A end the record before any
// state is consulted; "advance" moves to the next field's start in state
// FIELD_START and consumes the byte, or ends the record, byte not consumed,
// after the last field; "store" writes the byte at the cursor and, when the
// area is then full, goes to DROP_ENCLOSED from ENCLOSED, else to
// WAIT_SEPARATOR):
//
//   state             byte                      action
//   1 FIELD_START     blank, NUL                skipped
//                     enclosure                 ENCLOSED (DROP_ENCLOSED if width 0)
//                     separator                 advance: the field stays empty
//                     other                     BARE, same byte again
//                                               (WAIT_SEPARATOR if width 0)
//   2 ENCLOSED        enclosure                 WAIT_SEPARATOR
//                     other                     store
//   3 DROP_ENCLOSED   enclosure                 WAIT_SEPARATOR
//                     other                     dropped
//   4 WAIT_SEPARATOR  separator                 advance
//                     other                     dropped
//   5 BARE            separator                 advance
//                     other                     store
//
// Every enclosed value, whatever its field's type, ends at its closing
// enclosure and then waits for the separator.  A value in blank mode is
// read in BARE with the blank as its separator.  A field of width 0 stays
// empty and its value is dropped as an overlong one would be.
enum class State : std::uint8_t {
  FIELD_START = 1,
  ENCLOSED = 2,
  DROP_ENCLOSED = 3,
  WAIT_SEPARATOR = 4,
  BARE = 5,
};

// How far a line was read: not at all (a fast path left it to the states),
// with the rest of it still to be skipped, or past its line end.
enum class Line : std::uint8_t { NOT_READ, REST_TO_SKIP, PASSED };

// What a refill gave.
enum class Fill : std::uint8_t { BYTES, END, FAILED };

// The reader's working state for one call: local copies of the buffer
// counters, written back when the call ends.
struct Reader {
  WorkArea *wa;
  VrgAreaExt *ext;
  const std::uint8_t *pClasses;
  const std::uint8_t *pBuf;  // the I/O buffer
  std::uint32_t ulPos;       // next byte to examine
  std::uint32_t ulLen;       // valid bytes in the buffer
  bool fReadFailed;          // a read answered more than the buffer holds
};

// Refills the I/O buffer from the file: the whole capacity is asked for.
// An answer above the capacity is a failed read (buffer left empty).  After
// a read that delivered bytes the whole buffer is translated when the
// translation rule says so.
[[gnu::noinline]] Fill Refill(Reader &r) {
  const std::uint32_t ulGot = RtFileRead(r.wa->hFile, r.ext->pBuffer, r.ext->ulBufferSize);
  r.ulPos = 0;
  if (ulGot > r.ext->ulBufferSize) {
    r.ulLen = 0;
    r.fReadFailed = true;
    return Fill::FAILED;
  }
  r.ulLen = ulGot;
  if (ulGot == 0) return Fill::END;
  if (TranslateNow(r.wa->fOpenSetting)) {
    RtTranslateIn(r.ext->pBuffer, r.ext->pBuffer, r.ext->ulBufferSize);
  }
  return Fill::BYTES;
}

// ---- A line from its scan ---------------------------------------------
// Reads a line that the line scan takes (ScanLine): each value found is
// stored at the start of its field's area, cut to the area.  The line end
// is taken too when its bytes are in the buffer (an LF, or a CR and the
// byte after it: an LF there belongs to the same line end): answers
// Line::PASSED; else leaves the position on the line end and answers
// Line::REST_TO_SKIP.  Answers Line::NOT_READ, having changed nothing, for a
// line that no scan takes.
Line ReadScannedLine(Reader &r) {
  WorkArea *wa = r.wa;
  const std::uint8_t *pLine = r.pBuf + r.ulPos;
  const std::uint32_t ulAvail = r.ulLen - r.ulPos;  // bytes readable from pLine
  const std::uint8_t ucEnclosure = r.ext->cEnclosure;
  // The work area's words in locals: stores into the record may alias them.
  std::uint8_t *const pRecord = wa->pRecord;
  const std::uint32_t *const pOffsets = wa->pFieldOffsets;
  const FieldDescriptor *const pFields = wa->lpFields;
  const std::uint32_t uiFields = wa->uiFieldCount;
  const std::uint32_t ulRecord = wa->ulRecordLength;
  std::uint32_t ulBlankFrom = 0;  // the record is blank from here on

  // Value uiField of the line, [ulFrom, ulTo), into its field's area.
  auto store = [&](std::uint32_t uiField, std::uint32_t ulFrom, std::uint32_t ulTo) {
    const std::uint32_t ulStart = pOffsets[uiField];
    if (ulStart >= ulRecord) return;
    const std::uint32_t ulWidth = pFields[uiField].uiLen;
    const std::uint32_t ulRoom = ulWidth < ulRecord - ulStart ? ulWidth : ulRecord - ulStart;
    const std::uint32_t ulTake = ulTo - ulFrom < ulRoom ? ulTo - ulFrom : ulRoom;
    if (ulStart >= ulBlankFrom) {
      CopyValue(pRecord + ulStart, ulRecord - ulStart, pLine + ulFrom, ulAvail - ulFrom, ulTake);
      ulBlankFrom = ulStart + ulTake;
    } else {
      std::memcpy(pRecord + ulStart, pLine + ulFrom, ulTake);
      if (ulStart + ulTake > ulBlankFrom) ulBlankFrom = ulStart + ulTake;
    }
  };

  std::uint32_t ulLineEnd = 0;
  if (!ScanLine(pLine, ulAvail, ucEnclosure, uiFields, &ulLineEnd, store)) return Line::NOT_READ;

  if (pLine[ulLineEnd] == BYTE_LF) {
    r.ulPos += ulLineEnd + 1;
    return Line::PASSED;
  }
  if (ulLineEnd + 1 < ulAvail) {
    r.ulPos += ulLineEnd + 1 + (pLine[ulLineEnd + 1] == BYTE_LF ? 1 : 0);
    return Line::PASSED;
  }
  r.ulPos += ulLineEnd;
  return Line::REST_TO_SKIP;
}

// Parses one line over the field areas (the record buffer already blank).
// Stops at the line end or 0x1A (not consumed), after the last field (the
// byte in hand not consumed), or at the end of the data.  Sets fEof when
// the data ends before anything of the line was taken in.  Answers
// Line::PASSED when the line end was consumed too (a scanned line),
// else Line::REST_TO_SKIP.
//
// Each state takes as many bytes as it can in one step: pads are skipped,
// values stored and dropped bytes passed over as runs, and a closing byte
// followed by the separator goes on to the next field at once; whatever
// needs a refill or a stop byte goes back through the top of the loop.
Line ParseLine(Reader &r) {
  WorkArea *wa = r.wa;
  const std::uint32_t uiFields = wa->uiFieldCount;
  const std::uint32_t ulRecord = wa->ulRecordLength;
  std::uint8_t *const pRecord = wa->pRecord;
  const std::uint8_t ucEnclosure = r.ext->cEnclosure;
  const std::uint8_t ucSeparator = SeparatorFor(ucEnclosure);

  std::uint32_t uiField = 0;
  std::uint32_t ulCursor = 0;  // next store position in the record buffer
  std::uint32_t ulEnd = 0;     // end of the current field's area
  bool fTaken = false;         // a value byte of the first field was met
  State state = State::FIELD_START;

  // Makes field `uiField` current; the area is kept inside the record.
  auto enterField = [&]() {
    const std::uint32_t ulStart = wa->pFieldOffsets[uiField];
    const std::uint32_t ulWidth = wa->lpFields[uiField].uiLen;
    ulCursor = ulStart < ulRecord ? ulStart : ulRecord;
    ulEnd = ulWidth < ulRecord - ulCursor ? ulCursor + ulWidth : ulRecord;
    state = State::FIELD_START;
  };
  // Moves to the next field, consuming the separator in hand; false after
  // the last field (the separator is then left to the line skip).
  auto advance = [&]() {
    if (++uiField == uiFields) return false;
    ++r.ulPos;
    enterField();
    return true;
  };

  // The line's first byte is brought into the buffer before anything else,
  // so that the line scan sees a line at the start of a buffer too; the end
  // of the data there is the end of the table.
  if (r.ulPos == r.ulLen && Refill(r) != Fill::BYTES) {
    wa->fEof = 1;
    return Line::REST_TO_SKIP;
  }
  if (uiFields == 0) {
    // No fields: every line is an empty record; only the end of the data
    // is looked for.
    if (r.pBuf[r.ulPos] == BYTE_END) wa->fEof = 1;
    return Line::REST_TO_SKIP;
  }
  if (const Line line = ReadScannedLine(r); line != Line::NOT_READ) return line;
  enterField();

  for (;;) {
    if (r.ulPos == r.ulLen && Refill(r) != Fill::BYTES) {
      if (r.fReadFailed || (uiField == 0 && !fTaken)) wa->fEof = 1;
      return Line::REST_TO_SKIP;
    }
    const std::uint8_t b = r.pBuf[r.ulPos];
    const std::uint8_t cls = r.pClasses[b];
    if (cls & CLASS_STOP) {
      if ((cls & CLASS_DATA_END) && uiField == 0 && !fTaken) wa->fEof = 1;
      return Line::REST_TO_SKIP;
    }

    switch (state) {
      case State::FIELD_START:
        if (cls & CLASS_PAD) {
          ++r.ulPos;
          continue;
        }
        if (cls & CLASS_ENCLOSURE) {
          ++r.ulPos;
          if (ulCursor == ulEnd) {
            state = State::DROP_ENCLOSED;
            continue;
          }
          state = State::ENCLOSED;
          if (r.ulPos == r.ulLen) continue;
        } else if (cls & CLASS_SEPARATOR) {  // an empty field
          if (!advance()) return Line::REST_TO_SKIP;
          continue;
        } else if (ulCursor == ulEnd) {
          fTaken = true;
          state = State::WAIT_SEPARATOR;
          ++r.ulPos;
          continue;
        } else {
          state = State::BARE;  // the same byte is stored by BARE
        }
        [[fallthrough]];

      case State::ENCLOSED:
      case State::BARE: {
        // The run of ordinary bytes that fits the area, stored in one step;
        // it may be empty when a closing or stop byte comes first.
        const bool fEnclosed = state == State::ENCLOSED;
        const std::uint8_t closing = fEnclosed ? CLASS_ENCLOSURE : CLASS_SEPARATOR;
        const std::uint32_t ulRoom = ulEnd - ulCursor;
        const std::uint32_t ulAvail = r.ulLen - r.ulPos;
        const std::uint32_t ulRun =
            StoreRun(r.pBuf + r.ulPos, ulAvail, r.pClasses, pRecord + ulCursor, ulRecord - ulCursor,
                     ulRoom < ulAvail ? ulRoom : ulAvail, CLASS_STOP | closing,
                     fEnclosed ? ucEnclosure : ucSeparator);
        if (ulRun != 0) {
          ulCursor += ulRun;
          r.ulPos += ulRun;
          fTaken = true;
          if (ulCursor == ulEnd) {
            state = fEnclosed ? State::DROP_ENCLOSED : State::WAIT_SEPARATOR;
            continue;
          }
        }
        // Only a closing byte is handled here; a stop byte or the buffer's
        // end goes back to the top.
        if (r.ulPos == r.ulLen || (r.pClasses[r.pBuf[r.ulPos]] & closing) == 0) continue;
        if (!fEnclosed) {
          if (!advance()) return Line::REST_TO_SKIP;
          continue;
        }
        // The closing enclosure; a separator right after it ends the field.
        ++r.ulPos;
        state = State::WAIT_SEPARATOR;
        if (r.ulPos < r.ulLen && r.pBuf[r.ulPos] == ucSeparator && !advance())
          return Line::REST_TO_SKIP;
        continue;
      }

      case State::DROP_ENCLOSED:
        if (cls & CLASS_ENCLOSURE) {
          state = State::WAIT_SEPARATOR;
          ++r.ulPos;
          continue;
        }
        fTaken = true;
        r.ulPos = ScanTo(r.pBuf, r.pClasses, r.ulPos + 1, r.ulLen, CLASS_STOP | CLASS_ENCLOSURE,
                         ucEnclosure);
        continue;

      case State::WAIT_SEPARATOR:
        if (cls & CLASS_SEPARATOR) {
          if (!advance()) return Line::REST_TO_SKIP;
          continue;
        }
        r.ulPos = ScanTo(r.pBuf, r.pClasses, r.ulPos + 1, r.ulLen, CLASS_STOP | CLASS_SEPARATOR,
                         ucSeparator);
        continue;
    }
  }
}

// Skips the rest of the line: everything up to and including its line end
// (LF, CR, or CR LF, the LF possibly in the next buffer).  Stops without
// consuming at 0x1A, and at the end of the data.
void SkipLine(Reader &r) {
  // The usual case first: the position on a CR LF or an LF.
  if (r.ulLen - r.ulPos >= 2) {
    const std::uint8_t b = r.pBuf[r.ulPos];
    if (b == BYTE_LF) {
      ++r.ulPos;
      return;
    }
    if (b == BYTE_CR && r.pBuf[r.ulPos + 1] == BYTE_LF) {
      r.ulPos += 2;
      return;
    }
  }
  for (;;) {
    if (r.ulPos == r.ulLen && Refill(r) != Fill::BYTES) return;
    r.ulPos = ScanTo(r.pBuf, r.pClasses, r.ulPos, r.ulLen, CLASS_STOP, BYTE_CR);
    if (r.ulPos == r.ulLen) continue;
    const std::uint8_t b = r.pBuf[r.ulPos];
    if (b == BYTE_END) return;
    ++r.ulPos;
    if (b == BYTE_LF) return;
    // A CR: an LF right after it belongs to the same line end.
    if (r.ulPos == r.ulLen && Refill(r) != Fill::BYTES) return;
    if (r.pBuf[r.ulPos] == BYTE_LF) ++r.ulPos;
    return;
  }
}

}  // namespace

// Reads the next line of an opened table into the record buffer: blanks
// the whole buffer (one RtFill), sets fRecordLoaded, parses the line over
// the field areas and, unless fEof is set, skips the rest of the line.  A
// failed read stops the reader with fEof set and raises failure 1110 (kind
// 23, word 12); the answer is then the error method's, else 0.
VrgStatus VrgReadRecord(WorkArea *wa) {
  VrgAreaExt *ext = VrgAreaExtAt(wa);
  RtFill(wa->pRecord, BYTE_BLANK, wa->ulRecordLength);
  wa->fRecordLoaded = 1;

  Reader r{wa,   ext, ClassesFor(ext->cEnclosure), ext->pBuffer, ext->ulBufferPos, ext->ulBufferLen,
           false};
  if (ParseLine(r) != Line::PASSED && wa->fEof == 0) SkipLine(r);
  ext->ulBufferPos = r.ulPos;
  ext->ulBufferLen = r.ulLen;

  if (r.fReadFailed) {
    wa->fEof = 1;
    return VrgRaise(wa, SITE_READ, KIND_READ, true);
  }
  return 0;
}

}  // namespace vrg
