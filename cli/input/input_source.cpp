// input_source.cpp - a descriptor's bytes and bytes in memory.

#include "cli/input/input_source.h"

#include <cerrno>

#include "cli/errors.h"
#include "cli/system/system_calls.h"
#include "cli/table/failure_text.h"

namespace vrgcli {

// Both sources append in place to the caller's string: the descriptor grows it first, then trims
// it to what arrived, while memory copies a piece.
bool DescriptorSource::Append(std::string &data, std::size_t want) {
  const std::size_t have = data.size();
  data.resize(have + want);
  ssize_t got;
  do {
    got = sys::Read(fd_, data.data() + have, want);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    // Saved before later calls can overwrite errno.
    const int error = errno;
    data.resize(have);
    throw InputError(Name() + ": cannot read it: " + SystemReason(error));
  }
  data.resize(have + static_cast<std::size_t>(got));
  return got > 0;
}

bool MemorySource::Append(std::string &data, std::size_t want) {
  if (bytes_.empty()) return false;
  // With piece_ 3, want 8 and 5 bytes left, calls append 3, then 2, then answer false.
  const std::size_t n = std::min({want, piece_, bytes_.size()});
  data.append(bytes_.substr(0, n));
  bytes_.remove_prefix(n);
  return true;
}

}  // namespace vrgcli
