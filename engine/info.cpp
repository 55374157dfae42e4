// info.cpp - the information method.
//
// Contract with the host.  Seven codes are answered here and answer 0: 1
// (logical false), 3 (LONG 0), 5 (the enclosure byte into the caller's
// buffer), 6 (the enclosure byte from the caller's text), 23 (the file
// handle), 24 (the file name as a string value) and 102 (the version, 770).
// Every other code goes to the parent's information method, whose status is
// returned unchanged.  Only code 6 changes anything: the enclosure byte,
// taken as it stands (open and create normalise it; on an open table it
// takes effect at the next line read or written).  A CR, LF or 0x1A as
// enclosure would end every line, or the table, where a value begins; code
// 6 refuses them with 1120 (kind 33) and keeps the enclosure it had.
#include "engine/text_format.h"
#include "frame/errors.h"
#include "frame/host_services.h"
#include "frame/methods.h"
#include "frame/registration.h"

// Answers information code `uiCode` through `pCell` (see the file comment).
// For codes 5 and 6 the cell's payload is the address of the caller's byte
// or text; the driver does not test it.  Answers 0, the parent's status, or
// the error method's answer to a refused enclosure.
extern "C" VRG_EXPORT VrgStatus VRG_CALL VrgInfo(WorkArea *wa, std::uint32_t uiCode,
                                                 ValueCell *pCell) {
  VrgAreaExt *ext = VrgAreaExtAt(wa);
  switch (uiCode) {
    case INFO_FIXED_FALSE:
      pCell->ulValue = 0;
      pCell->uiType = TYPE_LOGIC;
      return 0;
    case INFO_FIXED_ZERO:
      pCell->ulValue = 0;
      pCell->uiType = TYPE_LONG;
      return 0;
    case INFO_GETENCLOSURE:
      *reinterpret_cast<std::uint8_t *>(pCell->ulValue) = ext->cEnclosure;
      return 0;
    case INFO_SETENCLOSURE: {
      const std::uint8_t c = *reinterpret_cast<const std::uint8_t *>(pCell->ulValue);
      if (c == vrg::BYTE_CR || c == vrg::BYTE_LF || c == vrg::BYTE_END)
        return VrgRaise(wa, SITE_TYPE, KIND_TYPE, false);
      ext->cEnclosure = c;
      return 0;
    }
    case INFO_FILEHANDLE:
      pCell->ulValue = static_cast<VrgWord>(wa->hFile);
      pCell->uiType = TYPE_HANDLE;
      return 0;
    case INFO_FILENAME:
      pCell->ulValue = RtNameToString(wa->symFileName);
      pCell->uiType = TYPE_STRING;
      return 0;
    case INFO_VERSION:
      pCell->ulValue = VRG_MIN_HOST_VERSION;
      pCell->uiType = TYPE_LONG;
      return 0;
    default:
      return VrgSuper<MethodValue>(wa, SLOT_INFO)(wa, uiCode, pCell);
  }
}
