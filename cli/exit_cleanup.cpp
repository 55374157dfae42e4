// exit_cleanup.cpp - the handlers that remove temporary files when a signal
// (or, on Windows, the console) ends the process.

#include "cli/exit_cleanup.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

#include "cli/system/system_calls.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace vrgcli {
namespace {

constexpr int SLOTS = 4;
constexpr std::size_t PATH_ROOM = 4096;

// A slot is written only while disarmed; the handler (on Windows another
// thread) reads it only while armed.
struct Slot {
  std::atomic<int> armed{0};
  bool folder = false;
  char path[PATH_ROOM];
};
Slot g_slots[SLOTS];
static_assert(std::atomic<int>::is_always_lock_free, "safe in a signal handler");

// Every signal whose default action ends the process and that can be
// caught.  On Windows the console's interrupt is handled by OnConsoleBreak
// instead, ahead of the C library's own console handler.
constexpr int SIGNALS[] = {SIGHUP,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,
                           SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,   SIGALRM,
                           SIGTERM, SIGXCPU, SIGSYS,  SIGPROF, SIGVTALRM,
#if !defined(_WIN32)
                           SIGINT
#endif
};

void RemoveArmed() {
  for (Slot &s : g_slots) {
    if (s.armed.exchange(0) == 0) continue;
    if (s.folder) {
      sys::Rmdir(s.path);
    } else {
      sys::Unlink(s.path);
    }
  }
}

extern "C" void RemoveAndEnd(int signal) {
  RemoveArmed();
  // End by the same signal, with its default action.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

#if defined(_WIN32)
// What an interrupted console program ends with (STATUS_CONTROL_C_EXIT).
constexpr UINT INTERRUPTED = 0xC000013Au;

// Runs on a thread of its own while the main thread goes on: the files go,
// then the process ends at once, with no exit code of the C library run
// (whose locks the main thread may hold).  The files are open with
// FILE_SHARE_DELETE, so their names go now and their data when the
// process's handles close.
BOOL WINAPI OnConsoleBreak(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  RemoveArmed();
  TerminateProcess(GetCurrentProcess(), INTERRUPTED);
  return TRUE;
}
#endif

// Before main: a size limit makes a write fail instead of ending the
// process (the size limit's signal ends it by default).
[[maybe_unused]] const bool g_sizeLimitIgnored = [] {
#if defined(SIGXFSZ)
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  return true;
}();

}  // namespace

void InstallExitCleanup() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int s : SIGNALS) {
    struct sigaction action {};
    action.sa_handler = RemoveAndEnd;
    sigemptyset(&action.sa_mask);
    for (int other : SIGNALS) sigaddset(&action.sa_mask, other);
    // A signal the process was started ignoring (nohup) stays ignored.
    struct sigaction old {};
    sigaction(s, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
#if defined(_WIN32)
  SetConsoleCtrlHandler(OnConsoleBreak, TRUE);
#endif
}

int RemoveOnExit(const std::string &path, bool folder) {
  if (path.size() >= PATH_ROOM) return -1;
  InstallExitCleanup();
  for (int i = 0; i < SLOTS; ++i) {
    Slot &s = g_slots[i];
    if (s.armed.load()) continue;
    std::memcpy(s.path, path.c_str(), path.size() + 1);
    s.folder = folder;
    s.armed.store(1);
    return i;
  }
  return -1;
}

void LeaveCleanupToParent() {
  for (Slot &s : g_slots) s.armed.store(0);
  for (int s : SIGNALS) {
    struct sigaction old {};
    sigaction(s, nullptr, &old);
    if (old.sa_handler == RemoveAndEnd) std::signal(s, SIG_DFL);
  }
}

void Forget(int slot) {
  if (slot >= 0 && slot < SLOTS) g_slots[slot].armed.store(0);
}

#if !defined(_WIN32)
SignalsHeld::SignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (int s : SIGNALS) sigaddset(&held, s);
  sigprocmask(SIG_BLOCK, &held, &before_);
}

SignalsHeld::~SignalsHeld() {
  sigprocmask(SIG_SETMASK, &before_, nullptr);
}
#else
SignalsHeld::SignalsHeld() = default;
SignalsHeld::~SignalsHeld() = default;
#endif

}  // namespace vrgcli
