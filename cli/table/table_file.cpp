// table_file.cpp - final and temporary names, the temporary file created
// new and handed to the host, and putting a written file in its place.

#include "cli/table/table_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "cli/errors.h"
#include "cli/exit_cleanup.h"
#include "cli/system/system_calls.h"
#include "cli/table/failure_text.h"
#include "cli/table/table_source.h"
#include "frame/host_records.h"
#include "host/runtime_control.h"

namespace vrgcli {
namespace {

constexpr std::size_t NAME_LETTERS = 12;  // 62^12 names: none can be foreseen
constexpr int NAME_TRIES = 8;             // fresh names tried when one exists
constexpr unsigned PRIVATE_MODE = 0600;   // until the replaced file's mode is given
constexpr unsigned FRESH_MODE = 0666;     // a new name's, less the umask, as a create gives
// The longest name the driver's create request holds.
constexpr std::size_t NAME_ROOM = sizeof(OpenInfo{}.szFileName) - 1;

std::string Reason() {
  return SystemReason(errno);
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

// A failed fsync of a folder whose file system cannot sync folders says
// nothing about the rename.
bool FolderSyncUnsupported(int error) {
  return error == EINVAL || error == ENOTSUP || error == EROFS || error == EBADF;
}

}  // namespace

std::string TableFileName(const std::string &table) {
  const std::size_t slash = table.find_last_of('/');
  const std::string last = slash == std::string::npos ? table : table.substr(slash + 1);
  struct stat st {};
  if (last.find('.') != std::string::npos || lstat(table.c_str(), &st) == 0) return table;
  // The driver's default extension first; the project's own tables are
  // named in lower case, which a case-sensitive system tells apart.
  const std::string upper = table + ".VRG", lower = table + ".vrg";
  if (lstat(upper.c_str(), &st) != 0 && lstat(lower.c_str(), &st) == 0) return lower;
  return upper;
}

TableTarget::TableTarget(const std::string &table, bool tableName) {
  try {
    if (table == "-") {
      kind_ = Kind::STDOUT;
      shown_ = "standard output";
      CreateTemporary(TemporaryFolder(), PRIVATE_MODE);
    } else {
      shown_ = tableName ? TableFileName(table) : table;
      final_ = FollowLinks(shown_, shown_);
      struct stat st {};
      const bool exists = stat(final_.c_str(), &st) == 0;
      if (exists && S_ISDIR(st.st_mode))
        throw TableError(shown_ + ": cannot create: Is a directory");
      if (exists && !S_ISREG(st.st_mode)) {
        kind_ = Kind::DIRECT;
        path_ = final_;
        return;
      }
      CreateTemporary(FolderOf(final_), exists ? PRIVATE_MODE : FRESH_MODE);
    }
    if (!tableName) return;
    if (path_.size() > NAME_ROOM)
      throw TableError(shown_ + ": cannot create: the temporary name " + path_ +
                       " is longer than " + std::to_string(NAME_ROOM) +
                       " bytes, the most a table name may have");
    if (!brelom::AdoptForCreate(path_, fd_))
      throw TableError(shown_ + ": cannot hand the new file to the driver: " + Reason());
    adopted_ = true;
  } catch (...) {
    Discard();
    throw;
  }
}

TableTarget::~TableTarget() {
  Discard();
}

void TableTarget::Discard() {
  if (adopted_ && brelom::AdoptionWaiting()) brelom::AdoptForCreate(std::string(), -1);
  adopted_ = false;
  if (stream_) sys::FileClose(stream_);
  stream_ = nullptr;
  if (fd_ >= 0) sys::Close(fd_);
  fd_ = -1;
  if (kind_ != Kind::DIRECT && !path_.empty() && (!committed_ || kind_ == Kind::STDOUT))
    sys::Unlink(path_.c_str());
  Forget(slot_);
  slot_ = -1;
}

void TableTarget::CreateTemporary(const std::string &folder, unsigned mode) {
  const std::string prefix = folder == "." ? "" : folder == "/" ? "/" : folder + "/";
  int error = EEXIST;
  for (int i = 0; i < NAME_TRIES && error == EEXIST; ++i) {
    const std::string letters = sys::RandomName(NAME_LETTERS);
    if (letters.empty())
      throw TableError(shown_ + ": cannot draw a name for a temporary file: " + Reason());
    const std::string name = prefix + ".vrg-" + letters + ".partial";
    // New, exclusively, never through a link: whatever holds the name, or
    // a link there to anywhere, makes the open fail.  Registered before a
    // signal can end the process.
    const SignalsHeld held;
    fd_ = sys::Open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd_ >= 0) {
      path_ = name;
      slot_ = RemoveOnExit(path_);
      return;
    }
    error = errno;
  }
  throw TableError(shown_ + ": cannot create a temporary file in " + folder + ": " +
                   SystemReason(error));
}

std::FILE *TableTarget::Stream() {
  if (stream_) return stream_;
  if (kind_ == Kind::DIRECT) {
    fd_ = sys::Open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) throw TableError(shown_ + ": cannot open it for writing: " + Reason());
  }
#if defined(_WIN32)
  stream_ = _fdopen(fd_, "wb");
#else
  stream_ = fdopen(fd_, "wb");
#endif
  if (!stream_) throw TableError(shown_ + ": cannot write to it: " + Reason());
  fd_ = -1;  // the stream's now
  return stream_;
}

void TableTarget::CloseOwn() {
  int error = 0;
  if (stream_ && sys::FileClose(stream_) != 0) error = errno;
  stream_ = nullptr;
  if (fd_ >= 0 && sys::Close(fd_) != 0) error = errno;
  fd_ = -1;
  if (error != 0) throw TableError(shown_ + ": cannot write it: " + SystemReason(error));
}

void TableTarget::Commit() {
  if (stream_ && sys::FileFlush(stream_) != 0)
    throw TableError(shown_ + ": cannot write it: " + Reason());
  if (kind_ == Kind::REPLACE) Replace();
  if (kind_ == Kind::STDOUT) CopyOut();
  if (kind_ == Kind::DIRECT) CloseOwn();
  committed_ = true;
}

namespace {

// The folder's descriptor, open from before the rename until its sync.
struct FolderDescriptor {
  int fd = -1;
  ~FolderDescriptor() {
    if (fd >= 0) sys::Close(fd);  // on a failure already said
  }
};

}  // namespace

// The rename lasts once the folder is on the disk too, so the folder is
// opened before it (a folder that cannot be opened leaves TABLE as it
// was) and synced after it.  A failure of the sync or of the folder's
// close comes after the new file took its place: it is an error all the
// same, whose message says that the file was written.  A folder the user
// may not read, or whose file system syncs no folders, is passed over.
void TableTarget::Replace() {
  const int fd = stream_ ? fileno(stream_) : fd_;
  // The file replaced lends its mode, and its owner when we may give one.
  struct stat old {};
  if (stat(final_.c_str(), &old) == 0) {
    if (sys::Fchmod(fd, old.st_mode & 07777) != 0)
      throw TableError(shown_ + ": cannot give the new table the old one's mode: " + Reason());
    if (geteuid() == 0 && sys::Fchown(fd, old.st_uid, old.st_gid) != 0)
      throw TableError(shown_ + ": cannot give the new table the old one's owner: " + Reason());
  }
  if (sys::Fsync(fd) != 0)
    throw TableError(shown_ + ": cannot get the new table onto the disk: " + Reason());
  CloseOwn();
  FolderDescriptor folder;
  folder.fd = sys::Open(FolderOf(final_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder.fd < 0 && errno != EACCES && errno != EPERM)
    throw TableError(shown_ + ": cannot open its folder to sync the replacement: " + Reason());
  if (sys::Rename(path_.c_str(), final_.c_str()) != 0)
    throw TableError(shown_ + ": cannot replace it with the new table: " + Reason());
  committed_ = true;
  Forget(slot_);
  slot_ = -1;
  if (folder.fd < 0) return;
  if (sys::Fsync(folder.fd) != 0 && !FolderSyncUnsupported(errno))
    throw TableError(shown_ +
                     ": written, but its folder cannot be got onto the disk, so a power cut may "
                     "still bring the old file back: " +
                     Reason());
  const int own = folder.fd;
  folder.fd = -1;
  if (sys::Close(own) != 0)
    throw TableError(shown_ + ": written, but its folder cannot be closed: " + Reason());
}

void TableTarget::CopyOut() {
  if (lseek(fd_, 0, SEEK_SET) != 0)
    throw TableError("standard output: cannot read the new table: " + Reason());
  constexpr std::size_t BLOCK = 1 << 20;
  std::unique_ptr<char[]> buffer(new char[BLOCK]);
  for (;;) {
    const ssize_t n = sys::Read(fd_, buffer.get(), BLOCK);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw TableError("standard output: cannot read the new table: " + Reason());
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w =
          sys::Write(STDOUT_FILENO, buffer.get() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) throw TableError("standard output: cannot write the table: " + Reason());
      done += w;
    }
  }
  CloseOwn();
  committed_ = true;
  // Out whole: the temporary file goes now, so that a failure to remove it
  // is said (the destructor tries once more).
  if (sys::Unlink(path_.c_str()) != 0)
    throw TableError("standard output: written, but the temporary file " + path_ +
                     " cannot be removed: " + Reason());
  path_.clear();
  Forget(slot_);
  slot_ = -1;
}

}  // namespace vrgcli
