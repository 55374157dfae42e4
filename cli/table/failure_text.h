// failure_text.h - a failure the driver raised, put into words.
//
// The driver reports a failure by raising a record with a site code (where
// in the driver) and a kind code (the host's category).  The host double
// keeps every raised record; this turns the latest one into the single line
// that `vrg` prints: the file, the operation, the failure in words, and
// then for a failure of the file the system's reason, otherwise both codes
// in brackets for a report to the driver's developers, e.g.
//   t.vrg: put AMOUNT (input line 3): value does not fit its field [site 1121, kind 34]
//   t.vrg: cannot open: No such file or directory
#pragma once

#include <cstdint>
#include <string>

#include "host/host.h"

namespace vrgcli {

const char *SiteWords(std::uint32_t site);  // "cannot open", ... or "unknown failure"
const char *KindWords(std::uint32_t kind);  // "no category", ... or "unknown kind"

// The system's words for an error number ("No such file or directory").
std::string SystemReason(int error);

// The message for a method of `table` that answered `status` (non-zero)
// while doing `operation` on `file`.  Names the latest raised record, or
// the bare status when the failure raised none (a parent's refusal).
std::string DescribeFailure(const std::string &file, const std::string &operation,
                            const host::Table &table, VrgStatus status);

}  // namespace vrgcli
