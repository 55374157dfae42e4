// create.cpp - VrgCreate: a new text table file, ready to be written.
//
// Contract with the host: after VrgSetFieldExtent and VrgAddField have laid
// out the record buffer, VrgCreate creates (or truncates) the named file and
// lets the parent create its table.  The table is then written only: the
// host appends records (VrgAppend), fills them (VrgPutValue) and ends the
// file with VrgClose.  Nothing is read and no record is current until the
// first VrgAppend blanks the record buffer.
#include "engine/engine.h"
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
//  - Otherwise: the record buffer, the scratch record and the 4096-byte I/O
//    buffer are attached, the enclosure byte normalised, fOpenSetting taken
//    from host setting 1, the table marked as being written with an empty
//    queue, and 0 is answered.
extern "C" VrgStatus VRG_CALL VrgCreate(WorkArea *wa, OpenInfo *pInfo) {
  VrgStatus status = 0;
  if (!vrg::VrgAttachFile(wa, pInfo, RT_CREATE, SITE_CREATE, SLOT_CREATE, &status)) return status;

  VrgAreaExt *ext = VrgAreaExtAt(wa);
  vrg::VrgAttachBuffers(wa, ext);
  wa->fOpenSetting = RtGetSetting(1, 0, 0) != 0 ? 1 : 0;
  ext->ucMode = VRG_WRITING;
  ext->ulBufferPos = 0;
  ext->fLineQueued = 0;
  ext->fWriteFailed = 0;
  return 0;
}
