// progress.cpp - drawing the progress line.

#include "cli/progress.h"

#include <unistd.h>

#include <cstdio>
#include <string_view>

namespace vrgcli {
namespace {

using Clock = std::chrono::steady_clock;

std::string_view Unit(double &amount) {
  static const char *units[] = {"B", "KB", "MB", "GB", "TB"};
  int u = 0;
  while (amount >= 1024 && u < 4) amount /= 1024, ++u;
  return units[u];
}

}  // namespace

Progress::Progress(const char *verb)
    : verb_(verb), enabled_(isatty(STDERR_FILENO) == 1), start_(Clock::now()), lastDraw_(start_) {}

Progress::~Progress() {
  if (drawn_) std::fputc('\n', stderr);
}

void Progress::Finish(std::uint64_t records, std::uint64_t bytes) {
  if (drawn_) Draw(records, bytes, true);
}

void Progress::Draw(std::uint64_t records, std::uint64_t bytes, bool last) {
  const auto now = Clock::now();
  if (!last &&
      (now - start_ < std::chrono::seconds(1) || now - lastDraw_ < std::chrono::milliseconds(250)))
    return;
  lastDraw_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  double amount = static_cast<double>(bytes);
  const std::string_view unit = Unit(amount);
  std::fprintf(stderr, "\r%llu records %s, %.1f %.*s, %.0f records/s   ",
               static_cast<unsigned long long>(records), verb_, amount,
               static_cast<int>(unit.size()), unit.data(),
               seconds > 0 ? static_cast<double>(records) / seconds : 0.0);
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace vrgcli
