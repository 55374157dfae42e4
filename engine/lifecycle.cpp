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
// quote).  The buffers' contents are left as RtAlloc gives them.
void VrgAttachBuffers(WorkArea *wa, VrgAreaExt *ext) {
  wa->pRecord = static_cast<std::uint8_t *>(RtAlloc(wa->ulRecordLength));
  ext->pScratch = static_cast<std::uint8_t *>(RtAlloc(wa->ulRecordLength));
  ext->ulBufferSize = IO_BUFFER_SIZE;
  ext->pBuffer = static_cast<std::uint8_t *>(RtAlloc(ext->ulBufferSize));
  ext->cEnclosure = NormalisedEnclosure(ext->cEnclosure);
}

// Gives back the field offsets, the record buffer, the I/O buffer and the
// scratch record (each only if held, each pointer then null), and resets the
// I/O state (position, length, mode, writing flags) and fRecordChanged, so
// that the next table of this work area starts from nothing of this one.
void VrgReleaseBuffers(WorkArea *wa, VrgAreaExt *ext) {
  FreeBuffer(wa->pFieldOffsets);
  FreeBuffer(wa->pRecord);
  FreeBuffer(ext->pBuffer);
  FreeBuffer(ext->pScratch);
  ext->ulBufferPos = 0;
  ext->ulBufferLen = 0;
  ext->ucMode = VRG_IDLE;
  ext->fLineQueued = 0;
  ext->fWriteFailed = 0;
  wa->fRecordChanged = 0;
}

}  // namespace vrg

// Announces `uiCount` fields.  The parent's SetFieldExtent runs first; when
// it fails its status is returned and nothing is allocated.  Otherwise the
// offset block (one cleared word per field) replaces any earlier one, the
// record length becomes 1 and the answer is 0.
extern "C" VRG_EXPORT VrgStatus VRG_CALL VrgSetFieldExtent(WorkArea *wa, std::uint32_t uiCount) {
  const VrgStatus status = VrgSuper<MethodAreaCount>(wa, SLOT_SETFIELDEXTENT)(wa, uiCount);
  if (status != 0) return status;
  if (wa->pFieldOffsets != nullptr) RtFree(wa->pFieldOffsets);
  const std::uint32_t ulBytes = uiCount * sizeof(std::uint32_t);
  wa->pFieldOffsets = static_cast<std::uint32_t *>(RtAlloc(ulBytes));
  RtClear(wa->pFieldOffsets, ulBytes);
  wa->ulRecordLength = 1;
  return 0;
}

// Places one field at the end of the record.  A skipped field (type 33) is
// dropped at once: answer 0, no place, no parent call.  Otherwise the field's
// offset is recorded at index uiFieldCount (the parent counts the field after
// this call), date fields are made 8 wide and logical fields 1 wide in the
// caller's descriptor, the record grows by the width, and the parent's
// AddField status is returned.
extern "C" VRG_EXPORT VrgStatus VRG_CALL VrgAddField(WorkArea *wa, FieldDescriptor *pField) {
  if (pField->uiType == TYPE_SKIPPED) return 0;
  wa->pFieldOffsets[wa->uiFieldCount] = wa->ulRecordLength;
  if (pField->uiType == TYPE_DATE) pField->uiLen = DATE_WIDTH;
  if (pField->uiType == TYPE_LOGIC) pField->uiLen = LOGIC_WIDTH;
  wa->ulRecordLength += pField->uiLen;
  return VrgSuper<MethodField>(wa, SLOT_ADDFIELD)(wa, pField);
}

// Opens an existing text file as a read-only table and loads its first
// record.  An empty default extension becomes ".VRG" in the caller's
// OpenInfo.  When the file cannot be opened, failure 1101 is raised (nothing
// allocated, parent not called) and the error method's answer returned.
// When the parent's Open fails, the area's own Close runs and the parent's
// status is returned.  Otherwise the buffers are taken, the table starts at
// record 1 with fTop 1, fEof 0 and an empty I/O buffer, and the reader's
// status is returned.
extern "C" VRG_EXPORT VrgStatus VRG_CALL VrgOpen(WorkArea *wa, OpenInfo *pInfo) {
  if (pInfo->szExtension[0] == 0) {
    std::memcpy(pInfo->szExtension, vrg::DEFAULT_EXTENSION, sizeof(vrg::DEFAULT_EXTENSION));
  }
  VrgStatus status = 0;
  if (!vrg::VrgAttachFile(wa, pInfo, RT_OPEN_EXISTING, SITE_OPEN, SLOT_OPEN, &status)) {
    return status;
  }

  wa->fOpenSetting = RtGetSetting(1, 0, 0) != 0 ? 1 : 0;
  VrgAreaExt *ext = VrgAreaExtAt(wa);
  vrg::VrgAttachBuffers(wa, ext);
  ext->ucMode = VRG_READING;
  ext->ulBufferPos = 0;
  ext->ulBufferLen = 0;
  wa->ulRecNo = 1;
  wa->fTop = 1;
  wa->fEof = 0;
  return vrg::VrgReadRecord(wa);
}

// Ends any table of this driver.  A created table first has its output
// finished by the writer (pending record, queued bytes, end marker), whose
// status becomes the answer; an opened table is never written.  Then the
// file is closed (hFile -1), every buffer given back, the I/O state reset,
// and the parent's Close called (its status ignored).  Also runs when the
// parent's Open or Create failed, with only the field offsets held.
extern "C" VRG_EXPORT VrgStatus VRG_CALL VrgClose(WorkArea *wa) {
  VrgAreaExt *ext = VrgAreaExtAt(wa);
  VrgStatus status = 0;
  if (ext->ucMode == VRG_WRITING) status = vrg::VrgFinishWriting(wa);
  if (wa->hFile != 0 && wa->hFile != VRG_NO_FILE) {
    RtFileClose(wa->hFile);
    wa->hFile = VRG_NO_FILE;
  }
  vrg::VrgReleaseBuffers(wa, ext);
  VrgSuper<MethodArea>(wa, SLOT_CLOSE)(wa);
  return status;
}
