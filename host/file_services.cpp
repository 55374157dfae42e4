// file_services.cpp - the runtime's file services over the real file
// system, with fault injection.
//
// Handles are indexes into the runtime's own table of open files, offset so
// that the first is FIRST_HANDLE: a handle is never 0 (the driver takes 0
// as no file) and never -1 (the answer for a file that cannot be opened).
// Files are opened in binary mode and unbuffered, so every RtFileWrite goes
// to the system at once and a short write (a full disk, a file size limit)
// shows in its answer.  The size-limit signal is ignored for that reason:
// the write then answers short instead of killing the process.
//
// Memory files: while they are on, RtFileOpen opens in memory instead
// (memory_files.cpp); the other services serve a memory handle there.  Both
// kinds get the same fault injection, call records and checks here.
//
// Fault injection: the Nth call of a service since ResetFaults answers as
// runtime_control.h says; calls are counted whether or not a fault is
// armed.  Reads can also be shaped to fall short at any length.  The counts
// of every service (RtAlloc's included) are kept here.
//
// Adoption: a host that created a file itself hands over its descriptor
// (AdoptForCreate); the runtime keeps a duplicate, which the next create
// of exactly that name uses through fdopen instead of opening the name.
// The next open of anything else, and every close, closes an adoption
// still waiting, so none outlives the table it was made for.
//
// Ranges: a host that works a table in pieces presents a byte range of an
// open file as the whole file (PresentRange); the next open of exactly
// that name for reading reads the range through a stream whose reads are
// preads of a duplicate descriptor (fopencookie), so the other services
// serve it as any file.  Like an adoption, a presentation waiting goes at
// the next open of anything else and at every close.
//
// A watch (WatchReads) is handed the bytes of every read of a real file
// that delivered some, with the position they were read from.
//
// Each open, read, write and seek of a real file leaves the system's error
// number of its outcome for LastFileError: 0 when it succeeded or failed by
// injection (or on a memory file), else the reason the system gave.
//
// A write whose bytes hold a run of the fill that RtAlloc gives fresh
// memory is the sign of a driver writing bytes it never set: the write
// service reports it on stderr and aborts, so the test that caused it fails
// wherever it runs.  Bytes translated for the file are checked by
// RtTranslateOut before translation instead.
#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/wide_text.h"
#include "frame/host_services.h"
#include "host/runtime_control.h"
#include "host/runtime_state.h"

namespace {

constexpr VrgHandle FIRST_HANDLE = 5;
constexpr std::uint32_t READ_FAILED = 0xFFFFFFFFu;

using brelom::detail::g_serviceCalls;
using brelom::detail::SERVICE_COUNT;

// How an armed fault strikes; its call count and the call it is armed at
// are in g_serviceCalls.
struct Fault {
  bool fromThenOn = false;
  brelom::Answer how = brelom::Answer::FAIL;
};

// What a call of a service is to do.
enum class Strikes { NONE, FAIL, SHORT, OVER };

struct Files {
  std::vector<std::FILE *> open;  // by handle - FIRST_HANDLE; null when free
  std::vector<bool> created;      // by handle: opened for writing, never read
  std::set<std::string> names;    // resolved names handed out; kept alive
  Fault faults[SERVICE_COUNT];    // by brelom::Service
  std::function<std::uint32_t(std::uint64_t, std::uint32_t)> readLimit;
  int lastError = 0;            // errno of the last open, read, write or seek
  std::string adoptedName;      // the create AdoptForCreate waits for
  int adoptedFd = -1;           // its duplicate descriptor; -1 when none waits
  std::uint64_t bytesRead = 0;  // what RtFileRead has answered, every file
  std::string rangeName;        // the open PresentRange waits for
  int rangeFd = -1;             // its duplicate descriptor; -1 when none waits
  std::uint64_t rangeOffset = 0, rangeLength = 0;
  brelom::ReadWatch watch = nullptr;  // WatchReads
  void *watchContext = nullptr;
};

Files &TheFiles() {
  static Files *files = [] {
#if defined(SIGXFSZ)
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    return new Files;
  }();
  return *files;
}

// The adoption waiting, taken out of the table: its descriptor (-1 when
// none waits) and name.  The caller uses the descriptor or closes it.
int TakeAdoption(std::string &name) {
  Files &files = TheFiles();
  const int fd = files.adoptedFd;
  files.adoptedFd = -1;
  name.swap(files.adoptedName);
  files.adoptedName.clear();
  return fd;
}

void CloseDescriptor(int fd) {
  if (fd < 0) return;
#if defined(_WIN32)
  _close(fd);
#else
  close(fd);
#endif
}

// The presentation waiting, taken out of the table as TakeAdoption does.
int TakeRange(std::string &name, std::uint64_t &offset, std::uint64_t &length) {
  Files &files = TheFiles();
  const int fd = files.rangeFd;
  files.rangeFd = -1;
  name.swap(files.rangeName);
  files.rangeName.clear();
  offset = files.rangeOffset;
  length = files.rangeLength;
  return fd;
}

#if !defined(_WIN32)
// A byte range of a descriptor as a stream: reads are preads, the position
// is the range's own, and the stream's close closes the descriptor.
struct RangeFile {
  int fd;
  std::uint64_t offset, length, at;
};

ssize_t RangeRead(void *cookie, char *into, std::size_t size) {
  auto *r = static_cast<RangeFile *>(cookie);
  const std::uint64_t left = r->length - std::min(r->at, r->length);
  if (size > left) size = static_cast<std::size_t>(left);
  if (size == 0) return 0;
  ssize_t n;
  do {
    n = pread(r->fd, into, size, static_cast<off_t>(r->offset + r->at));
  } while (n < 0 && errno == EINTR);
  if (n > 0) r->at += static_cast<std::uint64_t>(n);
  return n;
}

int RangeSeek(void *cookie, off64_t *position, int whence) {
  auto *r = static_cast<RangeFile *>(cookie);
  const std::int64_t base = whence == SEEK_SET   ? 0
                            : whence == SEEK_CUR ? static_cast<std::int64_t>(r->at)
                                                 : static_cast<std::int64_t>(r->length);
  const std::int64_t to = base + *position;
  if (to < 0) {
    errno = EINVAL;
    return -1;
  }
  r->at = static_cast<std::uint64_t>(to);
  *position = to;
  return 0;
}

int RangeClose(void *cookie) {
  auto *r = static_cast<RangeFile *>(cookie);
  const int closed = close(r->fd);
  delete r;
  return closed;
}

// The stream of the range; null (errno set, the descriptor closed) when
// none can be made.
std::FILE *RangeStream(int fd, std::uint64_t offset, std::uint64_t length) {
  auto *r = new RangeFile{fd, offset, length, 0};
  cookie_io_functions_t io{};
  io.read = RangeRead;
  io.seek = RangeSeek;
  io.close = RangeClose;
  std::FILE *f = fopencookie(r, "rb", io);
  if (!f) {
    close(fd);
    delete r;
  }
  return f;
}
#endif

// A stream that writes through `fd`, unbuffered like every file here;
// null (errno set) when the C library cannot make one.
std::FILE *CreateStreamOf(int fd) {
#if defined(_WIN32)
  return _fdopen(fd, "wb");
#else
  return fdopen(fd, "wb");
#endif
}

// Whether `name` is a folder, and else the file opened in binary `mode`
// (null, errno set, when it cannot be).  On Windows the driver's name
// bytes are taken for UTF-8 when they are UTF-8 throughout (as the tool
// gives every name) and opened by the wide calls, so any name Windows
// allows opens; other bytes are a name in the ANSI code page and are
// opened by the ANSI calls, as a host that holds such names expects.
bool IsFolder(const std::string &name) {
#if defined(_WIN32)
  std::wstring wide;
  if (base::Utf8ToUtf16(name, wide)) {
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }
#endif
  std::error_code ec;
  return std::filesystem::is_directory(name, ec);
}

std::FILE *OpenNamed(const std::string &name, bool fCreate) {
#if defined(_WIN32)
  std::wstring wide;
  if (base::Utf8ToUtf16(name, wide)) return _wfopen(wide.c_str(), fCreate ? L"wb" : L"rb");
#endif
  return std::fopen(name.c_str(), fCreate ? "wb" : "rb");
}

// Hands the `count` bytes just read from `f` into `bytes` to the watch, with
// the position they came from; a stream that cannot tell its position is
// not watched.
void HandToWatch(const Files &files, VrgHandle h, std::FILE *f, const void *bytes,
                 std::uint32_t count) {
  const long end = std::ftell(f);
  if (end < static_cast<long>(count)) return;
  files.watch(files.watchContext, h, static_cast<std::uint64_t>(end) - count, bytes, count);
}

// Counts a call of `s` and answers what the call is to do.
Strikes StrikeHow(brelom::Service s) {
  if (!brelom::detail::Strike(s)) return Strikes::NONE;
  switch (TheFiles().faults[static_cast<int>(s)].how) {
    case brelom::Answer::SHORT:
      return s == brelom::Service::READ || s == brelom::Service::WRITE ? Strikes::SHORT
                                                                       : Strikes::FAIL;
    case brelom::Answer::OVER:
      return s == brelom::Service::READ ? Strikes::OVER : Strikes::FAIL;
    default:
      return Strikes::FAIL;
  }
}

std::FILE *FileOf(VrgHandle h) {
  Files &files = TheFiles();
  if (h < FIRST_HANDLE) return nullptr;
  const auto i = static_cast<std::size_t>(h - FIRST_HANDLE);
  return i < files.open.size() ? files.open[i] : nullptr;
}

// The name with the default extension appended when its last component
// has no '.'.  An extension given without its '.' gets one.
std::string Resolve(const char *pszName, const char *pszDefExt) {
  std::string name = pszName ? pszName : "";
  std::size_t start = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
#if defined(_WIN32)
    if (c == '/' || c == '\\' || c == ':') start = i + 1;
#else
    if (c == '/') start = i + 1;
#endif
  }
  if (pszDefExt && *pszDefExt && name.find('.', start) == std::string::npos) {
    if (*pszDefExt != '.') name += '.';
    name += pszDefExt;
  }
  return name;
}

// The span RtTranslateOut carried into the file's set last; its bytes were
// checked for fresh-memory fill before they were translated.
const void *g_pTranslated = nullptr;
std::uint32_t g_ulTranslated = 0;

}  // namespace

namespace brelom::detail {

ServiceCalls g_serviceCalls[SERVICE_COUNT] = {};

bool StruckWhenArmed(Service s) {
  const ServiceCalls &c = g_serviceCalls[static_cast<int>(s)];
  return c.calls == c.nth || (TheFiles().faults[static_cast<int>(s)].fromThenOn && c.calls > c.nth);
}

// Called on every write: memchr skips to each byte of the fill, so bytes
// that hold none cost no more than a search.
void CheckNoFreshFill(const char *pszService, const void *p, std::uint32_t ulCount) {
  const auto *b = static_cast<const unsigned char *>(p);
  const unsigned char *end = b + ulCount;
  for (const unsigned char *at = b; at < end;) {
    at = static_cast<const unsigned char *>(
        std::memchr(at, FRESH_BYTE, static_cast<std::size_t>(end - at)));
    if (!at) return;
    std::uint32_t run = 0;
    while (run < FRESH_RUN && at + run < end && at[run] == FRESH_BYTE) ++run;
    if (run == FRESH_RUN) {
      std::fprintf(stderr,
                   "brelom: %s: %u bytes of fresh-memory fill (0x%02X) at byte %u of %u on "
                   "their way to a file: the driver wrote bytes it never set\n",
                   pszService, run, FRESH_BYTE, static_cast<std::uint32_t>(at - b), ulCount);
      std::fflush(stderr);
      std::abort();
    }
    at += run;
  }
}

void NoteTranslatedOut(const void *p, std::uint32_t ulCount) {
  g_pTranslated = p;
  g_ulTranslated = ulCount;
}

}  // namespace brelom::detail

// Opens pszName (with the default extension when its last component has
// none): mode RT_CREATE creates or truncates it for writing, any other mode
// opens an existing file for reading; a create of the name an adoption
// waits for writes through the adopted descriptor instead.  Answers a
// handle above 0, or -1 (a folder is no file).
// On success the resolved name is stored through ppszResolved; the runtime
// keeps that text alive until it ends.  The 25-word area is not used.
extern "C" VRG_SERVICE VrgHandle VRG_CALL RtFileOpen(const char *pszName, const char *pszDefExt,
                                                     std::uint32_t ulMode, std::uint32_t *pArea25,
                                                     const char **ppszResolved) {
  (void)pArea25;
  Files &files = TheFiles();
  const std::string resolved = Resolve(pszName, pszDefExt);
  VrgHandle h = VRG_NO_FILE;
  files.lastError = 0;
  const bool fCreate = (ulMode & RT_CREATE) != 0;
  std::string adoptedName;
  int adopted = TakeAdoption(adoptedName);
  if (adopted >= 0 && !(fCreate && adoptedName == resolved)) {
    CloseDescriptor(adopted);  // made for another file: it goes unused
    adopted = -1;
  }
  std::string rangeName;
  std::uint64_t rangeOffset = 0, rangeLength = 0;
  int range = TakeRange(rangeName, rangeOffset, rangeLength);
  if (range >= 0 && !(!fCreate && rangeName == resolved)) {
    CloseDescriptor(range);
    range = -1;
  }
  std::FILE *f = nullptr;
  bool ranged = false;  // a range's stream
  if (StrikeHow(brelom::Service::OPEN) != Strikes::NONE) {
    CloseDescriptor(adopted);  // fails as injected
    CloseDescriptor(range);
#if !defined(_WIN32)
  } else if (range >= 0) {
    errno = 0;
    f = RangeStream(range, rangeOffset, rangeLength);
    if (!f) files.lastError = errno;
    ranged = f != nullptr;
#endif
  } else if (adopted >= 0) {
    errno = 0;
    f = CreateStreamOf(adopted);
    if (!f) files.lastError = errno, CloseDescriptor(adopted);
  } else if (brelom::detail::MemoryFilesOn()) {
    h = brelom::detail::MemoryOpen(resolved, fCreate);
  } else if (resolved.empty()) {
    files.lastError = ENOENT;
  } else if (IsFolder(resolved)) {
    files.lastError = EISDIR;
  } else if (errno = 0; !(f = OpenNamed(resolved, fCreate))) {
    files.lastError = errno;
  }
  if (f) {
    // A range is read through its own buffer: unbuffered, the C library
    // would read it a byte per call of the stream's read.
    if (ranged)
      std::setvbuf(f, nullptr, _IOFBF, 1 << 16);
    else
      std::setvbuf(f, nullptr, _IONBF, 0);
    std::size_t i = 0;
    while (i < files.open.size() && files.open[i]) ++i;
    if (i == files.open.size()) {
      files.open.push_back(nullptr);
      files.created.push_back(false);
    }
    files.open[i] = f;
    files.created[i] = fCreate;
    h = FIRST_HANDLE + static_cast<VrgHandle>(i);
  }
  if (h != VRG_NO_FILE && ppszResolved) *ppszResolved = files.names.insert(resolved).first->c_str();
  brelom::detail::RecordTransfer(brelom::TransferCall::OPEN, h, ulMode, h == VRG_NO_FILE ? 0 : 1);
  return h;
}

// Closes the file; an unknown handle is ignored.  A failing close still
// ends the handle (recorded with the result 1).
extern "C" VRG_SERVICE void VRG_CALL RtFileClose(VrgHandle h) {
  std::string adoptedName;
  CloseDescriptor(TakeAdoption(adoptedName));
  std::uint64_t rangeOffset, rangeLength;
  CloseDescriptor(TakeRange(adoptedName, rangeOffset, rangeLength));
  const bool fStruck = StrikeHow(brelom::Service::CLOSE) != Strikes::NONE;
  if (brelom::detail::IsMemoryHandle(h)) {
    brelom::detail::MemoryClose(h);
  } else if (std::FILE *f = FileOf(h)) {
    std::fclose(f);
    TheFiles().open[static_cast<std::size_t>(h - FIRST_HANDLE)] = nullptr;
  }
  brelom::detail::RecordTransfer(brelom::TransferCall::CLOSE, h, 0, fStruck ? 1 : 0);
}

// Reads up to ulCount bytes; answers the bytes read, 0 at the end of the
// file, 0xFFFFFFFF for an unknown handle or an injected fault (or one more
// than asked, for a fault that answers over).
extern "C" VRG_SERVICE std::uint32_t VRG_CALL RtFileRead(VrgHandle h, void *pBuf,
                                                         std::uint32_t ulCount) {
  Files &files = TheFiles();
  std::uint32_t result = READ_FAILED;
  files.lastError = 0;
  const Strikes strike = StrikeHow(brelom::Service::READ);
  std::uint32_t ulAsk = ulCount;
  if (strike == Strikes::SHORT) ulAsk = ulCount > 1 ? ulCount / 2 : ulCount;
  if (strike == Strikes::NONE && files.readLimit && ulCount > 0) {
    const std::uint32_t ulMost =
        files.readLimit(g_serviceCalls[static_cast<int>(brelom::Service::READ)].calls, ulCount);
    ulAsk = ulMost == 0 ? 1 : ulMost < ulCount ? ulMost : ulCount;
  }
  if (strike != Strikes::FAIL) {
    if (brelom::detail::IsMemoryHandle(h)) {
      result = brelom::detail::MemoryRead(h, pBuf, ulAsk);
    } else if (std::FILE *f = FileOf(h);
               f && !files.created[static_cast<std::size_t>(h - FIRST_HANDLE)]) {
      // A file created for writing fails a read on every platform (some C
      // libraries answer it as the end of the file).
      errno = 0;
      result = static_cast<std::uint32_t>(std::fread(pBuf, 1, ulAsk, f));
      if (result == 0 && std::ferror(f)) result = READ_FAILED, files.lastError = errno;
      std::clearerr(f);
      if (files.watch && result != READ_FAILED && result > 0)
        HandToWatch(files, h, f, pBuf, result);
    } else {
      files.lastError = EBADF;
    }
    if (result != READ_FAILED) files.bytesRead += result;
    if (strike == Strikes::OVER && result != READ_FAILED) result = ulCount + 1;
  }
  brelom::detail::RecordTransfer(brelom::TransferCall::READ, h, ulCount, result);
  return result;
}

// Writes ulCount bytes; answers the bytes that reached the file (short on a
// full disk or past a size limit, 0 for an unknown handle or an injected
// fault, which writes nothing).
extern "C" VRG_SERVICE std::uint32_t VRG_CALL RtFileWrite(VrgHandle h, const void *pBuf,
                                                          std::uint32_t ulCount) {
  // Bytes just translated were checked before translation (what they are
  // now may hold the fill's byte as the twin of another).
  if (pBuf != g_pTranslated || ulCount > g_ulTranslated)
    brelom::detail::CheckNoFreshFill("RtFileWrite", pBuf, ulCount);
  g_pTranslated = nullptr;
  std::uint32_t result = 0;
  int &lastError = TheFiles().lastError;
  lastError = 0;
  const Strikes strike = StrikeHow(brelom::Service::WRITE);
  const std::uint32_t ulGive = strike == Strikes::SHORT ? ulCount / 2 : ulCount;
  if (strike != Strikes::FAIL && ulGive != 0) {
    if (brelom::detail::IsMemoryHandle(h)) {
      result = brelom::detail::MemoryWrite(h, pBuf, ulGive);
    } else if (std::FILE *f = FileOf(h)) {
      errno = 0;
      result = static_cast<std::uint32_t>(std::fwrite(pBuf, 1, ulGive, f));
      if (result < ulGive) lastError = errno;
      std::clearerr(f);
    } else {
      lastError = EBADF;
    }
  }
  brelom::detail::RecordTransfer(brelom::TransferCall::WRITE, h, ulCount, result);
  return result;
}

// Moves the file position: origin 0 from the start, 1 from the current
// position, 2 from the end.  Answers the new position, or -1 (an unknown
// handle, a file that cannot seek, or an injected fault: nothing moves).
extern "C" VRG_SERVICE std::int32_t VRG_CALL RtFileSeek(VrgHandle h, std::int32_t lOffset,
                                                        std::uint32_t ulOrigin) {
  std::int32_t result = -1;
  int &lastError = TheFiles().lastError;
  lastError = 0;
  if (StrikeHow(brelom::Service::SEEK) == Strikes::NONE) {
    if (brelom::detail::IsMemoryHandle(h)) {
      result = brelom::detail::MemorySeek(h, lOffset, ulOrigin);
    } else if (std::FILE *f = FileOf(h)) {
      const int whence = ulOrigin == 1 ? SEEK_CUR : ulOrigin == 2 ? SEEK_END : SEEK_SET;
      errno = 0;
      if (std::fseek(f, lOffset, whence) == 0) result = static_cast<std::int32_t>(std::ftell(f));
      if (result < 0) lastError = errno;
    } else {
      lastError = EBADF;
    }
  }
  brelom::detail::RecordTransfer(brelom::TransferCall::SEEK, h, static_cast<std::uint32_t>(lOffset),
                                 static_cast<std::uint32_t>(result));
  return result;
}

namespace brelom {

void FailAt(Service s, std::uint64_t nth, bool fromThenOn, Answer how) {
  Fault &f = TheFiles().faults[static_cast<int>(s)];
  g_serviceCalls[static_cast<int>(s)].nth = nth;
  f.fromThenOn = fromThenOn;
  f.how = how;
}

std::uint64_t CallCount(Service s) {
  return g_serviceCalls[static_cast<int>(s)].calls;
}

int LastFileError() {
  return TheFiles().lastError;
}

void ResetFaults() {
  for (Fault &f : TheFiles().faults) f = Fault{};
  for (detail::ServiceCalls &c : g_serviceCalls) c = detail::ServiceCalls{};
  TheFiles().readLimit = nullptr;
}

void ShapeReads(std::function<std::uint32_t(std::uint64_t, std::uint32_t)> limit) {
  TheFiles().readLimit = std::move(limit);
}

std::uint64_t BytesRead() {
  return TheFiles().bytesRead;
}

bool AdoptForCreate(const std::string &name, int fd) {
  std::string before;
  CloseDescriptor(TakeAdoption(before));
  if (fd < 0) return true;
#if defined(_WIN32)
  const int kept = _dup(fd);
#else
  const int kept = fcntl(fd, F_DUPFD_CLOEXEC, 0);
#endif
  if (kept < 0) return false;
  Files &files = TheFiles();
  files.adoptedFd = kept;
  files.adoptedName = name;
  return true;
}

bool PresentRange(const std::string &name, int fd, std::uint64_t offset, std::uint64_t length) {
  std::string before;
  std::uint64_t o, l;
  CloseDescriptor(TakeRange(before, o, l));
  if (fd < 0) return true;
#if defined(_WIN32)
  (void)name, (void)offset, (void)length;
  errno = ENOSYS;
  return false;
#else
  const int kept = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (kept < 0) return false;
  Files &files = TheFiles();
  files.rangeFd = kept;
  files.rangeName = name;
  files.rangeOffset = offset;
  files.rangeLength = length;
  return true;
#endif
}

void WatchReads(ReadWatch watch, void *context) {
  TheFiles().watch = watch;
  TheFiles().watchContext = context;
}

bool AdoptionWaiting() {
  return TheFiles().adoptedFd >= 0;
}

std::size_t OpenFiles() {
  const std::vector<std::FILE *> &open = TheFiles().open;
  return open.size() - static_cast<std::size_t>(std::count(open.begin(), open.end(), nullptr)) +
         detail::MemoryOpenCount();
}

}  // namespace brelom
