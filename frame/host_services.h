// host_services.h - the 24 services of the host runtime that the driver uses.
//
// On 32-bit Windows they are imported from BRELOM.DLL by ordinal (the
// ordinal of each is given beside it); elsewhere the runtime is a shared
// library that provides the same C symbols.  The driver uses nothing else of
// the runtime.  A string value is the address of a writable copy of its
// characters; every other host value (date, float, name object) is a word
// that only services create or read.
#pragma once

#include <cstdint>

#include "frame/host_records.h"

#if defined(_WIN32) && defined(VRG_BUILDING_RUNTIME)
#define VRG_SERVICE __declspec(dllexport)
#elif defined(_WIN32)
#define VRG_SERVICE __declspec(dllimport)
#else
#define VRG_SERVICE __attribute__((visibility("default")))
#endif

// Mode words of RtFileOpen.
enum : std::uint32_t {
  RT_OPEN_EXISTING = 0x40,  // open an existing file for reading
  RT_CREATE = 0x1000,       // create (or truncate) a file for writing
};

extern "C" {

// Memory.
VRG_SERVICE void *VRG_CALL RtAlloc(std::uint32_t ulSize);                                   // 854
VRG_SERVICE void VRG_CALL RtFree(void *p);                                                  // 857
VRG_SERVICE void VRG_CALL RtFill(void *pDst, std::uint32_t ucByte, std::uint32_t ulCount);  // 85
VRG_SERVICE void VRG_CALL RtClear(void *pDst, std::uint32_t ulCount);                       // 86

// Settings: only zero or non-zero of the answer matters.
VRG_SERVICE std::uint32_t VRG_CALL RtGetSetting(std::uint32_t ulId, std::uint32_t ul1,
                                                std::uint32_t ul2);  // 75

// Files.  RtFileOpen answers -1 when the file cannot be opened or created,
// and stores the address of the resolved name through ppszResolved.
VRG_SERVICE VrgHandle VRG_CALL RtFileOpen(const char *pszName, const char *pszDefExt,
                                          std::uint32_t ulMode, std::uint32_t *pArea25,
                                          const char **ppszResolved);  // 1106
VRG_SERVICE void VRG_CALL RtFileClose(VrgHandle h);                    // 411
VRG_SERVICE std::uint32_t VRG_CALL RtFileRead(VrgHandle h, void *pBuf,
                                              std::uint32_t ulCount);  // 415: 0 at end of file
VRG_SERVICE std::uint32_t VRG_CALL RtFileWrite(VrgHandle h, const void *pBuf,
                                               std::uint32_t ulCount);  // 422: bytes written
VRG_SERVICE std::int32_t VRG_CALL RtFileSeek(VrgHandle h, std::int32_t lOffset,
                                             std::uint32_t ulOrigin);  // 426

// Character translation of whole buffers, in place when dst == src.
VRG_SERVICE void VRG_CALL RtTranslateOut(void *pDst, const void *pSrc,
                                         std::uint32_t ulCount);  // 271
VRG_SERVICE void VRG_CALL RtTranslateIn(void *pDst, const void *pSrc,
                                        std::uint32_t ulCount);  // 276

// Names and strings.
VRG_SERVICE VrgWord VRG_CALL RtMakeName(const char *pszResolved);                             // 874
VRG_SERVICE VrgWord VRG_CALL RtNameToString(VrgWord symName);                                 // 295
VRG_SERVICE VrgWord VRG_CALL RtMakeString(const char *p, std::uint32_t ulLen);                // 202
VRG_SERVICE void VRG_CALL RtCopyString(void *pDst, VrgWord strValue, std::uint32_t ulWidth);  // 89
VRG_SERVICE void VRG_CALL RtCopyText(void *pDst, const char *pszText, std::uint32_t ulWidth);  // 88

// Conversions between text and values.  The number renderers answer a text
// of the field's width that starts with '*' when the number does not fit.
VRG_SERVICE const char *VRG_CALL RtLongToText(std::int32_t lValue, std::uint32_t ulWidth,
                                              std::uint32_t ulDec);  // 35
VRG_SERVICE const char *VRG_CALL RtFloatToText(VrgWord floatValue, std::uint32_t ulWidth,
                                               std::uint32_t ulDec);  // 36
VRG_SERVICE const char *VRG_CALL RtDateToText(VrgWord dateValue);     // 444
VRG_SERVICE VrgWord VRG_CALL RtTextToDate(const char *pszText);       // 434
VRG_SERVICE VrgStatus VRG_CALL RtTextToNumber(ValueCell *pCell, const char *pText,
                                              std::uint32_t ulWidth, std::uint32_t ulDec);  // 177

// Diagnostics and method tables.
VRG_SERVICE void VRG_CALL RtAssertFailed(const char *pszExpr, const char *pszMessage,
                                         const char *pszSource, std::uint32_t ulLine);  // 1102
VRG_SERVICE void VRG_CALL RtMergeMethods(MethodTable *pDst, const MethodTable *pSrc,
                                         const MethodTable *pOverrides,
                                         std::uint32_t ulCount);  // 1108

}  // extern "C"
