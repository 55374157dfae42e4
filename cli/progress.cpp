// progress.cpp - when the progress line shows, its text, and drawing it.

#include "cli/progress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string_view>

#include "cli/system/console_win32.h"

namespace vrgcli {
namespace {

using Clock = std::chrono::steady_clock;

// The line on the terminal now, and its width, shared by every Progress
// (one runs at a time) and ClearLine.
bool lineShows = false;
// Counts the blanks that pad a shorter text too, so ClearLine can wipe every column the line has
// touched.
std::size_t lineWidth = 0;

// Scales `amount` in place and returns the unit that goes with it: 1536 becomes 1.5 with KiB. The
// last unit is TiB, so larger amounts stay above 1024 there.
std::string_view Unit(double &amount) {
  static const char *units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int u = 0;
  while (amount >= 1024 && u < 4) amount /= 1024, ++u;
  return units[u];
}

}  // namespace

StreamIdentity IdentityOf(int fd) {
  StreamIdentity id;
  id.terminal = isatty(fd) == 1;
#ifdef _WIN32
  // A console has no inode: a process has one console, so every terminal
  // stream is taken as that one.
  id.known = id.terminal;
#else
  // When fstat fails, `known` stays false, and ProgressShows then takes the stream as different
  // from any other.
  struct stat st {};
  if (fstat(fd, &st) == 0) {
    id.known = true;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
  }
#endif
  return id;
}

// Two streams count as the same only when both identities are known and agree in device and inode.
bool ProgressShows(const StreamIdentity &error, const StreamIdentity &output) {
  if (!error.terminal) return false;
  const bool same =
      error.known && output.known && error.device == output.device && error.inode == output.inode;
  return !same;
}

std::string ProgressText(const char *verb, std::uint64_t records, std::uint64_t bytes,
                         std::uint64_t total, double seconds) {
  double amount = static_cast<double>(bytes);
  const std::string_view unit = Unit(amount);
  char text[160];
  int n = std::snprintf(text, sizeof text, "%llu records %s, %.1f %.*s, %.0f records/s",
                        static_cast<unsigned long long>(records), verb, amount,
                        static_cast<int>(unit.size()), unit.data(),
                        seconds > 0 ? static_cast<double>(records) / seconds : 0.0);
  std::string line(text, static_cast<std::size_t>(n > 0 ? n : 0));
  // Past `total` the percentage and time are left out; there `1 - done` would be negative, which
  // the unsigned seconds below cannot hold.
  if (total > 0 && bytes <= total) {
    const double done = static_cast<double>(bytes) / static_cast<double>(total);
    n = std::snprintf(text, sizeof text, ", %.0f%% done", done * 100);
    line.append(text, static_cast<std::size_t>(n));
    if (bytes > 0 && seconds > 0) {
      // Assumes the rest goes at the average pace so far: 30 seconds for 25% gives 30 * 0.75 /
      // 0.25 = 90, shown as 1:30. Adding 0.5 rounds to the nearest second.
      const auto left = static_cast<std::uint64_t>(seconds * (1 - done) / done + 0.5);
      if (left >= 3600)
        n = std::snprintf(text, sizeof text, ", %llu:%02llu:%02llu left",
                          static_cast<unsigned long long>(left / 3600),
                          static_cast<unsigned long long>(left / 60 % 60),
                          static_cast<unsigned long long>(left % 60));
      else
        n = std::snprintf(text, sizeof text, ", %llu:%02llu left",
                          static_cast<unsigned long long>(left / 60),
                          static_cast<unsigned long long>(left % 60));
      line.append(text, static_cast<std::size_t>(n));
    }
  }
  return line;
}

Progress::Progress(const char *verb, std::uint64_t total)
    : verb_(verb),
      total_(total),
      enabled_(ProgressShows(IdentityOf(STDERR_FILENO), IdentityOf(STDOUT_FILENO))),
      exceptions_(std::uncaught_exceptions()),
      start_(Clock::now()),
      lastDraw_(start_) {}

Progress::~Progress() {
  // Asks the shared flag, not `drawn_`: a line that a message has already cleared needs no
  // newline.
  if (!lineShows) return;
  // Compared with the count at construction rather than with zero, so a Progress made while
  // another exception unwinds still ends normally.
  if (std::uncaught_exceptions() > exceptions_) {
    ClearLine();  // the error is printed in its place
    return;
  }
  sys::ShowError("\n");
  lineShows = false;
}

void Progress::ClearLine() {
  if (!lineShows) return;
  sys::ShowError("\r" + std::string(lineWidth, ' ') + "\r");
  std::fflush(stderr);
  lineShows = false;
  lineWidth = 0;
}

void Progress::Finish(std::uint64_t records, std::uint64_t bytes) {
  // Work too short to have drawn a line stays silent. `drawn_` survives ClearLine, so the final
  // figures return even after a message removed the line.
  if (drawn_) Draw(records, bytes, true);
}

void Progress::Draw(std::uint64_t records, std::uint64_t bytes, bool last) {
  const auto now = Clock::now();
  // Nothing is drawn in the first second, and then at most one line every 250 ms; the last draw
  // skips both limits so that the closing figures are exact.
  if (!last &&
      (now - start_ < std::chrono::seconds(1) || now - lastDraw_ < std::chrono::milliseconds(250)))
    return;
  lastDraw_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const std::string text = ProgressText(verb_, records, bytes, total_, seconds);
  // Blanks over what is left of a longer line drawn before.
  const int pad = text.size() < lineWidth ? static_cast<int>(lineWidth - text.size()) : 0;
  sys::ShowError("\r" + text + std::string(static_cast<std::size_t>(pad), ' '));
  std::fflush(stderr);
  // The padded width is kept: after 60 columns, a text of 52 gets 8 blanks and the width stays 60.
  lineWidth = text.size() + static_cast<std::size_t>(pad);
  lineShows = true;
  drawn_ = true;
}

}  // namespace vrgcli
