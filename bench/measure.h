// measure.h - clocks, medians and memory readings for the benchmark.
//
// Times are wall-clock seconds of a steady clock; a figure is the median of
// its runs.  Memory is read from the process's own status (Linux): the
// resident set now and its peak, which ResetPeakResident starts afresh.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace bench {

// A stopwatch that can be paused, so work a host would do anyway (making
// the values it puts) stays out of a figure.
class Stopwatch {
 public:
  void Start() { t0_ = Clock::now(); }
  void Stop() { total_ += std::chrono::duration<double>(Clock::now() - t0_).count(); }
  double Seconds() const { return total_; }

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point t0_{};
  double total_ = 0;
};

// The median of the runs' seconds (the mean of the middle two for an even
// count).
inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Resident set size now, and its peak since the last reset, in bytes; 0
// when the system does not tell.
std::uint64_t ResidentBytes();
std::uint64_t PeakResidentBytes();
// Starts the peak over from the current resident set, where the system
// allows it; answers false otherwise (the peak then covers the whole run).
bool ResetPeakResident();

}  // namespace bench
