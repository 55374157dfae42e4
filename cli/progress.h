// progress.h - a progress line on standard error for long work.
//
// Shown only when standard error is a terminal that standard output is not
// (records printed to the terminal would land inside the line), and the
// work has run for more than a second: records done, bytes (B, KiB, MiB,
// ...), the rate and, when the size of the work is known, the percentage
// done and the time left; redrawn in place a few times a second.  The
// line ends with a newline when the work is done, and is cleared when the
// work ends in an error.  Anything else written to standard error while a
// line shows must first call Progress::ClearLine, so that no message is
// printed onto it; the next redraw brings the line back below the message.
// Elsewhere (a pipe, a file, the tests) it prints nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace vrgcli {

// What the choice to show progress looks at of a stream.
struct StreamIdentity {
  bool terminal = false;
  bool known = false;  // device and inode say which file it is
  std::uint64_t device = 0, inode = 0;
};
StreamIdentity IdentityOf(int fd);

// Whether a progress line may be drawn on standard error: it is a terminal
// and standard output is not that same terminal.
bool ProgressShows(const StreamIdentity &error, const StreamIdentity &output);

// The text of the line: "N records VERB, AMOUNT UNIT, R records/s", and
// with a known `total` (the size `bytes` counts towards; 0 when unknown)
// ", P% done, M:SS left" (H:MM:SS beyond an hour).
std::string ProgressText(const char *verb, std::uint64_t records, std::uint64_t bytes,
                         std::uint64_t total, double seconds);

class Progress {
 public:
  // `total`: the bytes `bytes` of Update will reach at the end, when known.
  explicit Progress(const char *verb, std::uint64_t total = 0);  // "read", "written"
  ~Progress();  // ends the line if one was drawn (clears it on an error)
  Progress(const Progress &) = delete;
  Progress &operator=(const Progress &) = delete;

  // Cheap to call once per record: the clock is read every 256 calls.
  void Update(std::uint64_t records, std::uint64_t bytes) {
    if (!enabled_ || (++calls_ & 0xFF) != 0) return;
    Draw(records, bytes, false);
  }
  // The last figures, drawn only when a line was already drawn.
  void Finish(std::uint64_t records, std::uint64_t bytes);

  // Clears the progress line if one shows, so that the next text on
  // standard error starts on a clean line.  Cheap when none shows; the
  // note and error printers call it before they print.
  static void ClearLine();

 private:
  void Draw(std::uint64_t records, std::uint64_t bytes, bool last);

  const char *verb_;
  std::uint64_t total_;
  bool enabled_;
  bool drawn_ = false;
  int exceptions_;  // uncaught when made: more at the end is an error
  std::uint64_t calls_ = 0;
  std::chrono::steady_clock::time_point start_, lastDraw_;
};

}  // namespace vrgcli
