// progress_test.cpp - when the progress line shows, and what it says.

#include "cli/progress.h"

#include <gtest/gtest.h>

namespace vrgcli {
namespace {

StreamIdentity Terminal(std::uint64_t inode) {
  return {true, true, 5, inode};
}
StreamIdentity File(std::uint64_t inode) {
  return {false, true, 9, inode};
}

TEST(Progress, ShowsOnlyOnATerminalThatTheRecordsDoNotGoTo) {
  struct Case {
    const char *what;
    StreamIdentity error, output;
    bool shows;
  } cases[] = {
      {"both on one terminal", Terminal(3), Terminal(3), false},
      {"records to a file", Terminal(3), File(3), true},  // same inode, other device
      {"records to a pipe", Terminal(3), {false, true, 12, 40}, true},
      {"records to another terminal", Terminal(3), Terminal(4), true},
      {"standard output closed", Terminal(3), {}, true},
      {"standard error a file", File(3), Terminal(3), false},
      {"standard error a pipe, output a file", {false, true, 12, 41}, File(7), false},
  };
  for (const Case &c : cases) EXPECT_EQ(ProgressShows(c.error, c.output), c.shows) << c.what;
}

TEST(Progress, TextSaysMiBAndWithAKnownSizeThePercentageAndTheTimeLeft) {
  EXPECT_EQ(ProgressText("read", 1000, 512, 0, 2), "1000 records read, 512.0 B, 500 records/s");
  EXPECT_EQ(ProgressText("read", 10, 3 * 1024 * 1024 / 2, 0, 1),
            "10 records read, 1.5 MiB, 10 records/s");
  EXPECT_EQ(ProgressText("written", 4, 2048, 0, 1), "4 records written, 2.0 KiB, 4 records/s");
  // A quarter in 10 s: 30 s left.
  EXPECT_EQ(ProgressText("checked", 7, 256, 1024, 10),
            "7 records checked, 256.0 B, 1 records/s, 25% done, 0:30 left");
  // One percent in 100 s: 9900 s left, beyond an hour.
  EXPECT_EQ(ProgressText("sniffed", 1, 1 << 20, 100 << 20, 100),
            "1 records sniffed, 1.0 MiB, 0 records/s, 1% done, 2:45:00 left");
  // Nothing done yet: no time left can be said; past a wrong total, no share.
  EXPECT_EQ(ProgressText("read", 0, 0, 100, 1), "0 records read, 0.0 B, 0 records/s, 0% done");
  EXPECT_EQ(ProgressText("read", 1, 200, 100, 1), "1 records read, 200.0 B, 1 records/s");
}

TEST(Progress, ClearLineWithNoLineShowingPrintsNothing) {
  testing::internal::CaptureStderr();
  Progress::ClearLine();
  { Progress p("read"); }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace vrgcli
