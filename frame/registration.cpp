// registration.cpp - registration of the driver over a parent driver, and
// its end.
//
// Contract with the host: RDDINIT (the same function as VrgInit) is called
// once per registration with the host's interface version, the host's method
// table (holding the parent's 92 methods), the running work area size, the
// registration index and a record for a refusal.  On success the host's
// table holds the driver's methods in the slots of OverrideTable and the
// parent's elsewhere, the driver keeps a copy of the parent's table for the
// index and reserves its VrgAreaExt at the running size.  VrgExit ends one
// registration; the one that ends the last releases every saved table.
//
// Loading the library runs none of this: all state below is constant or
// zero-initialised data.
#include "frame/registration.h"

#include "frame/errors.h"
#include "frame/host_services.h"
#include "frame/methods.h"

namespace {

// Registrations alive: one more per successful RDDINIT, one less per VrgExit.
std::int32_t RegistrationCount = 0;

// Per registration index, the parent's method table as it was when the
// registration was made (allocated with RtAlloc), or null.
MethodTable *SuperTable[VRG_MAX_REGISTRATIONS] = {};

// Per registration index, the offset in bytes of the driver's VrgAreaExt from
// the start of each work area of that registration.
std::uint32_t ExtOffsetTable[VRG_MAX_REGISTRATIONS] = {};

// A method as a slot entry; the cast goes through the generic function
// pointer type void(*)(), the one the compiler accepts between unrelated
// function types.
#define VRG_SLOT(method) reinterpret_cast<VrgMethod>(reinterpret_cast<void(VRG_CALL *)()>(&method))

// The driver's methods, slot by slot; every other slot is null and so keeps
// the parent's method when merged.  Never changes.
// clang-format off
const MethodTable OverrideTable = {{
    nullptr,                     // 0
    VRG_SLOT(VrgEof),            // 1
    nullptr,                     // 2
    nullptr,                     // 3
    nullptr,                     // 4
    nullptr,                     // 5
    VRG_SLOT(VrgGoTop),          // 6
    nullptr,                     // 7
    VRG_SLOT(VrgSkip),           // 8
    nullptr,                     // 9
    nullptr,                     // 10
    VRG_SLOT(VrgAddField),       // 11
    VRG_SLOT(VrgAppend),         // 12
    nullptr,                     // 13
    VRG_SLOT(VrgDelete),         // 14
    VRG_SLOT(VrgDeleted),        // 15
    nullptr,                     // 16
    nullptr,                     // 17
    nullptr,                     // 18
    nullptr,                     // 19
    nullptr,                     // 20
    nullptr,                     // 21
    VRG_SLOT(VrgGetValue),       // 22
    nullptr,                     // 23
    nullptr,                     // 24
    nullptr,                     // 25
    nullptr,                     // 26
    VRG_SLOT(VrgPutValue),       // 27
    nullptr,                     // 28
    nullptr,                     // 29
    nullptr,                     // 30
    VRG_SLOT(VrgRecno),          // 31
    VRG_SLOT(VrgSetFieldExtent), // 32
    nullptr,                     // 33
    VRG_SLOT(VrgClose),          // 34
    VRG_SLOT(VrgCreate),         // 35
    VRG_SLOT(VrgInfo),           // 36
    VRG_SLOT(VrgNew),            // 37
    VRG_SLOT(VrgOpen),           // 38
    nullptr,                     // 39
    VRG_SLOT(VrgStructSize),     // 40
    VRG_SLOT(VrgSysName),        // 41
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 42-49
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 50-57
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 58-65
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 66-73
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 74-81
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 82-89
    nullptr,                     // 90
    VRG_SLOT(VrgExit),           // 91
}};
// clang-format on

#undef VRG_SLOT

// Fills the host's refusal record: the five words of a registration failure
// and no other.  Raises nothing (there is no work area yet); the caller
// answers -1.
void VrgRefuseRegistration(ErrorRecord *pError) {
  pError->pszSubSystem = VRG_SUBSYSTEM;
  pError->ulSiteCode = SITE_REGISTRATION;
  pError->ulKindCode = KIND_VERSION;
  pError->ulWord5 = 1;
  pError->pszFile = VRG_FILENAME;
}

}  // namespace

// Registers the driver under `uiIndex` over the parent whose methods
// `pTable` holds.  Refuses (fills the five refusal words of `pError`, answers
// -1 and changes nothing else) a version below 770, an index outside the
// 1024-entry tables, or a registration whose table RtAlloc cannot give.
// Otherwise saves a copy of the parent's table for the
// index (freeing the copy of an earlier registration under the same index),
// merges the overrides into `pTable`, records the extension's offset (the
// running size on entry), grows the running size by the extension and
// answers 0.
extern "C" VrgStatus VRG_CALL VrgInit(std::uint32_t uiVersion, MethodTable *pTable,
                                      std::uint32_t *puiAreaSize, std::uint32_t uiIndex,
                                      ErrorRecord *pError) {
  if (uiVersion < VRG_MIN_HOST_VERSION || uiIndex >= VRG_MAX_REGISTRATIONS) {
    VrgRefuseRegistration(pError);
    return -1;
  }
  auto *pSaved = static_cast<MethodTable *>(RtAlloc(sizeof(MethodTable)));
  if (pSaved == nullptr) {  // no room for the parent's table: nothing changes
    VrgRefuseRegistration(pError);
    return -1;
  }

  if (++RegistrationCount == 1) {
    for (auto &pEntry : SuperTable) pEntry = nullptr;
  }

  if (SuperTable[uiIndex] != nullptr) RtFree(SuperTable[uiIndex]);
  *pSaved = *pTable;  // before the merge: the parent's methods
  SuperTable[uiIndex] = pSaved;

  RtMergeMethods(pTable, pTable, &OverrideTable, METHOD_COUNT);

  ExtOffsetTable[uiIndex] = *puiAreaSize;
  *puiAreaSize += sizeof(VrgAreaExt);
  return 0;
}

#if !defined(_WIN32)
// The host's name of VrgInit.  On Windows the export list maps RDDINIT to
// VrgInit instead.
extern "C" VrgStatus VRG_CALL RDDINIT(std::uint32_t uiVersion, MethodTable *pTable,
                                      std::uint32_t *puiAreaSize, std::uint32_t uiIndex,
                                      ErrorRecord *pError) __attribute__((alias("VrgInit")));
#endif

// Ends one registration (which one is not told).  When that was the last,
// frees every saved parent table, sets its entry to null and stores 1 through
// `pfReleased`; otherwise stores 0.  With no registration alive it changes
// nothing and stores 0: the count never goes below zero, so a stray exit
// cannot make a later registration believe it is the first and drop the
// tables of those alive.  The parent's exit is not called and the extension
// offsets stay.  Answers 0.
extern "C" VrgStatus VRG_CALL VrgExit(std::uint32_t *pfReleased) {
  if (RegistrationCount <= 0) {
    *pfReleased = 0;
    return 0;
  }
  if (--RegistrationCount == 0) {
    for (auto &pSaved : SuperTable) {
      if (pSaved != nullptr) {
        RtFree(pSaved);
        pSaved = nullptr;
      }
    }
    *pfReleased = 1;
  } else {
    *pfReleased = 0;
  }
  return 0;
}

// The extension lies at the work area's start plus the offset recorded for
// the area's registration.
VrgAreaExt *VrgAreaExtAt(WorkArea *wa) {
  return reinterpret_cast<VrgAreaExt *>(reinterpret_cast<unsigned char *>(wa) +
                                        ExtOffsetTable[wa->uiRddIndex]);
}

// The parent's table saved for the area's registration.  Only the area's
// uiRddIndex is read; the registration must be alive.
const MethodTable &VrgSuperTable(const WorkArea *wa) {
  return *SuperTable[wa->uiRddIndex];
}
