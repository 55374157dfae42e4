// host_state.h - what the host double's own source files share: the
// extension offsets recorded at registration, and the work area's own
// methods in slots 54 and 76 that the parent table carries.
//
// Internal to vrghost.
#pragma once

#include <cstdint>

#include "frame/host_records.h"

namespace host::detail {

// Size the parent claims for itself after the host's WorkArea.
constexpr std::uint32_t PARENT_PART = 64;

// The running size handed to a successful RDDINIT for the index: where the
// driver's extension lies in every work area of that registration.
void RecordExtOffset(std::uint32_t uiIndex, std::uint32_t uiOffset);
std::uint32_t ExtOffset(std::uint32_t uiIndex);

// Gives back the field array the parent made for the area, if any, without
// counting a call (an area's end, not a method of the parent).
void ReleaseParentFields(WorkArea *wa);

// The work area's own methods: slot 54 counts a call on the area, slot 76
// keeps a copy of the raised record.  Areas not made by host::Area are
// ignored by both.
void Settled(WorkArea *wa);
void Raised(WorkArea *wa, const ErrorRecord *pError);

}  // namespace host::detail
