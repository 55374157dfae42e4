// navigation.cpp - stepping through an opened table: rewind, one line
// forward, end of data, record number, and the deleted flag that a text
// table never has.
//
// Contract with the host.  Navigation is sequential and forward: VrgGoTop
// rewinds to the first line, VrgSkip moves exactly one line, record numbers
// are counted from 1.  The current line is loaded on demand: after a rewind
// the first of VrgGetValue, VrgSkip or VrgEof loads line 1 as record 1.  On
// a created table none of these runs the reader, seeks or touches the I/O
// buffer, whose bytes are output not yet written; only the record counters
// move (VrgSkip counts one on, VrgGoTop sets ulRecNo and fTop to 1).  A
// rewind the file refuses leaves the table at its end and raises the read
// failure: a second pass never reads from wherever the file stands.
//
// This unit is the one the assertion service knows as "VRG0".
#include "engine/engine.h"
#include "engine/text_format.h"
#include "frame/errors.h"
#include "frame/host_services.h"
#include "frame/methods.h"
#include "frame/registration.h"

namespace {

constexpr char SOURCE_UNIT[] = "VRG0";
constexpr std::uint32_t SKIP_ASSERT_LINE = 424;

// Loads the current line of an opened table when it is not loaded yet.
// Answers 0, or the reader's status.  Does nothing on other tables.
VrgStatus LoadCurrent(WorkArea *wa) {
  if (wa->fRecordLoaded != 0 || VrgAreaExtAt(wa)->ucMode != VRG_READING) return 0;
  return vrg::VrgReadRecord(wa);
}

}  // namespace

// Rewinds an opened table: the file is sought to its first byte, the I/O
// buffer emptied, fRecordLoaded and fEof cleared, ulRecNo and fTop set to 1.
// Nothing is read.  When the seek answers anything but 0 the table is at
// its end instead (fEof 1, I/O buffer empty, the record all blank and
// loaded, ulRecNo and fTop unchanged) and the read failure 1110 (kind 23,
// word 12) is raised.  On a created table only ulRecNo and fTop become 1;
// on a work area with no table the counters are reset without a seek.
// Answers 0 or the error method's answer.
extern "C" VRG_EXPORT VrgStatus VRG_CALL VrgGoTop(WorkArea *wa) {
  VrgAreaExt *ext = VrgAreaExtAt(wa);
  if (ext->ucMode == VRG_WRITING) {
    wa->ulRecNo = 1;
    wa->fTop = 1;
    return 0;
  }
  if (ext->ucMode == VRG_READING && RtFileSeek(wa->hFile, 0, 0) != 0) {
    ext->ulBufferPos = 0;
    ext->ulBufferLen = 0;
    wa->fEof = 1;
    RtFill(wa->pRecord, vrg::BYTE_BLANK, wa->ulRecordLength);
    wa->fRecordLoaded = 1;
    return VrgRaise(wa, SITE_READ, KIND_READ, true);
  }
  ext->ulBufferPos = 0;
  ext->ulBufferLen = 0;
  wa->fRecordLoaded = 0;
  wa->fEof = 0;
  wa->ulRecNo = 1;
  wa->fTop = 1;
  return 0;
}

// Moves one line forward.  A count other than 1 is reported to the assertion
// service and the step is still exactly one line.  When the current line is
// not loaded (right after a rewind) it is loaded first, so the step reaches
// the line after it.  Then ulRecNo grows by 1 and the next line is read.
// Answers 0 or the reader's status.  On a created table only ulRecNo grows
// by 1; on a work area with no table nothing moves.
extern "C" VRG_EXPORT VrgStatus VRG_CALL VrgSkip(WorkArea *wa, std::int32_t lCount) {
  if (lCount != 1) RtAssertFailed("lCount == 1L", "", SOURCE_UNIT, SKIP_ASSERT_LINE);
  const std::uint8_t ucMode = VrgAreaExtAt(wa)->ucMode;
  if (ucMode == VRG_WRITING) {
    wa->ulRecNo += 1;
    return 0;
  }
  if (ucMode != VRG_READING) return 0;
  const VrgStatus status = LoadCurrent(wa);
  if (status != 0) return status;
  wa->ulRecNo += 1;
  return vrg::VrgReadRecord(wa);
}

// Answers fEof through `pfEof`, after loading the current line when it is
// not loaded (so right after a rewind it answers for the first line).
// Answers 0 or the reader's status; the flag is written either way.
extern "C" VRG_EXPORT VrgStatus VRG_CALL VrgEof(WorkArea *wa, std::uint32_t *pfEof) {
  const VrgStatus status = LoadCurrent(wa);
  *pfEof = wa->fEof;
  return status;
}

// Answers ulRecNo as a LONG.  When fPending is set, the area's own slot 54
// runs first (its answer ignored).  Answers 0.
extern "C" VRG_EXPORT VrgStatus VRG_CALL VrgRecno(WorkArea *wa, ValueCell *pCell) {
  if (wa->fPending != 0) SlotAs<MethodArea>(wa->methods, SLOT_SETTLE)(wa);
  pCell->ulValue = wa->ulRecNo;
  pCell->uiType = TYPE_LONG;
  return 0;
}

// A text table has no deleted records: stores 0 and answers 0.
extern "C" VRG_EXPORT VrgStatus VRG_CALL VrgDeleted(WorkArea * /*wa*/, std::uint32_t *pfDeleted) {
  *pfDeleted = 0;
  return 0;
}

// Records cannot be deleted from a text table: changes nothing, answers 0.
extern "C" VRG_EXPORT VrgStatus VRG_CALL VrgDelete(WorkArea * /*wa*/) {
  return 0;
}
