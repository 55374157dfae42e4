// progress.h - a progress line on standard error for long work.
//
// Shown only when standard error is a terminal and the work has run for
// more than a second: records done, bytes, and the rate, redrawn in place
// a few times a second and ended with a newline when the work is done.
// Elsewhere (a pipe, a file, the tests) it prints nothing.
#pragma once

#include <chrono>
#include <cstdint>

namespace vrgcli {

class Progress {
 public:
  explicit Progress(const char *verb);  // "read", "written"
  ~Progress();                          // ends the line if one was drawn
  Progress(const Progress &) = delete;
  Progress &operator=(const Progress &) = delete;

  // Cheap to call once per record: the clock is read every 256 calls.
  void Update(std::uint64_t records, std::uint64_t bytes) {
    if (!enabled_ || (++calls_ & 0xFF) != 0) return;
    Draw(records, bytes, false);
  }
  // The last figures, drawn only when a line is already showing.
  void Finish(std::uint64_t records, std::uint64_t bytes);

 private:
  void Draw(std::uint64_t records, std::uint64_t bytes, bool last);

  const char *verb_;
  bool enabled_;
  bool drawn_ = false;
  std::uint64_t calls_ = 0;
  std::chrono::steady_clock::time_point start_, lastDraw_;
};

}  // namespace vrgcli
