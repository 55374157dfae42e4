// failure_text.cpp - words for the driver's site and kind codes.

#include "cli/table/failure_text.h"

#include <cstring>

#include "frame/errors.h"
#include "host/runtime_control.h"

namespace vrgcli {

std::string SystemReason(int error) {
  return std::strerror(error);
}

const char *SiteWords(std::uint32_t site) {
  switch (site) {
    case SITE_OPEN:
      return "cannot open";
    case SITE_CREATE:
      return "cannot create";
    case SITE_READ:
      return "cannot read";
    case SITE_WRITE:
      return "cannot write (disk full?)";
    case SITE_REGISTRATION:
      return "host version not served";
    case SITE_TYPE:
      return "value not accepted for this field";
    case SITE_OVERFLOW:
      return "value does not fit its field";
    default:
      return "unknown failure";
  }
}

const char *KindWords(std::uint32_t kind) {
  switch (kind) {
    case KIND_NONE:
      return "no category";
    case KIND_VERSION:
      return "wrong version";
    case KIND_READ:
      return "read error";
    case KIND_WRITE:
      return "write error";
    case KIND_TYPE:
      return "wrong type";
    case KIND_OVERFLOW:
      return "number too large";
    default:
      return "unknown kind";
  }
}

std::string DescribeFailure(const std::string &file, const std::string &operation,
                            const host::Table &table, VrgStatus status) {
  std::string line = file + ": " + operation + ": ";
  const auto &raised = table.Raised();
  if (raised.empty()) return line + "refused by the host (status " + std::to_string(status) + ")";
  const ErrorRecord &r = raised.back();
  line += SiteWords(r.ulSiteCode) + std::string(" (site ") + std::to_string(r.ulSiteCode) +
          ", kind " + std::to_string(r.ulKindCode) + ": " + KindWords(r.ulKindCode) + ")";
  // A failure of the file itself: the system's reason, when it gave one.
  const bool fileSite = r.ulSiteCode == SITE_OPEN || r.ulSiteCode == SITE_CREATE ||
                        r.ulSiteCode == SITE_READ || r.ulSiteCode == SITE_WRITE;
  if (fileSite && brelom::LastFileError() != 0)
    line += ": " + SystemReason(brelom::LastFileError());
  return line;
}

}  // namespace vrgcli
