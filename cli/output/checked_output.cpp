// checked_output.cpp - writes of the tool's results, each one checked.

#include "cli/output/checked_output.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "cli/errors.h"
#include "cli/system/system_calls.h"

#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0  // no symbolic links to follow
#endif

namespace vrgcli {

CheckedOutput &CheckedOutput::Standard() {
  static CheckedOutput standard(stdout, "standard output");
  return standard;
}

CheckedOutput::CheckedOutput(const std::string &path, std::string name)
    : file_(nullptr), name_(std::move(name)), owned_(true) {
  const int fd =
      sys::Open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) throw TableError(name_ + ": cannot create it: " + std::strerror(errno));
  file_ = fdopen(fd, "wb");
  if (!file_) {
    const int error = errno;
    sys::Close(fd);
    throw TableError(name_ + ": cannot create it: " + std::strerror(error));
  }
}

CheckedOutput::~CheckedOutput() {
  if (owned_ && file_) sys::FileClose(file_);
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
  if (owned_ && file_) {
    errno = 0;
    std::FILE *file = file_;
    file_ = nullptr;
    if (sys::FileClose(file) != 0) Failure();
  }
  if (error_ != 0)
    throw TableError(name_ + ": cannot write " + what + ": " + std::strerror(error_));
}

}  // namespace vrgcli
