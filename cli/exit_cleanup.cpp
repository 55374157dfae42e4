// exit_cleanup.cpp - the signal handler that removes temporary files.

#include "cli/exit_cleanup.h"

#include <unistd.h>

#include <csignal>
#include <cstring>

namespace vrgcli {
namespace {

constexpr int SLOTS = 4;
constexpr std::size_t PATH_ROOM = 4096;

struct Slot {
  volatile std::sig_atomic_t armed = 0;
  bool folder = false;
  char path[PATH_ROOM];
};
Slot g_slots[SLOTS];

// Every signal whose default action ends the process and that can be
// caught.
constexpr int SIGNALS[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,
                           SIGBUS,  SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,
                           SIGALRM, SIGTERM, SIGXCPU, SIGSYS,  SIGPROF, SIGVTALRM};

extern "C" void RemoveAndEnd(int signal) {
  for (Slot &s : g_slots) {
    if (!s.armed) continue;
    s.armed = 0;
    if (s.folder) {
      rmdir(s.path);
    } else {
      unlink(s.path);
    }
  }
  // End by the same signal, with its default action.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void InstallOnce() {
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
}

}  // namespace

int RemoveOnExit(const std::string &path, bool folder) {
  if (path.size() >= PATH_ROOM) return -1;
  InstallOnce();
  for (int i = 0; i < SLOTS; ++i) {
    Slot &s = g_slots[i];
    if (s.armed) continue;
    std::memcpy(s.path, path.c_str(), path.size() + 1);
    s.folder = folder;
    s.armed = 1;
    return i;
  }
  return -1;
}

void Forget(int slot) {
  if (slot >= 0 && slot < SLOTS) g_slots[slot].armed = 0;
}

}  // namespace vrgcli
