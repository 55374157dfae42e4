// posix_on_windows.h - the POSIX calls the tool's file handling makes,
// given their Windows meaning, for vrg.exe.
//
// The Windows build includes this header before the sources of the tool
// that handle files (see cli/CMakeLists.txt), so they keep their POSIX
// form.  What each call means here:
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
//     another process that holds it for a moment;
//   - mkstemps and mkdtemp make new names from random letters;
//   - the signals Windows lacks are numbers signal() refuses, and
//     sigaction is signal().
#pragma once
#if defined(_WIN32)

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
#include <random>

#define O_CLOEXEC (_O_BINARY | _O_NOINHERIT)
// There are no symbolic links to follow: every open is O_NOFOLLOW's.
#define O_NOFOLLOW 0

// Owners are not carried over (fchown below), but the calls keep their
// POSIX types.
typedef unsigned uid_t;
typedef unsigned gid_t;

namespace vrg_posix {

// open() with every sharing allowed, so that a file open here may still be
// renamed or removed, as POSIX allows; the flags are those of _open.
inline int Open(const char *path, int flags, int = 0) {
  const DWORD access = (flags & _O_RDWR)     ? GENERIC_READ | GENERIC_WRITE
                       : (flags & _O_WRONLY) ? GENERIC_WRITE
                                             : GENERIC_READ;
  const DWORD create =
      (flags & _O_CREAT) ? ((flags & _O_EXCL) ? CREATE_NEW : OPEN_ALWAYS) : OPEN_EXISTING;
  HANDLE h = CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, create, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    errno = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? ENOENT
            : e == ERROR_FILE_EXISTS                               ? EEXIST
                                                                   : EACCES;
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags & ~(_O_CREAT | _O_EXCL));
  if (fd < 0) CloseHandle(h);
  return fd;
}

}  // namespace vrg_posix

#define open vrg_posix::Open
#define O_DIRECTORY 0x40000000  // no such open flag: opening a folder fails

#define lstat stat
#define S_ISLNK(m) 0

inline int readlink(const char *, char *, std::size_t) {
  errno = EINVAL;
  return -1;
}

inline int symlink(const char *target, const char *link) {
  if (CopyFileA(target, link, TRUE)) return 0;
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

inline char *realpath(const char *path, char *resolved) {
  char *full = _fullpath(resolved, path, resolved ? _MAX_PATH : 0);
  if (full && _access(full, 0) != 0) {
    if (!resolved) std::free(full);
    errno = ENOENT;
    return nullptr;
  }
  return full;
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
// two writers the last rename wins, as on POSIX.
inline int Rename(const char *from, const char *to) {
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING)) return 0;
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
    if (_mkdir(name) == 0) return name;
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
