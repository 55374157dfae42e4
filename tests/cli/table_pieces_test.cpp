// table_pieces_test.cpp - the cuts of a table into pieces, held against a
// byte-at-a-time reading of the same rules over generated files full of
// awkward places: CR LF across blocks and words, lone CRs, end markers,
// long lines, and counts of lines that end inside a CR LF.

#include "cli/parallel/table_pieces.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

namespace {

using vrgcli::parallel::TablePiece;
using vrgcli::parallel::TablePieces;

// The rules, a byte at a time: where the data ends, and the line ends
// before each offset.
struct Reference {
  std::string bytes;
  std::uint64_t LinesBefore(std::uint64_t at) const {
    std::uint64_t n = 0;
    for (std::uint64_t i = 0; i < at; ++i)
      if (bytes[i] == '\r' || (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))) ++n;
    return n;
  }
  bool CutAllowedAfter(std::uint64_t end) const {  // a piece may end at `end`
    if (end == bytes.size()) return true;
    const char last = bytes[end - 1];
    return last == '\n' || (last == '\r' && bytes[end] != '\n') || last == '\x1A';
  }
  std::uint64_t DataEnd(std::uint64_t from, std::optional<std::uint64_t> lines) const {
    if (lines && *lines == 0) return from;
    std::uint64_t left = lines ? *lines : ~0ull;
    for (std::uint64_t i = from; i < bytes.size(); ++i) {
      if (bytes[i] == '\x1A') return i + 1;
      const bool end = bytes[i] == '\r' || (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'));
      if (end && bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      if (end && --left == 0) return i + 1;
    }
    return bytes.size();
  }
};

std::string Generate(std::mt19937 &r, std::size_t size, bool marker) {
  static const char *pieces[] = {"\r\n", "\n", "\r", "ab", "\"x,y\"", "       ", "1234567"};
  std::string s;
  while (s.size() < size) {
    const unsigned k = r() % 20;
    if (k < 7) {
      s += pieces[k];
    } else if (k == 7) {
      s += std::string(r() % 5000, 'L');  // longer than a word run or an I/O buffer
    } else {
      s += static_cast<char>('a' + r() % 26);
    }
  }
  if (marker) s.insert(r() % s.size(), "\x1A");
  return s;
}

TEST(TablePieces, CutsAtLineEndsAndCountsTheLinesBeforeEachPiece) {
  std::mt19937 r(7);
  const std::string path = testing::TempDir() + "/pieces.vrg";
  for (int round = 0; round < 300; ++round) {
    Reference ref{Generate(r, 1 + r() % 30000, round % 3 == 0)};
    std::FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(ref.bytes.data(), 1, ref.bytes.size(), f);
    std::fclose(f);
    // From a line's start: the file's start, or just after a line end.
    std::uint64_t from = 0;
    if (round % 2) {
      for (std::uint64_t i = r() % ref.bytes.size(); i < ref.bytes.size(); ++i)
        if (ref.CutAllowedAfter(i + 1) && ref.bytes[i] != '\x1A') {
          from = i + 1;
          break;
        }
      if (ref.DataEnd(0, std::nullopt) < from) from = 0;
    }
    std::optional<std::uint64_t> lines;
    if (round % 5 == 1) lines = r() % 40;
    const std::uint64_t size = round % 4 == 0 ? 1 + r() % 3 : 1 + r() % 9000;
    SCOPED_TRACE("round " + std::to_string(round) + ", pieces of " + std::to_string(size) +
                 " from " + std::to_string(from) + ", lines " +
                 (lines ? std::to_string(*lines) : std::string("all")));

    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    TablePieces pieces(fd, "pieces.vrg", from, ref.LinesBefore(from), lines, size);
    TablePiece piece;
    std::uint64_t at = from;
    bool ended = false;
    while (pieces.Next(piece)) {
      ASSERT_FALSE(ended) << "a piece after the data's end";
      ASSERT_EQ(piece.offset, at);
      ASSERT_GT(piece.length, 0u);
      ASSERT_EQ(piece.linesBefore, ref.LinesBefore(at));
      at += piece.length;
      ASSERT_TRUE(ref.CutAllowedAfter(at)) << "cut at " << at;
      ended = piece.endsData;
    }
    close(fd);
    EXPECT_EQ(at, ref.DataEnd(from, lines));
    if (at > from) {
      EXPECT_TRUE(ended);
    }
  }
}

}  // namespace
