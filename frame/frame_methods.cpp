// frame_methods.cpp - the small methods that belong to the frame rather than
// to a table: a new work area, the work area's size, the system name and the
// library exit procedure.
//
// Contract with the host: VrgStructSize is asked before any work area of a
// registration is made and answers the size the host must reserve; VrgNew
// is called for each new (all zero) work area; VrgSysName and WEP may come at
// any time.  None of them allocates or keeps anything.
#include <cstring>

#include "frame/methods.h"
#include "frame/registration.h"

namespace {
constexpr char VRG_SYSNAME[] = "VRG";  // with its NUL, exactly 4 bytes
static_assert(sizeof(VRG_SYSNAME) == 4);
}  // namespace

// A new work area: passed on to the parent's new-method, whose answer is
// returned unchanged.  Nothing else is done.
extern "C" VrgStatus VRG_CALL VrgNew(WorkArea *wa) {
  return VrgSuper<MethodArea>(wa, SLOT_NEW)(wa);
}

// The work area size: the parent's size plus the driver's extension, written
// through `puiSize`.  When the parent answers non-zero, that answer is
// returned and `puiSize` is not written.  Of `wa` only uiRddIndex is read.
extern "C" VrgStatus VRG_CALL VrgStructSize(WorkArea *wa, std::uint32_t *puiSize) {
  std::uint32_t uiParentSize = 0;
  const VrgStatus status = VrgSuper<MethodFlag>(wa, SLOT_STRUCTSIZE)(wa, &uiParentSize);
  if (status != 0) return status;
  *puiSize = uiParentSize + sizeof(VrgAreaExt);
  return 0;
}

// Copies "VRG" and its NUL, exactly 4 bytes, into `pBuffer` (which must hold
// at least 4) and answers 0.  The work area is not read; the parent is not
// called.
extern "C" VrgStatus VRG_CALL VrgSysName(WorkArea * /*wa*/, char *pBuffer) {
  std::memcpy(pBuffer, VRG_SYSNAME, sizeof(VRG_SYSNAME));
  return 0;
}

// The library exit procedure: answers 1, reads nothing, changes nothing.
extern "C" std::int32_t VRG_CALL WEP(std::uint32_t /*ulValue*/) {
  return 1;
}
