// errors.cpp - the one place that builds and raises the driver's failure
// records.
//
// Contract with the host: a failure is handed to the work area's own error
// method (slot 76) as (work area, record, 0); the record is valid only during
// that call.  The method that raised returns the error method's answer
// unchanged.  Between failures the template below is all zero, so nothing of
// one failure is found in the next.
//
// The error method may never return: the error handler of a host commonly
// unwinds to its recovery point (longjmp), which runs no destructor of the
// frames it leaves.  So every caller raises last, with the work area
// already in a state that a later VrgClose releases in full, and no frame
// of the driver between a method's entry and this call owns anything with
// a destructor or a buffer of its own.
#include "frame/errors.h"

#include "frame/host_services.h"

const char VRG_SUBSYSTEM[] = "VIRGA";
const char VRG_FILENAME[] = "VIRGA.RDD";

namespace {
// The driver's one failure record under construction; all zero whenever no
// failure is being built.  Shared by every work area and registration.
ErrorRecord ErrorTemplate = {};
}  // namespace

// Builds the record in the template (site words only), takes an automatic
// copy, completes the copy (level 2, words 5 and 6 set to 1, subsystem),
// clears the template again and raises the copy through slot 76 of
// wa->methods.  Answers the error method's result.
VrgStatus VrgRaise(WorkArea *wa, std::uint32_t uiSite, std::uint32_t uiKind, bool fFile,
                   std::uint32_t uiArgType) {
  RtClear(&ErrorTemplate, sizeof(ErrorTemplate));
  ErrorTemplate.ulSiteCode = uiSite;
  ErrorTemplate.ulKindCode = uiKind;
  if (fFile) ErrorTemplate.ulWord12 = 1;
  ErrorTemplate.uiArgType = uiArgType;

  ErrorRecord copy = ErrorTemplate;
  copy.ulLevel = 2;
  copy.ulWord5 = 1;
  copy.ulWord6 = 1;
  copy.pszSubSystem = VRG_SUBSYSTEM;

  RtClear(&ErrorTemplate, sizeof(ErrorTemplate));
  return SlotAs<MethodError>(wa->methods, SLOT_ERROR)(wa, &copy, 0);
}
