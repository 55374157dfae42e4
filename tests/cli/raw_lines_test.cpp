// raw_lines_test.cpp - the file cut into lines where the driver cuts them:
// every kind of line end, a CR LF or lone CR at the reader's buffer edge, the
// end marker and what follows it, and lines longer than what is kept.

#include "cli/lines/raw_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace vrgcli {
namespace {

struct Got {
  std::string bytes;
  LineEnd end;
  std::uint64_t length, afterMarker, linesAfterMarker;
};

// A file of this test's own, named for the test and the moment: the C
// runtime's tmpfile() may hand test processes that run side by side one and
// the same file on some platforms.
std::filesystem::path OwnFile() {
  static unsigned count = 0;
  const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string leaf = "vrg-raw-lines-";
  if (info) leaf += std::string(info->test_suite_name()) + "-" + info->name() + "-";
  for (char &c : leaf)
    if (c == '/') c = '_';
  leaf += std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
          std::to_string(++count);
  return std::filesystem::temp_directory_path() / leaf;
}

std::vector<Got> Lines(const std::string &data, std::size_t maxKept = RawLineReader::MAX_KEPT) {
  const std::filesystem::path path = OwnFile();
  std::FILE *f = std::fopen(path.string().c_str(), "w+b");
  if (f == nullptr) {
    ADD_FAILURE() << "cannot make " << path;
    return {};
  }
  std::fwrite(data.data(), 1, data.size(), f);
  std::rewind(f);
  std::vector<Got> got;
  {
    RawLineReader reader(f, maxKept);
    RawLine line;
    while (reader.Next(line))
      got.push_back(Got{std::string(line.bytes), line.end, line.length, line.afterMarker,
                        line.linesAfterMarker});
    EXPECT_EQ(reader.Bytes(), data.size());
  }
  std::fclose(f);
  std::filesystem::remove(path);
  return got;
}

TEST(RawLines, EveryLineEndTheDriverKnows) {
  const auto got = Lines("a\r\nb\rc\nd");
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].bytes, "a");
  EXPECT_EQ(got[0].end, LineEnd::CRLF);
  EXPECT_EQ(got[1].bytes, "b");
  EXPECT_EQ(got[1].end, LineEnd::CR);
  EXPECT_EQ(got[2].end, LineEnd::LF);
  EXPECT_EQ(got[3].bytes, "d");
  EXPECT_EQ(got[3].end, LineEnd::END_OF_FILE);
  EXPECT_TRUE(Lines("").empty());
  EXPECT_EQ(Lines("a\n").size(), 1u);
  EXPECT_EQ(Lines("\n\n").size(), 2u);  // empty lines are lines
}

TEST(RawLines, CrLfAcrossTheBufferEdgeIsOneLineEnd) {
  const std::size_t edge = 1u << 16;  // the reader's buffer
  for (std::size_t at : {edge - 2, edge - 1, edge}) {
    const std::string data = std::string(at, 'x') + "\r\nnext\r\n";
    const auto got = Lines(data);
    ASSERT_EQ(got.size(), 2u) << at;
    EXPECT_EQ(got[0].length, at);
    EXPECT_EQ(got[0].end, LineEnd::CRLF);
    EXPECT_EQ(got[1].bytes, "next");
  }
}

TEST(RawLines, LoneCrAtTheBufferEdgeIsOneLineEnd) {
  const std::size_t edge = 1u << 16;
  // The CR is the buffer's last byte: the next block, or the end of the
  // file, tells it from a CR LF.
  auto got = Lines(std::string(edge - 1, 'x') + "\rnext\r");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].length, edge - 1);
  EXPECT_EQ(got[0].end, LineEnd::CR);
  EXPECT_EQ(got[1].bytes, "next");
  EXPECT_EQ(got[1].end, LineEnd::CR);
  got = Lines(std::string(edge - 1, 'x') + "\r");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].end, LineEnd::CR);
  got = Lines(std::string(edge - 1, 'x') + "\r\x1A");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].end, LineEnd::CR);
}

TEST(RawLines, EndMarkerEndsTheDataAndWhatFollowsIsCounted) {
  auto got = Lines("a\r\nx\x1Ayz\r\nmore\n");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].bytes, "x");
  EXPECT_EQ(got[1].end, LineEnd::MARKER);
  EXPECT_EQ(got[1].afterMarker, 9u);
  EXPECT_EQ(got[1].linesAfterMarker, 2u);
  EXPECT_EQ(Lines("a\r\n\x1A").size(), 1u);  // a proper end marker is no line
  got = Lines("a\r\n\x1A\r\n");
  ASSERT_EQ(got.size(), 2u);  // ... but one with bytes after it is reported
  EXPECT_EQ(got[1].afterMarker, 2u);
}

TEST(RawLines, LongLineIsKeptInPartAndMeasuredWhole) {
  const auto got = Lines("abcdefgh\nij\n", 4);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].bytes, "abcd");
  EXPECT_EQ(got[0].length, 8u);
  EXPECT_EQ(got[1].bytes, "ij");
}

// Bytes offered as the driver's reads deliver them (blocks of `block`,
// read ahead of the lines taken, with a block skipped and one given twice)
// and the source for the rest give the lines the file gives, and the
// source is asked for no byte an offer gave.
TEST(RawLines, OfferedBytesAreTakenAndTheSourceGivesOnlyTheRest) {
  std::string data;
  for (int i = 0; i < 3000; ++i)
    data += std::string(static_cast<std::size_t>(i % 37), 'x') + (i % 5 == 0 ? "\r" : "\r\n");
  data += std::string(70000, 'y') + "\n\x1A" + "after\n";  // a long line, the end marker
  const std::vector<Got> want = Lines(data);
  for (const std::size_t block : {1u, 7u, 4096u}) {
    std::uint64_t fromSource = 0;
    RawLineReader reader([&](std::uint64_t at, char *into, std::size_t most) {
      const std::size_t n =
          at < data.size() ? std::min(most, data.size() - static_cast<std::size_t>(at)) : 0;
      data.copy(into, n, static_cast<std::size_t>(at));
      fromSource += n;
      return n;
    });
    std::uint64_t offered = 0, blocks = 0;
    std::vector<Got> got;
    RawLine line;
    while (true) {
      // The driver has read through the end of the line the lines take next.
      const std::size_t end = data.find_first_of(std::string("\r\n\x1A", 3), reader.Bytes());
      const std::size_t lineEnd =
          end == std::string::npos ? data.size() : std::min(end + 2, data.size());
      while (offered < lineEnd) {
        const std::size_t n = std::min(block, data.size() - static_cast<std::size_t>(offered));
        if (++blocks != 5) reader.Offer(offered, data.data() + offered, n);  // one never offered
        if (blocks == 9) reader.Offer(offered, data.data() + offered, n);    // one offered twice
        offered += n;
      }
      if (!reader.Next(line)) break;
      got.push_back(Got{std::string(line.bytes), line.end, line.length, line.afterMarker,
                        line.linesAfterMarker});
    }
    ASSERT_EQ(got.size(), want.size()) << "blocks of " << block;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].bytes, want[i].bytes) << "line " << i + 1 << ", blocks of " << block;
      EXPECT_EQ(got[i].end, want[i].end) << "line " << i + 1;
      EXPECT_EQ(got[i].afterMarker, want[i].afterMarker) << "line " << i + 1;
    }
    EXPECT_EQ(reader.Bytes(), data.size());
    // What the source gave: the block never offered, the bytes read ahead
    // of the offers, and those after the end marker (counted only).
    EXPECT_LT(fromSource, data.size() / 2) << "blocks of " << block;
  }
}

}  // namespace
}  // namespace vrgcli
