// checked_output.cpp - writes of the tool's results, each one checked.

#include "cli/output/checked_output.h"

#include <cerrno>
#include <cstring>

#include "cli/errors.h"
#include "cli/system/system_calls.h"

namespace vrgcli {

CheckedOutput &CheckedOutput::Standard() {
  static CheckedOutput standard(stdout, "standard output");
  return standard;
}

void CheckedOutput::Failure() {
  // Zero in error_ means no failure, so a failure that left errno at 0 is kept as EIO.
  if (error_ == 0) error_ = errno != 0 ? errno : EIO;
}

bool CheckedOutput::Write(std::string_view text) {
  if (error_ != 0) return false;
  if (text.empty()) return true;
  // A successful call need not reset errno, so a stale value could pass for this write's reason.
  errno = 0;
  if (sys::FileWrite(text.data(), text.size(), file_) != text.size()) Failure();
  return error_ == 0;
}

bool CheckedOutput::Flush() {
  if (error_ == 0) {
    errno = 0;
    // ferror also catches an error that an earlier call left on the stream when this flush itself
    // succeeds.
    if (sys::FileFlush(file_) != 0 || std::ferror(file_)) Failure();
  }
  return error_ == 0;
}

std::string CheckedOutput::Reason() const {
  return std::strerror(error_);
}

void CheckedOutput::Finish(const std::string &what) {
  if (!Flush()) throw TableError(name_ + ": cannot write " + what + ": " + Reason());
}

}  // namespace vrgcli
