// registration.h - the driver's view of its registrations.
//
// RDDINIT records, per registration index, a copy of the parent's method
// table and the offset of the driver's extension inside every work area of
// that registration.  Methods reach the parent and their extension only
// through these two lookups.
#pragma once

#include <cstdint>

#include "frame/host_records.h"

constexpr std::uint32_t VRG_MAX_REGISTRATIONS = 1024;
constexpr std::uint32_t VRG_MIN_HOST_VERSION = 770;  // also the version the driver reports

// The driver's extension of a work area.
VrgAreaExt *VrgAreaExtAt(WorkArea *wa);

// The parent's method table of the registration serving the work area.
const MethodTable &VrgSuperTable(const WorkArea *wa);

// The parent's method in `slot`, typed as F.
template <typename F>
inline F VrgSuper(const WorkArea *wa, std::uint32_t slot) {
  return SlotAs<F>(VrgSuperTable(wa), slot);
}
