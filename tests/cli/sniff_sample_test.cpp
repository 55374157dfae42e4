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
#include <vector>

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

// The pieces looked at by worker processes give, merged in order, what one
// process gives: the layout, every note (the first line not UTF-8 by its
// number, the end marker that ends the sample, the pieces within a line,
// lines of another count) and the figures, whichever piece holds what.
TEST(SniffSample, PiecesLookedAtByWorkersGiveWhatOneProcessGives) {
  auto rows = [](std::size_t bytes, auto &&row) {
    std::string out = "id,amount,name\n";
    for (int i = 0; out.size() < bytes; ++i) out += row(i);
    return out;
  };
  auto plain = [](int i) {
    return std::to_string(i % 97) + "," + std::to_string(i % 13) + ".5,n" + std::to_string(i % 7) +
           "\n";
  };
  const std::size_t size = 320 << 10;
  std::vector<std::string> files;
  files.push_back(rows(size, plain));
  // Figures that grow piece by piece, and a type that ends in a late piece.
  files.push_back(rows(size, [&](int i) {
    std::string amount = std::to_string(i) + "." + std::string(1 + i / 6000, '7');
    if (i >= 20000 && i < 22000) amount = "x";
    return std::to_string(i % 97) + "," + amount + ",n" + std::string(i / 4000, 'q') + "\n";
  }));
  // (A run of 2000 lines holds a piece whole.)  Bytes that are no UTF-8
  // in two pieces, the second a C1 byte; lines of other counts; a line
  // longer than a piece.
  files.push_back(rows(size, [&](int i) {
    if (i >= 12000 && i < 14000 && i % 3 == 0) return std::string("1,2,\xE9t\xE9\n");
    if (i >= 18000 && i < 20000) return std::string("1,2,\x85\n");
    if (i % 500 == 77) return std::string("1,2,3,4\n");
    if (i == 8000) return "1,2," + std::string(40 << 10, 'w') + "\n";
    return plain(i);
  }));
  // An end marker in a middle piece, with data after it, and lines of
  // another count after that which the sample must not take.
  files.push_back(rows(size, [&](int i) {
    if (i >= 16000 && i < 18000) return std::string("1,2,end\x1A") + plain(i);
    return i > 18000 ? std::string("x,y,z,w\n") : plain(i);
  }));
  for (const std::string &bytes : files) {
    const TempFile file(bytes);
    SniffOptions o;
    o.whole = 128 << 10;
    o.head = 32 << 10;
    o.piece = 8 << 10;
    o.pieces = 12;
    auto sniffed = [&](unsigned workers) {
      o.workers = workers;
      const SniffResult r = SniffFile(file.path.string(), o);
      std::string all = LayoutText(r.layout, "");
      for (const std::string &n : r.notes) all += n + "\n";
      return all + std::to_string(r.lines) + " " + std::to_string(r.bytes);
    };
    const std::string one = sniffed(1);
    EXPECT_EQ(sniffed(3), one);
    EXPECT_EQ(sniffed(12), one);
  }
}

}  // namespace
}  // namespace vrgcli
