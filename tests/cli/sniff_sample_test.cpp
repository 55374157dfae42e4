// sniff_sample_test.cpp - sniff's reading of a file larger than it reads
// whole stays within its bound (the head and the pieces, each one block)
// whatever the lines' lengths, and what it says it read is what it read;
// the bounds are made small here so that the files stay small.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli/layout/sniff.h"

namespace vrgcli {
namespace {

std::filesystem::path OwnFile() {
  static unsigned count = 0;
  const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string leaf = "vrg-sniff-sample-" + std::string(info->name()) + "-" +
                     std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
                     "-" + std::to_string(++count);
  return std::filesystem::temp_directory_path() / leaf;
}

struct TempFile {
  std::filesystem::path path = OwnFile();
  explicit TempFile(const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  ~TempFile() { std::filesystem::remove(path); }
};

SniffOptions Small() {
  SniffOptions o;
  o.whole = 64 << 10;
  o.head = 16 << 10;
  o.piece = 4 << 10;
  o.pieces = 8;
  return o;
}

bool Says(const SniffResult &r, const std::string &part) {
  for (const std::string &n : r.notes)
    if (n.find(part) != std::string::npos) return true;
  return false;
}

TEST(SniffSample, LinesLongerThanThePiecesAreNotReadToTheirEnd) {
  std::string bytes = "a,b\n";
  for (int i = 0; i < 6; ++i) bytes += std::string(300 << 10, 'x') + ",1\n";
  const TempFile file(bytes);
  const SniffOptions o = Small();
  const SniffResult r = SniffFile(file.path.string(), o);
  EXPECT_TRUE(r.sampled);
  EXPECT_EQ(r.fileSize, bytes.size());
  EXPECT_LE(r.bytes, o.head + o.pieces * o.piece);
  EXPECT_TRUE(Says(r, "lie within one line"));
  EXPECT_TRUE(Says(r, "ends inside a line"));
}

TEST(SniffSample, ShortLinesFillTheSampleExactlyAndGiveTheLayout) {
  std::string bytes = "id,name\n";
  for (int i = 0; bytes.size() < (256u << 10); ++i)
    bytes += std::to_string(i % 1000) + ",n" + std::to_string(i % 7) + "\n";
  const TempFile file(bytes);
  const SniffOptions o = Small();
  const SniffResult r = SniffFile(file.path.string(), o);
  EXPECT_TRUE(r.sampled);
  EXPECT_EQ(r.bytes, o.head + o.pieces * o.piece);
  ASSERT_EQ(r.layout.fields.size(), 2u);
  EXPECT_TRUE(r.layout.header);
  EXPECT_EQ(r.layout.fields[0].kind, 'N');
  EXPECT_EQ(r.layout.fields[0].width, 3u);
  EXPECT_EQ(r.layout.fields[1].kind, 'C');
  EXPECT_EQ(r.layout.fields[1].width, 2u);
  EXPECT_FALSE(Says(r, "another number of values"));  // no cut line is taken for a record
}

TEST(SniffSample, AFileWithinTheBoundIsReadWhole) {
  const std::string bytes = "id,name\n1,ann\n2,bob\n";
  const TempFile file(bytes);
  const SniffResult r = SniffFile(file.path.string(), Small());
  EXPECT_FALSE(r.sampled);
  EXPECT_EQ(r.bytes, bytes.size());
  EXPECT_EQ(r.lines, 3u);
}

}  // namespace
}  // namespace vrgcli
