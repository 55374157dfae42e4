// runtime_state.h - what the runtime's own source files share: the value
// pool, fault injection, the call records and the switch that turns
// recording off.
//
// Internal to libbrelom; neither the driver nor the host includes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/runtime_control.h"

namespace brelom::detail {

// Reserves `size` bytes in the value pool (8-byte aligned) as one value;
// they live until a ReleaseValues to a mark taken before this call.
void *PoolAllocate(std::size_t size);

// A string value of `len` bytes copied from `p` (null p: blanks are not
// written, the bytes stay uninitialised; the caller fills them).
VrgWord PoolString(const char *p, std::size_t len);

// A NUL-terminated text of `len` characters in the pool, for the renderers;
// answers the address of its first character.
char *PoolText(std::size_t len);

// Counts a call of the service; true when this call is to fail (see
// FailAt in runtime_control.h).
bool Strike(Service s);

// Call records; each does nothing while recording is off.
void RecordTransfer(TransferCall::Kind kind, VrgHandle h, std::uint32_t count,
                    std::uint32_t result);
void RecordAssert(const char *expr, const char *message, const char *source, std::uint32_t line);

}  // namespace brelom::detail
