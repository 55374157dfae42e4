// system_calls.cpp - the tool's system calls, each behind its fault check.

#include "cli/system/system_calls.h"

#include <fcntl.h>
#if !defined(_WIN32)
#include <poll.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "cli/system/console_win32.h"

namespace vrgcli::sys {
namespace {

// Wraps each system call so that a chosen one can be made to fail. A wrapper first asks Fails,
// which counts the call by kind and compares it with the plan; on a hit it returns the call's own
// failure value with errno set, otherwise it makes the real call. Write and FileWrite also divert
// to the console when their descriptor is one. The plan, the counts and the forced name are shared
// by the whole process.
constexpr const char *NAMES[] = {"read",   "write",  "fwrite", "open",   "close", "fsync",
                                 "rename", "fchmod", "fchown", "unlink", "name",  "lock"};
// Catches a missing or extra name but not a wrong order: NAMES must follow the order of Call,
// whose values index it.
static_assert(sizeof NAMES / sizeof NAMES[0] == static_cast<int>(Call::COUNT));

FaultPlan plan;
bool planned = false;
std::uint64_t counts[static_cast<int>(Call::COUNT)] = {};
std::string forcedName;

// Counts the call; answers true (errno set) when the plan fails it.
bool Fails(Call call) {
  // Counted even without a plan, and SetFaultPlan does not reset it: after three reads, a plan
  // with index 4 fails the next one.
  const std::uint64_t n = ++counts[static_cast<int>(call)];
  if (!planned || call != plan.call) return false;
  // With index 3, only the third call fails, or with always the third and every later one.
  if (n != plan.index && !(plan.always && n > plan.index)) return false;
  errno = plan.error != 0 ? plan.error : EIO;
  return true;
}

}  // namespace

const char *CallName(Call call) {
  // COUNT itself would index past the end of NAMES.
  return call < Call::COUNT ? NAMES[static_cast<int>(call)] : "none";
}

Call CallNamed(const std::string &name) {
  for (int i = 0; i < static_cast<int>(Call::COUNT); ++i)
    if (name == NAMES[i]) return static_cast<Call>(i);
  return Call::COUNT;
}

void SetFaultPlan(const FaultPlan &p) {
  plan = p;
  planned = p.call != Call::COUNT;
}

std::uint64_t Calls(Call call) {
  return call < Call::COUNT ? counts[static_cast<int>(call)] : 0;
}

ssize_t Read(int fd, void *buffer, std::size_t size) {
  if (Fails(Call::READ)) return -1;
  return ::read(fd, buffer, size);
}

#if !defined(_WIN32)
ssize_t Pread(int fd, void *buffer, std::size_t size, std::uint64_t offset) {
  // Shares the READ count with Read, so a plan's index runs over both.
  if (Fails(Call::READ)) return -1;
  return ::pread(fd, buffer, size, static_cast<off_t>(offset));
}

bool Readable(int fd, int milliseconds) {
  pollfd polled{fd, POLLIN, 0};
  int n;
  do {
    n = ::poll(&polled, 1, milliseconds);
  } while (n < 0 && errno == EINTR);
  // Only a timeout, where poll returns 0, answers false.
  return n != 0;  // a failing poll leaves it to the read
}
#endif

ssize_t Write(int fd, const void *buffer, std::size_t size) {
  if (Fails(Call::WRITE)) return -1;
  if (IsConsole(fd)) return WriteConsoleText(fd, buffer, size);
  return ::write(fd, buffer, size);
}

std::size_t FileWrite(const void *buffer, std::size_t size, std::FILE *file) {
  if (Fails(Call::FWRITE)) return 0;
  // The stream is flushed first so that its buffered text keeps its place before this text. The
  // answer is all or nothing: size, or 0 if either step fails.
  if (IsConsole(fileno(file)))
    return std::fflush(file) == 0 && WriteConsoleText(fileno(file), buffer, size) >= 0 ? size : 0;
  return std::fwrite(buffer, 1, size, file);
}

int FileFlush(std::FILE *file) {
  // Counts as FWRITE, so flushes and writes advance the same index.
  if (Fails(Call::FWRITE)) return EOF;
  return std::fflush(file);
}

int FileClose(std::FILE *file) {
  if (Fails(Call::CLOSE)) {
    // Saved because the real fclose may overwrite the errno that the plan set.
    const int error = errno;
    std::fclose(file);  // the stream goes either way, as fclose's does
    errno = error;
    return EOF;
  }
  return std::fclose(file);
}

int Open(const char *path, int flags, unsigned mode) {
  if (Fails(Call::OPEN)) return -1;
  return ::open(path, flags, static_cast<mode_t>(mode));
}

int Close(int fd) {
  if (Fails(Call::CLOSE)) {
    const int error = errno;
    ::close(fd);  // the descriptor is gone either way, as close(2) leaves it
    errno = error;
    return -1;
  }
  return ::close(fd);
}

int Fsync(int fd) {
  if (Fails(Call::FSYNC)) return -1;
  return ::fsync(fd);
}

int Rename(const char *from, const char *to) {
  if (Fails(Call::RENAME)) return -1;
  return ::rename(from, to);
}

int Fchmod(int fd, unsigned mode) {
  if (Fails(Call::FCHMOD)) return -1;
  return ::fchmod(fd, static_cast<mode_t>(mode));
}

int Fchown(int fd, unsigned owner, unsigned group) {
  if (Fails(Call::FCHOWN)) return -1;
  return ::fchown(fd, static_cast<uid_t>(owner), static_cast<gid_t>(group));
}

int Unlink(const char *path) {
  if (Fails(Call::UNLINK)) return -1;
  return ::unlink(path);
}

int Rmdir(const char *path) {
  // Counted with Unlink under the one kind UNLINK.
  if (Fails(Call::UNLINK)) return -1;
  return ::rmdir(path);
}

std::string RandomName(std::size_t length) {
  if (Fails(Call::NAME)) return std::string();
  // Returned whole, whatever length asks for, but only after the call was counted, so a plan can
  // still fail it.
  if (!forcedName.empty()) return forcedName;
  static constexpr char LETTERS[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string name;
  try {
    std::random_device source;
    // The bounds are inclusive and sizeof counts the closing NUL: 63 - 2 = 61, the index of the
    // last of the 62 characters.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof LETTERS) - 2);
    for (std::size_t i = 0; i < length; ++i) name += LETTERS[pick(source)];
  } catch (const std::exception &) {
    // A random source that throws becomes an empty name with errno set, like the failures of the
    // other wrappers.
    errno = EAGAIN;
    return std::string();
  }
  return name;
}

void ForceNames(const std::string &name) {
  forcedName = name;
}

}  // namespace vrgcli::sys
