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
// Fault injection: the Nth call of a service since ResetFaults fails as
// runtime_control.h says; calls are counted whether or not a fault is armed.
// The counts of every service (RtAlloc's included) are kept here.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "frame/host_services.h"
#include "host/runtime_control.h"
#include "host/runtime_state.h"

namespace {

constexpr VrgHandle FIRST_HANDLE = 5;
constexpr std::uint32_t READ_FAILED = 0xFFFFFFFFu;

struct Fault {
  std::uint64_t calls = 0;  // calls since ResetFaults
  std::uint64_t nth = 0;    // 0: disarmed
  bool fromThenOn = false;
};

struct Files {
  std::vector<std::FILE *> open;  // by handle - FIRST_HANDLE; null when free
  std::set<std::string> names;    // resolved names handed out; kept alive
  Fault faults[static_cast<int>(brelom::Service::ALLOC) + 1];  // by brelom::Service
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

using brelom::detail::Strike;

}  // namespace

namespace brelom::detail {

bool Strike(Service s) {
  Fault &f = TheFiles().faults[static_cast<int>(s)];
  ++f.calls;
  if (f.nth == 0) return false;
  return f.calls == f.nth || (f.fromThenOn && f.calls > f.nth);
}

}  // namespace brelom::detail

// Opens pszName (with the default extension when its last component has
// none): mode RT_CREATE creates or truncates it for writing, any other mode
// opens an existing file for reading.  Answers a handle above 0, or -1 (a
// folder is no file).
// On success the resolved name is stored through ppszResolved; the runtime
// keeps that text alive until it ends.  The 25-word area is not used.
extern "C" VRG_SERVICE VrgHandle VRG_CALL RtFileOpen(const char *pszName, const char *pszDefExt,
                                                     std::uint32_t ulMode, std::uint32_t *pArea25,
                                                     const char **ppszResolved) {
  (void)pArea25;
  Files &files = TheFiles();
  const std::string resolved = Resolve(pszName, pszDefExt);
  VrgHandle h = VRG_NO_FILE;
  std::error_code ec;
  const bool isFolder = std::filesystem::is_directory(resolved, ec);
  if (!Strike(brelom::Service::OPEN) && !resolved.empty() && !isFolder) {
    std::FILE *f = std::fopen(resolved.c_str(), (ulMode & RT_CREATE) ? "wb" : "rb");
    if (f) {
      std::setvbuf(f, nullptr, _IONBF, 0);
      std::size_t i = 0;
      while (i < files.open.size() && files.open[i]) ++i;
      if (i == files.open.size()) files.open.push_back(nullptr);
      files.open[i] = f;
      h = FIRST_HANDLE + static_cast<VrgHandle>(i);
      if (ppszResolved) *ppszResolved = files.names.insert(resolved).first->c_str();
    }
  }
  brelom::detail::RecordTransfer(brelom::TransferCall::OPEN, h, ulMode, h == VRG_NO_FILE ? 0 : 1);
  return h;
}

// Closes the file; an unknown handle is ignored.
extern "C" VRG_SERVICE void VRG_CALL RtFileClose(VrgHandle h) {
  if (std::FILE *f = FileOf(h)) {
    std::fclose(f);
    TheFiles().open[static_cast<std::size_t>(h - FIRST_HANDLE)] = nullptr;
  }
  brelom::detail::RecordTransfer(brelom::TransferCall::CLOSE, h, 0, 0);
}

// Reads up to ulCount bytes; answers the bytes read, 0 at the end of the
// file, 0xFFFFFFFF for an unknown handle or an injected fault.
extern "C" VRG_SERVICE std::uint32_t VRG_CALL RtFileRead(VrgHandle h, void *pBuf,
                                                         std::uint32_t ulCount) {
  std::uint32_t result = READ_FAILED;
  if (!Strike(brelom::Service::READ)) {
    if (std::FILE *f = FileOf(h)) {
      result = static_cast<std::uint32_t>(std::fread(pBuf, 1, ulCount, f));
      if (result == 0 && std::ferror(f)) result = READ_FAILED;
      std::clearerr(f);
    }
  }
  brelom::detail::RecordTransfer(brelom::TransferCall::READ, h, ulCount, result);
  return result;
}

// Writes ulCount bytes; answers the bytes that reached the file (short on a
// full disk or past a size limit, 0 for an unknown handle or an injected
// fault, which writes nothing).
extern "C" VRG_SERVICE std::uint32_t VRG_CALL RtFileWrite(VrgHandle h, const void *pBuf,
                                                          std::uint32_t ulCount) {
  std::uint32_t result = 0;
  if (!Strike(brelom::Service::WRITE)) {
    if (std::FILE *f = FileOf(h)) {
      result = static_cast<std::uint32_t>(std::fwrite(pBuf, 1, ulCount, f));
      std::clearerr(f);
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
  std::FILE *f = Strike(brelom::Service::SEEK) ? nullptr : FileOf(h);
  const int whence = ulOrigin == 1 ? SEEK_CUR : ulOrigin == 2 ? SEEK_END : SEEK_SET;
  if (f && std::fseek(f, lOffset, whence) == 0) result = static_cast<std::int32_t>(std::ftell(f));
  brelom::detail::RecordTransfer(brelom::TransferCall::SEEK, h, static_cast<std::uint32_t>(lOffset),
                                 static_cast<std::uint32_t>(result));
  return result;
}

namespace brelom {

void FailAt(Service s, std::uint64_t nth, bool fromThenOn) {
  Fault &f = TheFiles().faults[static_cast<int>(s)];
  f.nth = nth;
  f.fromThenOn = fromThenOn;
}

std::uint64_t CallCount(Service s) {
  return TheFiles().faults[static_cast<int>(s)].calls;
}

void ResetFaults() {
  for (Fault &f : TheFiles().faults) f = Fault{};
}

std::size_t OpenFiles() {
  const Files &files = TheFiles();
  return static_cast<std::size_t>(
      std::count_if(files.open.begin(), files.open.end(), [](std::FILE *f) { return f; }));
}

}  // namespace brelom
