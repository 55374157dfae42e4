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
  if (error_ == 0) error_ = errno != 0 ? errno : EIO;
}

bool CheckedOutput::Write(std::string_view text) {
  if (error_ != 0) return false;
  if (text.empty()) return true;
  errno = 0;
  if (sys::FileWrite(text.data(), text.size(), file_) != text.size()) Failure();
  return error_ == 0;
}

void CheckedOutput::Finish(const std::string &what) {
  if (error_ == 0) {
    errno = 0;
    if (sys::FileFlush(file_) != 0 || std::ferror(file_)) Failure();
  }
  if (error_ != 0)
    throw TableError(name_ + ": cannot write " + what + ": " + std::strerror(error_));
}

}  // namespace vrgcli
