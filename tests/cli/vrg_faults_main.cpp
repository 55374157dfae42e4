// vrg_faults_main.cpp - `vrg-faults`: the tool itself (cli/run.h) under a
// fault plan given by the environment, for the seam test.  It is built
// with the tests only: the shipped vrg has no way to set a plan.
//
//   VRG_FAULT=CALL:INDEX[:always][:ERRNO]
//       the INDEXth call of kind CALL (a name of system_calls.h: read,
//       write, fwrite, open, close, fsync, rename, ...) fails, and with
//       "always" every one of its kind after it too, with errno ERRNO
//       (ENOSPC, EIO, ... or a number; EIO when not given)
//   VRG_FAULT_COUNTS=FILE
//       at exit, writes to FILE one line "CALL COUNT" for each kind of
//       call, counting the calls the run made
//   VRG_FAULT_NAMES=NAME
//       every temporary name takes NAME as its random part
//
// At exit it also looks for descriptors left open: any beyond 0, 1 and 2
// that were not open when it started is named on standard error, and the
// run then exits with status LEAKED, whatever the tool answered.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cli/run.h"
#include "cli/system/system_calls.h"

namespace {

namespace sys = vrgcli::sys;

constexpr int LEAKED = 99;  // a descriptor was left open
constexpr int BAD_PLAN = 98;

// The descriptors the process has open, from /proc/self/fd (the listing's
// own descriptor is not counted).
std::set<int> OpenDescriptors() {
  std::set<int> open;
  DIR *dir = opendir("/proc/self/fd");
  if (!dir) return open;
  const int own = dirfd(dir);
  while (const dirent *entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd != own) open.insert(fd);
  }
  closedir(dir);
  return open;
}

int ErrorNamed(const std::string &name) {
  static const struct {
    const char *name;
    int error;
  } ERRORS[] = {{"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT}, {"EACCES", EACCES},
                {"EPERM", EPERM},   {"EROFS", EROFS},   {"EBADF", EBADF},   {"EEXIST", EEXIST},
                {"ENOENT", ENOENT}, {"EFBIG", EFBIG},   {"EINTR", EINTR},   {"ENOMEM", ENOMEM},
                {"EMFILE", EMFILE}, {"EAGAIN", EAGAIN}, {"EPIPE", EPIPE},   {"EXDEV", EXDEV}};
  for (const auto &e : ERRORS)
    if (name == e.name) return e.error;
  char *end = nullptr;
  const long n = std::strtol(name.c_str(), &end, 10);
  return end && *end == '\0' && n > 0 ? static_cast<int>(n) : 0;
}

// Parses VRG_FAULT; false when it is malformed.
bool PlanOf(const std::string &text, sys::FaultPlan &plan) {
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    const std::size_t colon = text.find(':', start);
    parts.push_back(text.substr(start, colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  if (parts.size() < 2 || parts.size() > 4) return false;
  plan.call = sys::CallNamed(parts[0]);
  char *end = nullptr;
  plan.index = std::strtoull(parts[1].c_str(), &end, 10);
  if (plan.call == sys::Call::COUNT || !end || *end != '\0' || plan.index == 0) return false;
  for (std::size_t i = 2; i < parts.size(); ++i) {
    if (parts[i] == "always") {
      plan.always = true;
    } else if ((plan.error = ErrorNamed(parts[i])) == 0) {
      return false;
    }
  }
  return true;
}

void WriteCounts(const char *path) {
  std::FILE *file = std::fopen(path, "w");
  if (!file) return;
  for (int i = 0; i < static_cast<int>(sys::Call::COUNT); ++i) {
    const auto call = static_cast<sys::Call>(i);
    std::fprintf(file, "%s %llu\n", sys::CallName(call),
                 static_cast<unsigned long long>(sys::Calls(call)));
  }
  std::fclose(file);
}

}  // namespace

int main(int argc, char **argv) {
  const std::set<int> before = OpenDescriptors();
  if (const char *fault = std::getenv("VRG_FAULT"); fault && *fault) {
    sys::FaultPlan plan;
    if (!PlanOf(fault, plan)) {
      std::fprintf(stderr, "vrg-faults: VRG_FAULT=%s: not CALL:INDEX[:always][:ERRNO]\n", fault);
      return BAD_PLAN;
    }
    sys::SetFaultPlan(plan);
  }
  if (const char *name = std::getenv("VRG_FAULT_NAMES"); name && *name) sys::ForceNames(name);

  int status = vrgcli::RunVrg(argc, argv);

  for (int fd : OpenDescriptors()) {
    if (fd <= 2 || before.count(fd)) continue;
    char target[4096] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    if (readlink(link.c_str(), target, sizeof target - 1) < 0) std::strcpy(target, "?");
    std::fprintf(stderr, "vrg-faults: descriptor %d left open (%s)\n", fd, target);
    status = LEAKED;
  }
  if (const char *counts = std::getenv("VRG_FAULT_COUNTS"); counts && *counts) WriteCounts(counts);
  return status;
}
