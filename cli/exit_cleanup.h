// exit_cleanup.h - temporary files that go on every exit that can run
// code.
//
// A temporary file (a table being written, a copy of standard input) is
// registered while it exists.  Normal returns and exceptions remove it
// through its owner's destructor; a signal that ends the process (an
// interrupt, a quit, a broken pipe, a crash) removes every registered file
// in the handler, which then ends the process by the same signal, so the
// exit status says what happened.  On Windows a console's Ctrl-C,
// Ctrl-Break or close does the same and ends the process as an interrupted
// program ends (status 0xC000013A).  Only SIGKILL (a killed task) and a
// power cut can leave one behind.
//
// SIGXFSZ is ignored from the start of the process, before main: a write
// past a file size limit then fails with the system's reason (EFBIG),
// which the tool reports, instead of ending the process without a word.
#pragma once

#if !defined(_WIN32)
#include <signal.h>
#endif

#include <string>

namespace vrgcli {

// Installs the handlers (once; later calls do nothing).  RemoveOnExit
// installs them too, so a program need call this only to have them from
// its first instruction on.
void InstallExitCleanup();

// Registers `path` for removal (rmdir when `folder`); answers its slot, or
// -1 when no slot is free (the file is then left to its owner alone).
int RemoveOnExit(const std::string &path, bool folder = false);

// The file at `slot` is gone or kept: the handler leaves it alone.
void Forget(int slot);

// In a worker process forked from the tool: the registered files are the
// parent's to remove, and a signal ends the worker by its default action.
void LeaveCleanupToParent();

// Holds off the signals the handler catches while it lives, so that a file
// created and then registered under it is never on the disk unregistered
// when a signal ends the process: a signal that comes meanwhile is
// delivered when it ends, and the handler then removes the file.  (On
// Windows the console's handler runs on a thread of its own, and nothing
// is held.)
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld &) = delete;
  SignalsHeld &operator=(const SignalsHeld &) = delete;

 private:
#if !defined(_WIN32)
  sigset_t before_;
#endif
};

}  // namespace vrgcli
