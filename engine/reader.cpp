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
// Runs.  Inside a value, and while bytes are dropped or the line skipped,
// ScanTo finds the next byte that steers the parse; the run before it is
// stored with one copy (never past the field's area or the buffer) or
// dropped in one step, and the same transitions then take that byte.  A
// run changes no result against a byte-at-a-time reading.
#include <cstring>

#include "engine/engine.h"
#include "engine/text_format.h"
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

// Index of the first byte in [ulFrom, ulTo) whose class meets `mask`, or
// ulTo when there is none.
inline std::uint32_t ScanTo(const Reader &r, std::uint32_t ulFrom, std::uint32_t ulTo,
                            std::uint8_t mask) {
  while (ulFrom < ulTo && (r.pClasses[r.pBuf[ulFrom]] & mask) == 0) ++ulFrom;
  return ulFrom;
}

// Parses one line over the field areas (the record buffer already blank).
// Stops at the line end or 0x1A (not consumed), after the last field (the
// byte in hand not consumed), or at the end of the data.  Sets fEof when
// the data ends before anything of the line was taken in.
void ParseLine(Reader &r) {
  WorkArea *wa = r.wa;
  const std::uint32_t uiFields = wa->uiFieldCount;
  const std::uint32_t ulRecord = wa->ulRecordLength;
  std::uint8_t *const pRecord = wa->pRecord;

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

  if (uiFields == 0) {
    // No fields: every line is an empty record; only the end of the data
    // is looked for.
    if (r.ulPos == r.ulLen && Refill(r) != Fill::BYTES) {
      wa->fEof = 1;
      return;
    }
    if (r.pBuf[r.ulPos] == BYTE_END) wa->fEof = 1;
    return;
  }
  enterField();

  for (;;) {
    if (r.ulPos == r.ulLen && Refill(r) != Fill::BYTES) {
      if (r.fReadFailed || (uiField == 0 && !fTaken)) wa->fEof = 1;
      return;
    }
    const std::uint8_t b = r.pBuf[r.ulPos];
    const std::uint8_t cls = r.pClasses[b];
    if (cls & CLASS_STOP) {
      if ((cls & CLASS_DATA_END) && uiField == 0 && !fTaken) wa->fEof = 1;
      return;
    }

    switch (state) {
      case State::FIELD_START:
        if (cls & CLASS_PAD) {
          ++r.ulPos;
          continue;
        }
        if (cls & CLASS_ENCLOSURE) {
          state = ulCursor < ulEnd ? State::ENCLOSED : State::DROP_ENCLOSED;
          ++r.ulPos;
          continue;
        }
        if (cls & CLASS_SEPARATOR) break;  // an empty field: advance
        if (ulCursor < ulEnd) {
          state = State::BARE;  // the same byte is stored by BARE
        } else {
          fTaken = true;
          state = State::WAIT_SEPARATOR;
          ++r.ulPos;
        }
        continue;

      case State::ENCLOSED:
      case State::BARE: {
        const std::uint8_t closing = state == State::ENCLOSED ? CLASS_ENCLOSURE : CLASS_SEPARATOR;
        if (cls & closing) {
          if (state == State::BARE) break;  // advance
          state = State::WAIT_SEPARATOR;
          ++r.ulPos;
          continue;
        }
        // Store the run of ordinary bytes that fits the area, in one step.
        std::uint32_t ulRoom = ulEnd - ulCursor;
        std::uint32_t ulAvail = r.ulLen - r.ulPos;
        std::uint32_t ulStop = ScanTo(
            r, r.ulPos + 1, r.ulPos + (ulRoom < ulAvail ? ulRoom : ulAvail), CLASS_STOP | closing);
        const std::uint32_t ulRun = ulStop - r.ulPos;
        std::memcpy(pRecord + ulCursor, r.pBuf + r.ulPos, ulRun);
        ulCursor += ulRun;
        r.ulPos = ulStop;
        fTaken = true;
        if (ulCursor == ulEnd) {
          state = state == State::ENCLOSED ? State::DROP_ENCLOSED : State::WAIT_SEPARATOR;
        }
        continue;
      }

      case State::DROP_ENCLOSED:
        if (cls & CLASS_ENCLOSURE) {
          state = State::WAIT_SEPARATOR;
          ++r.ulPos;
          continue;
        }
        fTaken = true;
        r.ulPos = ScanTo(r, r.ulPos + 1, r.ulLen, CLASS_STOP | CLASS_ENCLOSURE);
        continue;

      case State::WAIT_SEPARATOR:
        if (cls & CLASS_SEPARATOR) break;  // advance
        r.ulPos = ScanTo(r, r.ulPos + 1, r.ulLen, CLASS_STOP | CLASS_SEPARATOR);
        continue;
    }

    // Advance to the next field; after the last one the record ends with
    // the byte in hand not consumed.
    if (++uiField == uiFields) return;
    ++r.ulPos;
    enterField();
  }
}

// Skips the rest of the line: everything up to and including its line end
// (LF, CR, or CR LF, the LF possibly in the next buffer).  Stops without
// consuming at 0x1A, and at the end of the data.
void SkipLine(Reader &r) {
  for (;;) {
    if (r.ulPos == r.ulLen && Refill(r) != Fill::BYTES) return;
    r.ulPos = ScanTo(r, r.ulPos, r.ulLen, CLASS_STOP);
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
  ParseLine(r);
  if (wa->fEof == 0) SkipLine(r);
  ext->ulBufferPos = r.ulPos;
  ext->ulBufferLen = r.ulLen;

  if (r.fReadFailed) {
    wa->fEof = 1;
    return VrgRaise(wa, SITE_READ, KIND_READ, true);
  }
  return 0;
}

}  // namespace vrg
