// table_source.cpp - finding, copying, converting and linking the file a
// table is read from, and watching it for a change while it is read.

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
#include "cli/notes.h"
#include "cli/system/system_calls.h"
#include "cli/table/failure_text.h"
#include "cli/table/table_file.h"
#include "cli/text/utf16.h"

#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0  // no symbolic links to follow (Windows)
#endif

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

constexpr std::string_view UTF8_MARK = "\xEF\xBB\xBF";

// Reads up to n bytes, retrying interrupted and short reads; answers the
// bytes read, or -1 with errno set.
ssize_t ReadFully(int fd, void *buf, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = sys::Read(fd, static_cast<char *>(buf) + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

bool WriteFully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t w = sys::Write(fd, bytes.data(), bytes.size());
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return false;
    if (w == 0) {
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(w));
  }
  return true;
}

bool HasExtension(const std::string &name) {
  const std::size_t slash = name.find_last_of('/');
  return name.find('.', slash == std::string::npos ? 0 : slash + 1) != std::string::npos;
}

}  // namespace

TableSource::Descriptor::~Descriptor() {
  if (fd >= 0) sys::Close(fd);  // a failure on the way out: the error is said already
}

bool TableSource::Descriptor::Close() {
  const int own = fd;
  fd = -1;
  return own < 0 || sys::Close(own) == 0;
}

void TableSource::Temporary::Own(const std::string &path, bool folder) {
  path_ = path;
  folder_ = folder;
  slot_ = RemoveOnExit(path_, folder_);
}

void TableSource::Temporary::Take(Temporary &other, const std::string &shown) {
  Release(shown);
  path_.swap(other.path_);
  folder_ = other.folder_;
  slot_ = other.slot_;
  other.slot_ = -1;
}

bool TableSource::Temporary::Remove() {
  if (path_.empty()) return true;
  const int removed = folder_ ? sys::Rmdir(path_.c_str()) : sys::Unlink(path_.c_str());
  if (removed != 0) return false;  // still ours: tried again at the end
  Forget(slot_);
  slot_ = -1;
  path_.clear();
  return true;
}

void TableSource::Temporary::Release(const std::string &shown) {
  if (Remove()) return;
  throw TableError(shown + ": cannot remove the temporary " + (folder_ ? "folder " : "file ") +
                   path_ + ": " + SystemReason(errno));
}

TableSource::Temporary::~Temporary() {
  if (!Remove()) Forget(slot_);  // the last try: the error is said already
}

bool TableSource::StampOf(int fd, Stamp &stamp) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  stamp.size = static_cast<std::int64_t>(st.st_size);
  stamp.seconds = static_cast<std::int64_t>(st.st_mtime);
#ifdef _WIN32
  stamp.nanoseconds = 0;
#else
  stamp.nanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
#endif
  return true;
}

TableSource::TableSource(const std::string &table, bool keepMark) : keepMark_(keepMark) {
  if (table == "-") {
    shown_ = "standard input";
    // A closed standard input would give its number to the copy, which
    // would then read itself: it is refused before any file is made, as is
    // one open for writing only, which no read can use.
#ifdef _WIN32
    struct stat st {};
    const bool readable = fstat(STDIN_FILENO, &st) == 0;
#else
    const int flags = fcntl(STDIN_FILENO, F_GETFL);
    const bool readable = flags >= 0 && (flags & O_ACCMODE) != O_WRONLY;
    if (flags >= 0 && !readable) errno = EBADF;
#endif
    if (!readable) throw TableError(shown_ + ": cannot read it: " + SystemReason(errno));
    Spool(STDIN_FILENO, {}, false);
    return;
  }
  path_ = TableFileName(table);
  shown_ = path_;
  struct stat st {};
  if (stat(path_.c_str(), &st) != 0) {
    // A name without an extension tried both; the message names them.
    if (errno == ENOENT && path_ != table)
      throw TableError(table + ": cannot open " + table + ".VRG or " + table +
                       ".vrg: " + SystemReason(errno));
    return;  // the driver says why
  }
  if (S_ISDIR(st.st_mode)) return;  // the driver says why

  // The file exists: what keeps the tool from opening or reading it keeps
  // the driver from it too, and is said here, with the system's reason.
  Descriptor file(sys::Open(path_.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.fd < 0) throw TableError(shown_ + ": cannot open: " + SystemReason(errno));
  if (!S_ISREG(st.st_mode)) {
    Spool(file.fd, {}, false);
    CloseRead(file);
    return;
  }
  if (!StampOf(file.fd, stamp_))
    throw TableError(shown_ + ": cannot look at it: " + SystemReason(errno));
  char start[3] = {};
  const ssize_t n = ReadFully(file.fd, start, sizeof start);
  if (n < 0) throw TableError(shown_ + ": cannot read it: " + SystemReason(errno));
  const std::string_view head(start, static_cast<std::size_t>(n));
  std::swap(watched_.fd, file.fd);
  utf8Mark_ = head == UTF8_MARK;
  if ((head.size() >= 2 && Utf16MarkOf(head) != Utf16Order::NONE) || (utf8Mark_ && !keepMark_)) {
    Spool(watched_.fd, head, false);
    return;
  }
  if (HasExtension(path_)) return;

  // A link with an extension, so the driver opens the file as named.
  std::string dir = TemporaryFolder() + "/vrg-XXXXXX";
  {
    const SignalsHeld held;  // registered before a signal can end the process
    if (!mkdtemp(dir.data()))
      throw TableError(shown_ + ": cannot make a temporary folder in " + TemporaryFolder() + ": " +
                       SystemReason(errno));
    folder_.Own(dir, true);
  }
  std::unique_ptr<char, decltype(&std::free)> absolute(realpath(path_.c_str(), nullptr),
                                                       &std::free);
  const std::string link = dir + "/table.vrg";
  const SignalsHeld held;
  if (!absolute || symlink(absolute.get(), link.c_str()) != 0)
    throw TableError(shown_ + ": cannot link it for reading: " + SystemReason(errno));
  file_.Own(link);
  path_ = link;
  copyOrLink_ = true;
}

int TableSource::NewCopy(Temporary &copy) const {
  const std::string folder = TemporaryFolder();
  const auto failed = [&](int error) {
    return TableError(shown_ + ": cannot make a temporary copy in " + folder + ": " +
                      SystemReason(error));
  };
  // A name taken already is tried again with another random part; a name
  // the test forced stays taken, and so fails in the end.
  int error = EEXIST;
  for (int attempt = 0; attempt < 64 && error == EEXIST; ++attempt) {
    const std::string random = sys::RandomName(12);
    if (random.empty()) throw failed(errno);
    const std::string name = folder + "/vrg-input-" + random + ".vrg";
    const SignalsHeld held;  // registered before a signal can end the process
    const int fd =
        sys::Open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      copy.Own(name);
      return fd;
    }
    error = errno;
  }
  throw failed(error);
}

void TableSource::Spool(int in, std::string_view start, bool utf16) {
  Temporary copy;
  Descriptor out(NewCopy(copy));
  const auto writeFailed = [&] {
    return TableError(shown_ + ": cannot copy it to " + TemporaryFolder() + ": " +
                      SystemReason(errno));
  };

  constexpr std::size_t BLOCK = 1 << 20;
  std::unique_ptr<char[]> buffer(new char[BLOCK]);
  Utf16Decoder decoder;
  const auto notText = [&] {
    return TableError(shown_ + ": read as UTF-16, but the unit at byte offset " +
                      std::to_string(decoder.ErrorOffset()) + " is no UTF-16 text");
  };
  std::string converted;
  bool first = true, markSkipped = false;
  for (;;) {
    const ssize_t n = ReadFully(in, buffer.get(), BLOCK);
    if (n < 0) throw TableError(shown_ + ": cannot read it: " + SystemReason(errno));
    std::string_view bytes(buffer.get(), static_cast<std::size_t>(n));
    std::string head;
    if (first) {
      // The first bytes decide, with those read before.
      head.assign(start);
      head.append(bytes);
      bytes = head;
      if (!utf16 && bytes.size() >= 2 && Utf16MarkOf(bytes) != Utf16Order::NONE) utf16 = true;
      if (!utf16 && bytes.starts_with(UTF8_MARK)) {
        utf8Mark_ = true;
        if (!keepMark_) bytes.remove_prefix(UTF8_MARK.size()), markSkipped = true;
      }
      first = false;
    }
    if (bytes.empty() && n == 0) break;
    if (utf16) {
      converted.clear();
      if (!decoder.Feed(bytes, converted)) throw notText();
      bytes = converted;
    }
    if (!WriteFully(out.fd, bytes)) throw writeFailed();
    if (n == 0) break;
  }
  if (utf16 && !decoder.Finish()) throw notText();
  const int fd = out.fd;
  out.fd = -1;
  if (sys::Close(fd) != 0) throw writeFailed();
  if (watched_.fd >= 0) {
    CompareWatched();
    CloseRead(watched_);
  }

  file_.Take(copy, shown_);
  folder_.Release(shown_);  // a link's folder, when the copy replaces the link
  path_ = file_.Path();
  copyOrLink_ = true;
  if (utf16) {
    utf16_ = true;
    Note(shown_, "read as UTF-16, converted to UTF-8");
  }
  if (markSkipped) Note(shown_, "skipped the UTF-8 byte order mark at its start");
}

void TableSource::ConvertFromUtf16() {
  if (utf16_) return;
  if (utf8Mark_)
    throw TableError(shown_ + ": read as UTF-16, but it starts with the UTF-8 byte order mark");
  Descriptor in(sys::Open(path_.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.fd < 0) throw TableError(shown_ + ": cannot open it: " + SystemReason(errno));
  Spool(in.fd, {}, true);
  CloseRead(in);
}

void TableSource::CloseRead(Descriptor &file) const {
  if (!file.Close()) throw TableError(shown_ + ": cannot close it: " + SystemReason(errno));
}

ResolvedLayout TableSource::Resolve(const LayoutArguments &command) {
  // A layout that says the file is UTF-16 is known before any line of the
  // file is read, so the lines before the first record and the header's
  // names come from the UTF-8 text; a sniffed layout (auto) was made from
  // the text already.
  ResolvedLayout layout = ResolveLayoutUnread(command, path_, shown_);
  if (layout.utf16 && !utf16_) ConvertFromUtf16();
  ReadLeadingLines(layout, path_, shown_);
  if (utf16_ && layout.charset != Charset::UTF8)
    throw TableError(shown_ + ": UTF-16 text, read as UTF-8: --encoding " +
                     CharsetName(layout.charset) + " does not apply to it");
  return layout;
}

void TableSource::CompareWatched() const {
  Stamp now;
  if (!StampOf(watched_.fd, now))
    throw TableError(shown_ + ": cannot look at it again: " + SystemReason(errno));
  if (!(now == stamp_))
    throw TableError(shown_ +
                     ": changed while it was read (its size or modification time); the records "
                     "read may be incomplete or mixed: read it again");
}

int TableSource::OpenAgain() const {
#if defined(_WIN32)
  if (watched_.fd >= 0) return _dup(watched_.fd);
#else
  if (watched_.fd >= 0) return fcntl(watched_.fd, F_DUPFD_CLOEXEC, 0);
#endif
  return sys::Open(path_.c_str(), O_RDONLY | O_CLOEXEC);
}

void TableSource::RequireUnchanged() const {
  if (watched_.fd >= 0) CompareWatched();
}

void TableSource::Finish() {
  CloseRead(watched_);
  file_.Release(shown_);
  folder_.Release(shown_);
}

void TableSource::Opened() {
#ifdef _WIN32
  // Windows removes no file the host holds open: Finish, after the close,
  // tries again.
  file_.Remove();
  folder_.Remove();
#else
  file_.Release(shown_);
  folder_.Release(shown_);
#endif
}

TableSource::~TableSource() = default;

}  // namespace vrgcli
