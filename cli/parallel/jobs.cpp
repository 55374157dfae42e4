// jobs.cpp - -j/--jobs, the cores a process may use, and the piece size.

#include "cli/parallel/jobs.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <string>

#if !defined(_WIN32)
#include <sched.h>

#include <thread>
#endif

namespace vrgcli::parallel {

// Settles how many worker processes a command gets and the size its pieces are cut near. The
// option's text is checked before it becomes a number, and `jobs` is left untouched when the
// option is absent. An empty `jobs` makes the worker count fall back to the affinity mask, then to
// the hardware's count, then to 1.
void AddJobs(CLI::App &command, std::optional<unsigned> &jobs) {
  command
      .add_option_function<std::string>(
          "-j,--jobs",
          [&jobs](const std::string &n) { jobs = static_cast<unsigned>(std::stoul(n)); },
          "worker processes, 1 or more (default: the cores vrg may use; 1: no worker; vrg.exe "
          "works in one process)")
      ->type_name("N")
      ->check(CLI::Validator(
          [](std::string &n) {
            // Six digits at most keep the conversion within an unsigned: 999999 passes, while
            // 0000004 is refused for its length.
            const bool digits = !n.empty() && n.size() <= 6 &&
                                n.find_first_not_of("0123456789") == std::string::npos;
            return digits && std::stoul(n) >= 1
                       ? std::string()
                       : "a number of worker processes is 1 or more, not " + n;
          },
          ""));
}

unsigned Workers(const std::optional<unsigned> &jobs) {
#if defined(_WIN32)
  (void)jobs;
  return 1;
#else
  if (jobs) return *jobs;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int cores = CPU_COUNT(&set);
    if (cores >= 1) return static_cast<unsigned>(cores);
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return cores >= 1 ? cores : 1;
#endif
}

std::uint64_t ChunkBytes() {
  const char *text = std::getenv("VRG_CHUNK_BYTES");
  if (text && *text) {
    char *end = nullptr;
    const unsigned long long n = std::strtoull(text, &end, 10);
    // Trailing characters void the whole setting: "64k" stops at the k, so the default applies.
    if (*end == '\0' && n >= 1) return n;
  }
  return 1u << 20;
}

}  // namespace vrgcli::parallel
