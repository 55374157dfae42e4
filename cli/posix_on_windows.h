// posix_on_windows.h - the POSIX calls the tool's file handling makes,
// given their Windows meaning, for vrg.exe.
//
// The Windows build includes this header before the sources of the tool
// that handle files (see cli/CMakeLists.txt), so they keep their POSIX
// form.  What each call means here:
//   - a name is UTF-8, as the tool holds every name (main.cpp takes the
//     command line as UTF-16): each call that takes a name takes it to
//     UTF-16 (Wide) and calls the wide API, so any name Windows allows
//     can be opened; bytes that are not UTF-8 name no file (EINVAL, as
//     Windows answers a name it cannot hold);
//   - files are opened in binary mode (O_CLOEXEC, which every open of the
//     tool carries, stands for _O_BINARY | _O_NOINHERIT), and with every
//     sharing allowed, so an open file may be renamed or removed;
//   - there are no symbolic links: lstat is stat, S_ISLNK never holds,
//     readlink fails, and symlink makes a copy (the tool only reads
//     through its links);
//   - a file's mode and owner are not carried over (fchmod, fchown and
//     geteuid answer as for a user who owns nothing special);
//   - fsync is _commit, and nothing for a file open for reading only; a
//     folder cannot be opened (O_DIRECTORY fails);
//   - rename replaces an existing file, as POSIX rename does, waiting out
//     another process that holds it for a moment; the file replaced keeps
//     its attributes (hidden, archive, ...), and a read-only one is not
//     replaced at all (EACCES), as Windows refuses to change it;
//   - mkstemps and mkdtemp make new names from random letters;
//   - the signals Windows lacks are numbers signal() refuses, and
//     sigaction is signal().
#pragma once
#if defined(_WIN32)

// The standard headers whose members share a name with a call below come
// first, so that the macros below never reach them.

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <string_view>

#include "base/wide_text.h"

#define O_CLOEXEC (_O_BINARY | _O_NOINHERIT)
// There are no symbolic links to follow: every open is O_NOFOLLOW's.
#define O_NOFOLLOW 0

// Owners are not carried over (fchown below), but the calls keep their
// POSIX types.
typedef unsigned uid_t;
typedef unsigned gid_t;

namespace vrg_posix {

// The UTF-16 units of the UTF-8 name `name`, which the wide calls take;
// false (errno EINVAL) when the bytes are not UTF-8: no file has them for
// a name.
inline bool Wide(const char *name, std::wstring &units) {
  units.clear();
  if (base::Utf8ToUtf16(std::string_view(name), units)) return true;
  errno = EINVAL;
  return false;
}

// open() with every sharing allowed, so that a file open here may still be
// renamed or removed, as POSIX allows; the flags are those of _open.
inline int Open(const char *path, int flags, int = 0) {
  std::wstring name;
  if (!Wide(path, name)) return -1;
  const DWORD access = (flags & _O_RDWR)     ? GENERIC_READ | GENERIC_WRITE
                       : (flags & _O_WRONLY) ? GENERIC_WRITE
                                             : GENERIC_READ;
  const DWORD create =
      (flags & _O_CREAT) ? ((flags & _O_EXCL) ? CREATE_NEW : OPEN_ALWAYS) : OPEN_EXISTING;
  HANDLE h =
      CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, create, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    errno = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? ENOENT
            : e == ERROR_FILE_EXISTS                               ? EEXIST
            : e == ERROR_INVALID_NAME                              ? EINVAL
                                                                   : EACCES;
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags & ~(_O_CREAT | _O_EXCL));
  if (fd < 0) CloseHandle(h);
  return fd;
}

// stat() of a name; there are no links, so lstat() is the same call.
inline int Stat(const char *path, struct stat *st) {
  std::wstring name;
  if (!Wide(path, name)) return -1;
  return ::wstat(name.c_str(), st);
}

inline int Unlink(const char *path) {
  std::wstring name;
  return Wide(path, name) ? ::_wunlink(name.c_str()) : -1;
}

inline int Rmdir(const char *path) {
  std::wstring name;
  return Wide(path, name) ? ::_wrmdir(name.c_str()) : -1;
}

// fopen() of a name, in the modes the tool uses ("rb", "wb", ...).
inline std::FILE *Fopen(const char *path, const char *mode) {
  std::wstring name;
  if (!Wide(path, name)) return nullptr;
  const std::wstring wideMode(mode, mode + std::strlen(mode));  // ASCII letters
  return ::_wfopen(name.c_str(), wideMode.c_str());
}

}  // namespace vrg_posix

#define open vrg_posix::Open
#define O_DIRECTORY 0x40000000  // no such open flag: opening a folder fails

// Function-like, so that `struct stat` stays the structure.
#define stat(path, st) vrg_posix::Stat(path, st)
#define lstat(path, st) vrg_posix::Stat(path, st)
#define S_ISLNK(m) 0
#define unlink(path) vrg_posix::Unlink(path)
#define rmdir(path) vrg_posix::Rmdir(path)

// fopen that takes a UTF-8 name, for std::fopen and ::fopen alike.
namespace std {
using ::vrg_posix::Fopen;
}
#define fopen Fopen
using vrg_posix::Fopen;

inline int readlink(const char *, char *, std::size_t) {
  errno = EINVAL;
  return -1;
}

inline int symlink(const char *target, const char *link) {
  std::wstring from, to;
  if (!vrg_posix::Wide(target, from) || !vrg_posix::Wide(link, to)) return -1;
  if (CopyFileW(from.c_str(), to.c_str(), TRUE)) return 0;
  errno = EACCES;
  return -1;
}

inline int fchmod(int, unsigned) {
  return 0;
}
inline int fchown(int, unsigned, unsigned) {
  return 0;
}
inline unsigned geteuid() {
  return 1;
}
// Windows flushes only through a handle open for writing; the tool syncs
// files it reopened for reading, which Windows has no call for.
inline int fsync(int fd) {
  if (_commit(fd) == 0 || errno == EBADF || errno == EACCES) return 0;
  return -1;
}

// The full name, in UTF-8, of an existing file; in `resolved` (which
// holds _MAX_PATH bytes) when given, else in memory the caller frees.
inline char *realpath(const char *path, char *resolved) {
  std::wstring name;
  if (!vrg_posix::Wide(path, name)) return nullptr;
  wchar_t *full = _wfullpath(nullptr, name.c_str(), 0);
  if (!full) return nullptr;
  std::string utf8;
  const bool exists = _waccess(full, 0) == 0;
  const bool text = base::Utf16ToUtf8(std::wstring_view(full), utf8);
  std::free(full);
  if (!exists || !text) {
    errno = ENOENT;
    return nullptr;
  }
  if (resolved && utf8.size() >= _MAX_PATH) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  char *out = resolved ? resolved : static_cast<char *>(std::malloc(utf8.size() + 1));
  if (!out) {
    errno = ENOMEM;
    return nullptr;
  }
  std::memcpy(out, utf8.c_str(), utf8.size() + 1);
  return out;
}

namespace vrg_posix {

// Replaces the run of X before the last `suffix` bytes of `name` with
// random letters; false when there is no such run.
inline bool FillName(char *name, int suffix) {
  static std::mt19937 random(std::random_device{}() ^ static_cast<unsigned>(_getpid()));
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  const std::size_t len = std::strlen(name);
  if (len < 6 + static_cast<std::size_t>(suffix)) return false;
  char *x = name + len - suffix - 6;
  for (int i = 0; i < 6; ++i) {
    if (x[i] != 'X') return false;
  }
  for (int i = 0; i < 6; ++i) x[i] = letters[random() % (sizeof letters - 1)];
  return true;
}

// Replacing a file fails for a moment while another process has it open
// without FILE_SHARE_DELETE or replaces it too (a second writer's stat or
// rename): such a failure is tried again for about a second, so that of
// two writers the last rename wins, as on POSIX.  A read-only `to` is
// refused at once (EACCES) and stays as it is, as Windows keeps such a
// file from every change.  Otherwise `from` is moved into place and given
// the attributes `to` had (hidden, archive, ...), as a replaced file keeps
// them.  (ReplaceFileW would keep them itself, but where two writers
// replace one file at once some of its versions leave a backup of their
// own behind.)
inline int Rename(const char *from, const char *to) {
  std::wstring source, target;
  if (!Wide(from, source) || !Wide(to, target)) return -1;
  for (int attempt = 1;; ++attempt) {
    const DWORD kept = GetFileAttributesW(target.c_str());
    if (kept != INVALID_FILE_ATTRIBUTES && (kept & FILE_ATTRIBUTE_READONLY)) {
      errno = EACCES;
      return -1;
    }
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      if (kept != INVALID_FILE_ATTRIBUTES && GetFileAttributesW(target.c_str()) != kept)
        SetFileAttributesW(target.c_str(), kept);
      return 0;
    }
    const DWORD e = GetLastError();
    const bool passing =
        e == ERROR_ACCESS_DENIED || e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION;
    if (!passing || attempt == 20) {
      errno = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
      return -1;
    }
    Sleep(static_cast<DWORD>(attempt * 5));
  }
}

}  // namespace vrg_posix

inline int mkstemps(char *name, int suffix) {
  std::string pattern(name);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::strcpy(name, pattern.c_str());
    if (!vrg_posix::FillName(name, suffix)) {
      errno = EINVAL;
      return -1;
    }
    const int fd = vrg_posix::Open(name, _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

inline char *mkdtemp(char *name) {
  std::string pattern(name);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::strcpy(name, pattern.c_str());
    if (!vrg_posix::FillName(name, 0)) {
      errno = EINVAL;
      return nullptr;
    }
    std::wstring folder;
    if (!vrg_posix::Wide(name, folder)) return nullptr;
    if (_wmkdir(folder.c_str()) == 0) return name;
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

// rename that replaces, for std::rename and ::rename alike.
namespace std {
using ::vrg_posix::Rename;
}
#define rename Rename
using vrg_posix::Rename;

// Signals Windows has not: numbers its signal() refuses.
#define SIGHUP 101
#define SIGQUIT 103
#define SIGTRAP 105
#define SIGBUS 107
#define SIGUSR1 110
#define SIGUSR2 112
#define SIGPIPE 113
#define SIGALRM 114
#define SIGXCPU 124
#define SIGSYS 131
#define SIGPROF 127
#define SIGVTALRM 126

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"  // the function and the struct share the name
struct sigaction {
  void (*sa_handler)(int);
  unsigned long sa_mask;
  int sa_flags;
};
inline int sigemptyset(unsigned long *set) {
  *set = 0;
  return 0;
}
inline int sigaddset(unsigned long *, int) {
  return 0;
}
// Installs act's handler (when given) and reports the one before.
inline int sigaction(int sig, const struct sigaction *act, struct sigaction *old) {
  void (*before)(int) = std::signal(sig, act ? act->sa_handler : SIG_DFL);
  if (before == SIG_ERR) return -1;
  if (!act) std::signal(sig, before);  // only asked
  if (old) {
    *old = {};
    old->sa_handler = before;
  }
  return 0;
}
#pragma GCC diagnostic pop

#endif  // _WIN32
