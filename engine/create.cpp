// create.cpp - VrgCreate: a new text table file, ready to be written.
//
// Contract with the host: after VrgSetFieldExtent and VrgAddField have laid
// out the record buffer, VrgCreate creates (or truncates) the named file and
// lets the parent create its table.  The table is then written only: the
// host appends records (VrgAppend), fills them (VrgPutValue) and ends the
// file with VrgClose.  Nothing is read; the record buffer starts blank.
#include "engine/engine.h"
#include "engine/text_format.h"
#include "frame/errors.h"
#include "frame/host_services.h"
#include "frame/methods.h"
#include "frame/registration.h"

// Creates the file named by pInfo->szFileName, with pInfo->szExtension as
// the caller gave it (no default extension is put in).
//  - The file cannot be created: raises 1104 (word 12 set) and answers the
//    error method's result; nothing is allocated and the parent is not
//    called.
//  - The parent's create answers non-zero: the work area's own close (slot
//    34) runs, which closes the file again and gives back the field
//    offsets; the parent's status is answered.
//  - The buffers cannot be taken (RtAlloc answers null): the file is closed
//    again, nothing is held but the layout, and 1104 is raised.
//  - Otherwise: the record buffer, the scratch record and the 4096-byte I/O
//    buffer are attached, the record buffer blanked (a value put before the
//    first VrgAppend has blanks around it), the enclosure byte normalised,
//    fOpenSetting taken from host setting 1, the table marked as being
//    written with an empty queue, and 0 is answered.
// On a work area whose table is not closed it is refused (1120, kind 33)
// and changes nothing.
extern "C" VrgStatus VRG_CALL VrgCreate(WorkArea *wa, OpenInfo *pInfo) {
  VrgAreaExt *ext = VrgAreaExtAt(wa);
  if (ext->ucMode != VRG_IDLE) return VrgRaise(wa, SITE_TYPE, KIND_TYPE, false);
  VrgStatus status = 0;
  if (!vrg::VrgAttachFile(wa, pInfo, RT_CREATE, SITE_CREATE, SLOT_CREATE, &status)) return status;

  if (!vrg::VrgAttachBuffers(wa, ext)) return vrg::VrgDetachAfterNoRoom(wa, SITE_CREATE);
  RtFill(wa->pRecord, vrg::BYTE_BLANK, wa->ulRecordLength);
  wa->fOpenSetting = RtGetSetting(1, 0, 0) != 0 ? 1 : 0;
  ext->ucMode = VRG_WRITING;
  ext->ulBufferPos = 0;
  ext->fLineQueued = 0;
  ext->fWriteFailed = 0;
  return 0;
}
