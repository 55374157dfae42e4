// system_calls.h - every system call the tool itself makes on the user's
// files, standard input and output, and its own temporary files, in one
// place: reads and writes, opens and closes, fsync, rename, fchmod/fchown,
// the random part of a temporary name, and locks.
//
// Each wrapper does what the system call does (interrupted calls are not
// retried here: callers loop as they would around the call itself).  A
// test program may set a fault plan, after which the chosen call fails at
// its chosen index (counted from 1 over every call of that kind in the
// process), once or from then on, with errno set as the system would set
// it.  The shipped tool never sets a plan: the check is one load and
// compare per call.  The driver's own file calls go through the host's
// file services, which have a fault switch of their own; they are not
// counted here.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace vrgcli::sys {

enum class Call : int {
  READ,    // read(2) of standard input, a FIFO, a file or a copy
  WRITE,   // write(2) of standard output, a copy, a table copied out
  FWRITE,  // fwrite/fflush on a FILE* (standard output, -o)
  OPEN,    // open(2), including a temporary file created new
  CLOSE,   // close(2) and fclose
  FSYNC,   // fsync(2) of a file or a folder
  RENAME,  // rename(2) putting a finished file in its place
  FCHMOD,  // fchmod(2)
  FCHOWN,  // fchown(2)
  UNLINK,  // unlink(2) and rmdir(2)
  NAME,    // the random part of a temporary name
  LOCK,    // a lock on a file
  COUNT
};

// The name of a call as a fault plan gives it: "read", "write", ...
const char *CallName(Call call);
// The call named `name`; COUNT when there is none.
Call CallNamed(const std::string &name);

struct FaultPlan {
  Call call = Call::COUNT;  // COUNT: no fault
  std::uint64_t index = 0;  // the call that fails, counted from 1
  bool always = false;      // and every one of its kind after it
  int error = 0;            // errno of the failure (EIO when 0)
};
void SetFaultPlan(const FaultPlan &plan);
// How many calls of each kind were made so far.
std::uint64_t Calls(Call call);

ssize_t Read(int fd, void *buffer, std::size_t size);
#if !defined(_WIN32)
// pread(2): `size` bytes from `offset`, the descriptor's position unmoved
// (a call of kind READ).
ssize_t Pread(int fd, void *buffer, std::size_t size, std::uint64_t offset);
// Whether `fd` has bytes to read (or its end) within `milliseconds`: poll(2),
// never a fault of a plan (the read that follows is the call that fails).
bool Readable(int fd, int milliseconds);
#endif
ssize_t Write(int fd, const void *buffer, std::size_t size);
std::size_t FileWrite(const void *buffer, std::size_t size, std::FILE *file);
int FileFlush(std::FILE *file);
int FileClose(std::FILE *file);
int Open(const char *path, int flags, unsigned mode = 0);
int Close(int fd);
int Fsync(int fd);
int Rename(const char *from, const char *to);
int Fchmod(int fd, unsigned mode);
int Fchown(int fd, unsigned owner, unsigned group);
int Unlink(const char *path);
int Rmdir(const char *path);
// `length` random letters and digits for a temporary name (unpredictable:
// drawn from the system's random source).  Answers "" when it fails.  A
// test may force the names (ForceNames), so that it can plant a file or a
// link at the name a run will try.
std::string RandomName(std::size_t length);
void ForceNames(const std::string &name);  // "" returns to random names

}  // namespace vrgcli::sys
