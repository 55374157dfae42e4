// table_file.cpp - final and temporary table names, and putting a written
// table in its place.

#include "cli/table/table_file.h"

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
#include "cli/table/table_source.h"

namespace vrgcli {
namespace {

std::string Reason() {
  return std::strerror(errno);
}

std::string FolderOf(const std::string &path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file `path` leads to through any symbolic links (it need not exist).
std::string FollowLinks(const std::string &table, std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(4096, '\0');
    const ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n < 0) throw TableError(table + ": cannot follow the link: " + Reason());
    target.resize(static_cast<std::size_t>(n));
    path = target.starts_with('/') ? target : FolderOf(path) + "/" + target;
  }
  throw TableError(table + ": cannot follow the link: too many levels of links");
}

struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

std::string TableFileName(const std::string &table) {
  const std::size_t slash = table.find_last_of('/');
  const std::string last = slash == std::string::npos ? table : table.substr(slash + 1);
  struct stat st {};
  if (last.find('.') != std::string::npos || lstat(table.c_str(), &st) == 0) return table;
  return table + ".VRG";
}

TableTarget::TableTarget(const std::string &table, bool tableName) {
  if (table == "-") {
    kind_ = Kind::STDOUT;
    shown_ = "standard output";
    std::string name = TemporaryFolder() + "/vrg-output-XXXXXX.vrg";
    const int fd = mkstemps(name.data(), 4);
    if (fd < 0) throw TableError("standard output: cannot make a temporary file: " + Reason());
    close(fd);
    path_ = name;
    slot_ = RemoveOnExit(path_);
    return;
  }
  shown_ = tableName ? TableFileName(table) : table;
  final_ = FollowLinks(shown_, shown_);
  struct stat st {};
  if (stat(final_.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) throw TableError(shown_ + ": cannot create: Is a directory");
    if (!S_ISREG(st.st_mode)) {
      kind_ = Kind::DIRECT;
      path_ = final_;
      return;
    }
  }
  path_ = final_ + "." + std::to_string(static_cast<long>(getpid())) + ".partial";
  slot_ = RemoveOnExit(path_);
}

TableTarget::~TableTarget() {
  if (kind_ != Kind::DIRECT && (!committed_ || kind_ == Kind::STDOUT)) unlink(path_.c_str());
  Forget(slot_);
}

void TableTarget::Commit() {
  if (kind_ == Kind::REPLACE) Replace();
  if (kind_ == Kind::STDOUT) CopyOut();
  committed_ = true;
}

void TableTarget::Replace() {
  Descriptor file{open(path_.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) throw TableError(shown_ + ": cannot reopen the new table: " + Reason());
  // The file replaced lends its mode, and its owner when we may give one.
  struct stat old {};
  if (stat(final_.c_str(), &old) == 0) {
    if (fchmod(file.fd, old.st_mode & 07777) != 0)
      throw TableError(shown_ + ": cannot give the new table the old one's mode: " + Reason());
    if (geteuid() == 0 && fchown(file.fd, old.st_uid, old.st_gid) != 0)
      throw TableError(shown_ + ": cannot give the new table the old one's owner: " + Reason());
  }
  if (fsync(file.fd) != 0)
    throw TableError(shown_ + ": cannot get the new table onto the disk: " + Reason());
  if (std::rename(path_.c_str(), final_.c_str()) != 0)
    throw TableError(shown_ + ": cannot replace it with the new table: " + Reason());
  Forget(slot_);
  // The rename itself lasts once the folder is on the disk too.
  Descriptor folder{open(FolderOf(final_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (folder.fd >= 0) fsync(folder.fd);
}

void TableTarget::CopyOut() {
  Descriptor file{open(path_.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) throw TableError("standard output: cannot reopen the new table: " + Reason());
  constexpr std::size_t BLOCK = 1 << 20;
  std::unique_ptr<char[]> buffer(new char[BLOCK]);
  for (;;) {
    const ssize_t n = read(file.fd, buffer.get(), BLOCK);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw TableError("standard output: cannot read the new table: " + Reason());
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w =
          write(STDOUT_FILENO, buffer.get() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) throw TableError("standard output: cannot write the table: " + Reason());
      done += w;
    }
  }
}

}  // namespace vrgcli
