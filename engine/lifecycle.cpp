// lifecycle.cpp - laying out a table, opening it for reading, and closing
// any table of this driver.
//
// Contract with the host.  The host calls, for one table:
//   VrgSetFieldExtent(count)     parent first, then a cleared offset block
//   VrgAddField per field        offset recorded, record grows, then parent
//   VrgOpen | VrgCreate          file attached, buffers taken, first line read
//   ... reading or writing ...
//   VrgClose                     output finished, file closed, buffers given
//                                back, then the parent's close
// The record buffer holds one record as fixed-width text: byte 0 belongs to
// no field, field i takes exactly its width from pFieldOffsets[i].  A layout
// lives until VrgClose; a work area is laid out again for its next table.
//
// Calls out of this order are refused with 1120 (kind 33) and change
// nothing: a layout, an open or a create on a work area whose table is open
// or created (until VrgClose), and a field beyond the count announced.  No
// size wraps: the offset block, the record length and the longest line
// the layout can give all stay within 32 bits, or the call is refused.  An
// allocation that fails is the failure of the method that asked (1101 open,
// 1104 create, 1120 set-field-extent), after it has given back what it took.
#include <cstring>

#include "engine/engine.h"
#include "engine/text_format.h"
#include "frame/errors.h"
#include "frame/host_services.h"
#include "frame/methods.h"
#include "frame/registration.h"

namespace {

// Widths that the driver forces whatever the host asked.
constexpr std::uint32_t DATE_WIDTH = 8;
constexpr std::uint32_t LOGIC_WIDTH = 1;

// Frees one driver buffer, if held, and forgets it.
template <typename T>
void FreeBuffer(T *&p) {
  if (p != nullptr) {
    RtFree(p);
    p = nullptr;
  }
}

// The most fields a set-field-extent can announce: 4 bytes of offset each
// must fit the 32-bit size of the block.
constexpr std::uint32_t MAX_FIELD_SLOTS = 0xFFFFFFFFu / sizeof(std::uint32_t);

// True while the work area's table is open or created (until VrgClose).
bool TableAttached(WorkArea *wa) {
  return VrgAreaExtAt(wa)->ucMode != VRG_IDLE;
}

// Raises the refusal of a call the layout or the table cannot take (1120,
// kind 33) and answers the error method's answer.  (A refused registration
// raises nothing: it only fills the host's record, VrgRefuseRegistration.)
VrgStatus VrgRaiseRefusedCall(WorkArea *wa) {
  return VrgRaise(wa, SITE_TYPE, KIND_TYPE, false);
}

}  // namespace

namespace vrg {

// The file of the request is opened through the runtime with a scratch area
// of its own (never read) and the place for the resolved name; hFile holds
// the handle, -1 when the file cannot be opened, in which case nothing is
// allocated and the parent is not called.
bool VrgAttachFile(WorkArea *wa, OpenInfo *pInfo, std::uint32_t ulMode, std::uint32_t uiSite,
                   std::uint32_t uiParentSlot, VrgStatus *pStatus) {
  std::uint32_t aulScratch[25] = {};
  const char *pszResolved = nullptr;
  wa->hFile = RtFileOpen(pInfo->szFileName, pInfo->szExtension, ulMode, aulScratch, &pszResolved);
  if (wa->hFile == VRG_NO_FILE) {
    *pStatus = VrgRaise(wa, uiSite, KIND_NONE, true);
    return false;
  }
  wa->symFileName = RtMakeName(pszResolved);

  *pStatus = VrgSuper<MethodOpen>(wa, uiParentSlot)(wa, pInfo);
  if (*pStatus != 0) {
    SlotAs<MethodArea>(wa->methods, SLOT_CLOSE)(wa);
    return false;
  }
  return true;
}

// Takes the record buffer, the scratch record (both ulRecordLength bytes)
// and the 4096-byte I/O buffer of a table being opened or created, and gives
// the table its enclosure byte ('b'/'B' select blank mode, 0 the double
// quote).  The buffers' contents are left as RtAlloc gives them.  When
// RtAlloc answers null, every buffer taken is given back (pointers null) and
// the answer is false, the enclosure byte unchanged.
bool VrgAttachBuffers(WorkArea *wa, VrgAreaExt *ext) {
  wa->pRecord = static_cast<std::uint8_t *>(RtAlloc(wa->ulRecordLength));
  if (wa->pRecord != nullptr)
    ext->pScratch = static_cast<std::uint8_t *>(RtAlloc(wa->ulRecordLength));
  ext->ulBufferSize = IO_BUFFER_SIZE;
  if (ext->pScratch != nullptr)
    ext->pBuffer = static_cast<std::uint8_t *>(RtAlloc(ext->ulBufferSize));
  if (ext->pBuffer == nullptr) {
    FreeBuffer(wa->pRecord);
    FreeBuffer(ext->pScratch);
    return false;
  }
  ext->cEnclosure = NormalisedEnclosure(ext->cEnclosure);
  return true;
}

// The file of an open or create whose buffers could not be taken is closed
// before the raise, so the work area holds nothing of that table but its
// layout.
VrgStatus VrgDetachAfterNoRoom(WorkArea *wa, std::uint32_t uiSite) {
  RtFileClose(wa->hFile);
  wa->hFile = VRG_NO_FILE;
  return VrgRaise(wa, uiSite, KIND_NONE, true);
}

// Gives back the field offsets, the record buffer, the I/O buffer and the
// scratch record (each only if held, each pointer then null, no field slot
// left), and resets the I/O state (position, length, mode, writing flags)
// and fRecordChanged, so that the next table of this work area starts from
// nothing of this one.
void VrgReleaseBuffers(WorkArea *wa, VrgAreaExt *ext) {
  FreeBuffer(wa->pFieldOffsets);
  FreeBuffer(wa->pRecord);
  FreeBuffer(ext->pBuffer);
  FreeBuffer(ext->pScratch);
  ext->ulFieldSlots = 0;
  ext->ulBufferPos = 0;
  ext->ulBufferLen = 0;
  ext->ucMode = VRG_IDLE;
  ext->fLineQueued = 0;
  ext->fWriteFailed = 0;
  wa->fRecordChanged = 0;
}

}  // namespace vrg

// Announces `uiCount` fields.  Refused (1120, kind 33; nothing changes, the
// parent is not called) on a work area whose table is open or created, and
// for a count whose offset block would not fit 32 bits.  Otherwise the
// parent's SetFieldExtent runs first; when it fails its status is returned
// and nothing is allocated.  Then any earlier offset block is given back,
// the new one (one cleared word per field) taken, the record length set to
// 1, and 0 answered.  When RtAlloc cannot give the block, the layout holds
// no field slot (every field is refused) and 1120 (kind 33) is raised.
extern "C" VRG_EXPORT VrgStatus VRG_CALL VrgSetFieldExtent(WorkArea *wa, std::uint32_t uiCount) {
  if (TableAttached(wa) || uiCount > MAX_FIELD_SLOTS) return VrgRaiseRefusedCall(wa);
  const VrgStatus status = VrgSuper<MethodAreaCount>(wa, SLOT_SETFIELDEXTENT)(wa, uiCount);
  if (status != 0) return status;
  VrgAreaExt *ext = VrgAreaExtAt(wa);
  FreeBuffer(wa->pFieldOffsets);
  ext->ulFieldSlots = 0;
  wa->ulRecordLength = 1;
  const std::uint32_t ulBytes = uiCount * sizeof(std::uint32_t);
  wa->pFieldOffsets = static_cast<std::uint32_t *>(RtAlloc(ulBytes));
  if (wa->pFieldOffsets == nullptr) {
    if (ulBytes != 0) return VrgRaiseRefusedCall(wa);
  } else {
    RtClear(wa->pFieldOffsets, ulBytes);
  }
  ext->ulFieldSlots = uiCount;
  return 0;
}

// Places one field at the end of the record.  Refused (1120, kind 33;
// nothing changes, the caller's descriptor included, and the parent is not
// called) on a work area whose table is open or created.  A skipped field
// (type 33) is then dropped at once: answer 0, no place, no parent call.
// Refused the same way: a field beyond the count announced, and a field
// whose width would take the record length, or the longest line the writer
// can give for the layout (every field at full width between two enclosure
// bytes, the separators, CR LF), past 32 bits.  Otherwise the field's offset
// is recorded at index uiFieldCount (the parent counts the field after this
// call), date fields are made 8 wide and logical fields 1 wide in the
// caller's descriptor, the record grows by the width, and the parent's
// AddField status is returned.
extern "C" VRG_EXPORT VrgStatus VRG_CALL VrgAddField(WorkArea *wa, FieldDescriptor *pField) {
  if (TableAttached(wa)) return VrgRaiseRefusedCall(wa);
  if (pField->uiType == TYPE_SKIPPED) return 0;
  const std::uint32_t uiWidth = pField->uiType == TYPE_DATE    ? DATE_WIDTH
                                : pField->uiType == TYPE_LOGIC ? LOGIC_WIDTH
                                                               : pField->uiLen;
  // The longest line: 1 + the record length (byte 0 belongs to no field;
  // CR LF), and 3 bytes per field (separator, two enclosure bytes).
  const std::uint64_t ullLength = std::uint64_t{wa->ulRecordLength} + uiWidth;
  const std::uint64_t ullLine = ullLength + 1 + 3 * (std::uint64_t{wa->uiFieldCount} + 1);
  if (wa->uiFieldCount >= VrgAreaExtAt(wa)->ulFieldSlots || ullLine > 0xFFFFFFFFu)
    return VrgRaiseRefusedCall(wa);

  wa->pFieldOffsets[wa->uiFieldCount] = wa->ulRecordLength;
  pField->uiLen = uiWidth;
  wa->ulRecordLength = static_cast<std::uint32_t>(ullLength);
  return VrgSuper<MethodField>(wa, SLOT_ADDFIELD)(wa, pField);
}

// Opens an existing text file as a read-only table and loads its first
// record.  On a work area whose table is not closed it is refused (1120,
// kind 33) and changes nothing.  An empty default extension becomes ".VRG"
// in the caller's OpenInfo.  When the file cannot be opened, failure 1101 is
// raised (nothing allocated, parent not called) and the error method's
// answer returned.  When the parent's Open fails, the area's own Close runs
// and the parent's status is returned.  When the buffers cannot be taken,
// the file is closed again, nothing is held but the layout, and 1101 is
// raised.  Otherwise the table starts at record 1 with fTop 1, fEof 0 and
// an empty I/O buffer, and the reader's status is returned.
extern "C" VRG_EXPORT VrgStatus VRG_CALL VrgOpen(WorkArea *wa, OpenInfo *pInfo) {
  if (TableAttached(wa)) return VrgRaiseRefusedCall(wa);
  if (pInfo->szExtension[0] == 0) {
    std::memcpy(pInfo->szExtension, vrg::DEFAULT_EXTENSION, sizeof(vrg::DEFAULT_EXTENSION));
  }
  VrgStatus status = 0;
  if (!vrg::VrgAttachFile(wa, pInfo, RT_OPEN_EXISTING, SITE_OPEN, SLOT_OPEN, &status)) {
    return status;
  }

  wa->fOpenSetting = RtGetSetting(1, 0, 0) != 0 ? 1 : 0;
  VrgAreaExt *ext = VrgAreaExtAt(wa);
  if (!vrg::VrgAttachBuffers(wa, ext)) return vrg::VrgDetachAfterNoRoom(wa, SITE_OPEN);
  ext->ucMode = VRG_READING;
  ext->ulBufferPos = 0;
  ext->ulBufferLen = 0;
  wa->ulRecNo = 1;
  wa->fTop = 1;
  wa->fEof = 0;
  return vrg::VrgReadRecord(wa);
}

// Ends any table of this driver.  A created table first has its output
// finished by the writer (pending record, queued bytes, end marker); an
// opened table is never written.  Then the file is closed (hFile -1), every
// buffer given back, the I/O state reset, and the parent's Close called
// (its status ignored).  Only then, when the output did not reach the file
// in full, is the write failure raised (1111, kind 24, word 12), so an error
// method that never returns leaves nothing held; the answer is the error
// method's, else 0.  Also runs when the parent's Open or Create failed,
// with only the field offsets held.
extern "C" VRG_EXPORT VrgStatus VRG_CALL VrgClose(WorkArea *wa) {
  VrgAreaExt *ext = VrgAreaExtAt(wa);
  const bool fWriteFailed = ext->ucMode == VRG_WRITING && !vrg::VrgFinishWriting(wa);
  if (wa->hFile != 0 && wa->hFile != VRG_NO_FILE) {
    RtFileClose(wa->hFile);
    wa->hFile = VRG_NO_FILE;
  }
  vrg::VrgReleaseBuffers(wa, ext);
  VrgSuper<MethodArea>(wa, SLOT_CLOSE)(wa);
  return fWriteFailed ? VrgRaise(wa, SITE_WRITE, KIND_WRITE, true) : 0;
}
