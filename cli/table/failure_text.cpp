// failure_text.cpp - words for the driver's site and kind codes.

#include "cli/table/failure_text.h"

#include <sys/stat.h>

#include <cerrno>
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

namespace {

// The system's reason for a failure of the file `file` at `site`: a name
// the driver could not open because it is a folder says so, whatever
// other name the driver last tried for it.
std::string FileReason(const std::string &file, std::uint32_t site) {
  struct stat st {};
  if (site == SITE_OPEN && stat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return SystemReason(EISDIR);
  return brelom::LastFileError() != 0 ? SystemReason(brelom::LastFileError()) : std::string();
}

}  // namespace

std::string DescribeFailure(const std::string &file, const std::string &operation,
                            const host::Table &table, VrgStatus status) {
  const auto &raised = table.Raised();
  if (raised.empty())
    return file + ": " + operation + ": refused by the host (status " + std::to_string(status) +
           ")";
  const ErrorRecord &r = raised.back();
  // A failure of the file itself: the system's reason, when it gave one.
  const bool fileSite = r.ulSiteCode == SITE_OPEN || r.ulSiteCode == SITE_CREATE ||
                        r.ulSiteCode == SITE_READ || r.ulSiteCode == SITE_WRITE;
  const std::string reason = fileSite ? FileReason(file, r.ulSiteCode) : std::string();
  std::string words = SiteWords(r.ulSiteCode);
  // The guess at a write's cause gives way to the system's own.
  if (!reason.empty()) words = words.substr(0, words.find(" ("));
  // "cannot open" says the operation "open" already.
  std::string line = file + ": ";
  if (words != "cannot " + operation) line += operation + ": ";
  line += words;
  // The system's reason says what a person needs; the driver's codes are
  // for a failure only the driver can explain.
  if (!reason.empty()) return line + ": " + reason;
  return line + " [site " + std::to_string(r.ulSiteCode) + ", kind " +
         std::to_string(r.ulKindCode) + "]";
}

}  // namespace vrgcli
