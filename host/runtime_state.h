// runtime_state.h - what the runtime's own source files share: the value
// pool, fault injection, the call records and the switch that turns
// recording off.
//
// Internal to libbrelom; neither the driver nor the host includes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "frame/host_records.h"
#include "host/runtime_control.h"

namespace brelom::detail {

// What RtAlloc fills a new block with, and how many of those bytes in a row
// in one file write count as a driver writing memory it never set.
constexpr unsigned char FRESH_BYTE = 0xCD;
constexpr std::uint32_t FRESH_RUN = 4;

// Aborts, naming the service, when the ulCount bytes at p on their way to
// a file hold FRESH_RUN bytes of fresh-memory fill in a row.
void CheckNoFreshFill(const char *pszService, const void *p, std::uint32_t ulCount);
// RtTranslateOut has checked and translated these bytes for a file write.
void NoteTranslatedOut(const void *p, std::uint32_t ulCount);

// Reserves `size` bytes in the value pool (8-byte aligned) as one value;
// they live until a ReleaseValues to a mark taken before this call.
void *PoolAllocate(std::size_t size);

// A string value of `len` bytes copied from `p` (null p: blanks are not
// written, the bytes stay uninitialised; the caller fills them).
VrgWord PoolString(const char *p, std::size_t len);

// A NUL-terminated text of `len` characters in the pool, for the renderers;
// answers the address of its first character.
char *PoolText(std::size_t len);

// The calls of each service since ResetFaults, and the call a fault is
// armed at (0: none).  Plain words, so that counting a call on a value's
// path (every number and date read) is an increment and a test.
struct ServiceCalls {
  std::uint64_t calls;
  std::uint64_t nth;
};
inline constexpr int SERVICE_COUNT = static_cast<int>(Service::CONVERT) + 1;
extern ServiceCalls g_serviceCalls[SERVICE_COUNT];

// Whether the call of `s` just counted is to fail, a fault being armed.
bool StruckWhenArmed(Service s);

// Counts a call of the service; true when this call is to fail (see
// FailAt in runtime_control.h).
inline bool Strike(Service s) {
  ServiceCalls &c = g_serviceCalls[static_cast<int>(s)];
  ++c.calls;
  return c.nth != 0 && StruckWhenArmed(s);
}

// Call records; each does nothing while recording is off.
void RecordTransfer(TransferCall::Kind kind, VrgHandle h, std::uint32_t count,
                    std::uint32_t result);
void RecordAssert(const char *expr, const char *message, const char *source, std::uint32_t line);

// ---- Memory files (memory_files.cpp), served through file_services.cpp ----
// Handles of memory files start here, far above those of real files, so a
// service tells the kinds apart by the handle alone.
constexpr VrgHandle FIRST_MEMORY_HANDLE = 0x40000;
bool MemoryFilesOn();
inline bool IsMemoryHandle(VrgHandle h) {
  return h >= FIRST_MEMORY_HANDLE;
}
// The handle of the memory file `resolved`, opened for reading, or created
// (emptied) for writing; -1 when it is to be read and does not exist.
VrgHandle MemoryOpen(const std::string &resolved, bool fCreate);
bool MemoryClose(VrgHandle h);  // false for a handle that is not open
// As the real-file services answer: bytes read (0 at the end, 0xFFFFFFFF
// for a handle not open for reading), bytes written (0 for a handle not
// open for writing), the new position or -1.
std::uint32_t MemoryRead(VrgHandle h, void *pBuf, std::uint32_t ulCount);
std::uint32_t MemoryWrite(VrgHandle h, const void *pBuf, std::uint32_t ulCount);
std::int32_t MemorySeek(VrgHandle h, std::int32_t lOffset, std::uint32_t ulOrigin);
std::size_t MemoryOpenCount();

}  // namespace brelom::detail
