// methods.h - the driver's exported entry points.
//
// The host calls them through its method table in the slots given beside
// each (registration builds that table in one place, registration.cpp).
// Every method returns 0 for success; a failure is raised through the work
// area's error method and that method's answer is returned unchanged.
//
// The host's call order for one table:
//   VrgStructSize, VrgNew                      make the work area
//   VrgSetFieldExtent, VrgAddField per field   lay out the record buffer
//   VrgOpen | VrgCreate                        attach the file
//   VrgGetValue, VrgSkip, VrgGoTop, VrgEof ... read    (opened tables)
//   VrgAppend, VrgPutValue ...                 write   (created tables)
//   VrgClose                                   write out, release, detach
#pragma once

#include <cstdint>

#include "frame/host_records.h"

extern "C" {

// Registration (RDDINIT is the same function as VrgInit).
VRG_EXPORT VrgStatus VRG_CALL VrgInit(std::uint32_t uiVersion, MethodTable *pTable,
                                      std::uint32_t *puiAreaSize, std::uint32_t uiIndex,
                                      ErrorRecord *pError);
VRG_EXPORT VrgStatus VRG_CALL RDDINIT(std::uint32_t uiVersion, MethodTable *pTable,
                                      std::uint32_t *puiAreaSize, std::uint32_t uiIndex,
                                      ErrorRecord *pError);
VRG_EXPORT std::int32_t VRG_CALL WEP(std::uint32_t ulValue);

// Frame methods.
VRG_EXPORT VrgStatus VRG_CALL VrgNew(WorkArea *wa);                                 // 37
VRG_EXPORT VrgStatus VRG_CALL VrgStructSize(WorkArea *wa, std::uint32_t *puiSize);  // 40
VRG_EXPORT VrgStatus VRG_CALL VrgSysName(WorkArea *wa, char *pBuffer);              // 41
VRG_EXPORT VrgStatus VRG_CALL VrgExit(std::uint32_t *pfReleased);                   // 91

// Table lifecycle.
VRG_EXPORT VrgStatus VRG_CALL VrgSetFieldExtent(WorkArea *wa, std::uint32_t uiCount);  // 32
VRG_EXPORT VrgStatus VRG_CALL VrgAddField(WorkArea *wa, FieldDescriptor *pField);      // 11
VRG_EXPORT VrgStatus VRG_CALL VrgOpen(WorkArea *wa, OpenInfo *pInfo);                  // 38
VRG_EXPORT VrgStatus VRG_CALL VrgCreate(WorkArea *wa, OpenInfo *pInfo);                // 35
VRG_EXPORT VrgStatus VRG_CALL VrgClose(WorkArea *wa);                                  // 34

// Reading and navigation.
VRG_EXPORT VrgStatus VRG_CALL VrgGoTop(WorkArea *wa);                              // 6
VRG_EXPORT VrgStatus VRG_CALL VrgSkip(WorkArea *wa, std::int32_t lCount);          // 8
VRG_EXPORT VrgStatus VRG_CALL VrgEof(WorkArea *wa, std::uint32_t *pfEof);          // 1
VRG_EXPORT VrgStatus VRG_CALL VrgRecno(WorkArea *wa, ValueCell *pCell);            // 31
VRG_EXPORT VrgStatus VRG_CALL VrgDeleted(WorkArea *wa, std::uint32_t *pfDeleted);  // 15
VRG_EXPORT VrgStatus VRG_CALL VrgDelete(WorkArea *wa);                             // 14

// Writing.
VRG_EXPORT VrgStatus VRG_CALL VrgAppend(WorkArea *wa, std::uint32_t ulUnused);  // 12

// Values and information.
VRG_EXPORT VrgStatus VRG_CALL VrgGetValue(WorkArea *wa, std::uint32_t uiIndex,
                                          ValueCell *pCell);  // 22
VRG_EXPORT VrgStatus VRG_CALL VrgPutValue(WorkArea *wa, std::uint32_t uiIndex,
                                          ValueCell *pCell);  // 27
VRG_EXPORT VrgStatus VRG_CALL VrgInfo(WorkArea *wa, std::uint32_t uiCode,
                                      ValueCell *pCell);  // 36

}  // extern "C"
