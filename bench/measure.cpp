// measure.cpp - memory readings from /proc/self, or on Windows from the
// process's memory counters (see measure.h).
#include "measure.h"

#if defined(_WIN32)
#include <windows.h>
// windows.h first: psapi.h needs its types.
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

#include <cstdio>
#include <cstring>

namespace bench {

#if defined(_WIN32)
namespace {

PROCESS_MEMORY_COUNTERS Counters() {
  PROCESS_MEMORY_COUNTERS c{};
  c.cb = sizeof c;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c)) c = PROCESS_MEMORY_COUNTERS{};
  return c;
}

}  // namespace

std::uint64_t ResidentBytes() {
  return Counters().WorkingSetSize;
}

std::uint64_t PeakResidentBytes() {
  return Counters().PeakWorkingSetSize;
}

// Windows keeps the peak for the whole process.
bool ResetPeakResident() {
  return false;
}

#else
namespace {

// The value of a "Name:  1234 kB" line of /proc/self/status, in bytes.
std::uint64_t StatusKb(const char *key) {
  std::FILE *f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  std::uint64_t kb = 0;
  const std::size_t n = std::strlen(key);
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, key, n) == 0 && line[n] == ':') {
      unsigned long long v = 0;
      if (std::sscanf(line + n + 1, "%llu", &v) == 1) kb = v;
      break;
    }
  }
  std::fclose(f);
  return kb * 1024;
}

}  // namespace

std::uint64_t ResidentBytes() {
  return StatusKb("VmRSS");
}

std::uint64_t PeakResidentBytes() {
  const std::uint64_t hwm = StatusKb("VmHWM");
  if (hwm != 0) return hwm;
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<std::uint64_t>(ru.ru_maxrss) * 1024;
}

bool ResetPeakResident() {
  std::FILE *f = std::fopen("/proc/self/clear_refs", "w");
  if (!f) return false;
  const bool ok = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && ok;
}
#endif

}  // namespace bench
