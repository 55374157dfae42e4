// table_source.cpp - finding, copying and linking the file a table is read
// from.

#include "cli/table/table_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "cli/errors.h"
#include "cli/exit_cleanup.h"
#include "cli/table/failure_text.h"
#include "cli/table/table_file.h"

namespace vrgcli {

std::string TemporaryFolder() {
#ifdef _WIN32
  const char *const names[] = {"TMPDIR", "TEMP", "TMP"};
#else
  const char *const names[] = {"TMPDIR"};
#endif
  for (const char *name : names) {
    const char *dir = std::getenv(name);
    if (dir != nullptr && *dir != 0) return dir;
  }
  return "/tmp";
}

namespace {

constexpr unsigned char BOM[3] = {0xEF, 0xBB, 0xBF};

// Reads up to n bytes, retrying interrupted and short reads; answers the
// bytes read, or -1 with errno set.
ssize_t ReadFully(int fd, void *buf, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = read(fd, static_cast<char *>(buf) + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

bool WriteFully(int fd, const char *p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Closes a descriptor on every path out.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

bool HasExtension(const std::string &name) {
  const std::size_t slash = name.find_last_of('/');
  return name.find('.', slash == std::string::npos ? 0 : slash + 1) != std::string::npos;
}

}  // namespace

TableSource::TableSource(const std::string &table, bool keepMark) : keepMark_(keepMark) {
  if (table == "-") {
    shown_ = "standard input";
    Spool(STDIN_FILENO, false);
    return;
  }
  path_ = TableFileName(table);
  shown_ = path_;
  struct stat st {};
  if (stat(path_.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return;  // the driver says why

  Descriptor file{open(path_.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return;  // the driver's open fails too, and says why
  if (!S_ISREG(st.st_mode)) {
    Spool(file.fd, false);
    return;
  }
  unsigned char start[3] = {};
  const ssize_t n = ReadFully(file.fd, start, sizeof start);
  if (!keepMark_ && n == 3 && std::memcmp(start, BOM, 3) == 0) {
    Spool(file.fd, true);
    return;
  }
  if (HasExtension(path_)) return;

  // A link with an extension, so the driver opens the file as named.
  std::string dir = TemporaryFolder() + "/vrg-XXXXXX";
  if (!mkdtemp(dir.data()))
    throw TableError(shown_ + ": cannot make a temporary folder in " + TemporaryFolder() + ": " +
                     SystemReason(errno));
  temporaryDir_ = dir;
  dirSlot_ = RemoveOnExit(temporaryDir_, true);
  std::unique_ptr<char, decltype(&std::free)> absolute(realpath(path_.c_str(), nullptr),
                                                       &std::free);
  temporary_ = dir + "/table.vrg";
  if (!absolute || symlink(absolute.get(), temporary_.c_str()) != 0) {
    const int error = errno;
    temporary_.clear();
    throw TableError(shown_ + ": cannot link it for reading: " + SystemReason(error));
  }
  slot_ = RemoveOnExit(temporary_);
  path_ = temporary_;
  copyOrLink_ = true;
}

void TableSource::Spool(int fd, bool markRead) {
  std::string name = TemporaryFolder() + "/vrg-input-XXXXXX.vrg";
  const int out = mkstemps(name.data(), 4);
  if (out < 0)
    throw TableError(shown_ + ": cannot make a temporary copy in " + TemporaryFolder() + ": " +
                     SystemReason(errno));
  Descriptor copy{out};
  temporary_ = name;
  path_ = name;
  copyOrLink_ = true;
  slot_ = RemoveOnExit(temporary_);

  constexpr std::size_t BLOCK = 1 << 20;
  std::unique_ptr<char[]> buffer(new char[BLOCK]);
  bool mark = markRead, first = true;
  for (;;) {
    const ssize_t n = ReadFully(fd, buffer.get(), BLOCK);
    if (n < 0) throw TableError(shown_ + ": cannot read it: " + SystemReason(errno));
    if (n == 0) break;
    std::size_t skip = 0;
    if (first && !markRead && !keepMark_ && n >= 3 && std::memcmp(buffer.get(), BOM, 3) == 0)
      skip = 3, mark = true;
    first = false;
    if (!WriteFully(out, buffer.get() + skip, static_cast<std::size_t>(n) - skip))
      throw TableError(shown_ + ": cannot copy it to " + TemporaryFolder() + ": " +
                       SystemReason(errno));
  }
  if (mark)
    std::fprintf(stderr, "vrg: %s: skipped the UTF-8 byte order mark at its start\n",
                 shown_.c_str());
}

void TableSource::Opened() {
  if (!temporary_.empty()) unlink(temporary_.c_str());
  if (!temporaryDir_.empty()) rmdir(temporaryDir_.c_str());
  Forget(slot_);
  Forget(dirSlot_);
  temporary_.clear();
  temporaryDir_.clear();
}

TableSource::~TableSource() {
  Opened();
}

}  // namespace vrgcli
