// boundary_sweep_test.cpp - where the I/O buffer's edges fall must never
// show in what is read.
//
// The reader sees a file 4096 bytes at a time.  A short input is read once
// on its own and then again behind k filler bytes, for every k that moves
// one of its bytes (a CR LF pair, an enclosure byte, a separator, a 0x1A,
// a field's last byte) across the first and across the second refill: the
// records must be the same each time.  Long lines of 4095, 4096 and 4097
// bytes and of several buffers, with the long part in the first, a middle
// or the last field, must read like short ones, and the line after them
// must read whole.  Every size comes from vrg::IO_BUFFER_SIZE, and every
// file is read down every path of the reader (reader_paths.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/text_format.h"
#include "frame/host_records.h"
#include "host/host.h"
#include "host/runtime_control.h"
#include "reader_paths.h"
#include "test_support.h"

namespace {

using testsupport::ScratchDir;
using testsupport::WriteBytes;
using vrg::IO_BUFFER_SIZE;

struct Shape {
  std::vector<host::Field> fields;
  std::string enclosure;  // "b" for blank mode
};

// The record buffer of a record whose fields hold `values`, blank-padded.
std::string RecordOf(const Shape &shape, const std::vector<std::string> &values) {
  std::string rec = " ";
  for (std::size_t i = 0; i < shape.fields.size(); ++i) {
    std::string v = i < values.size() ? values[i] : "";
    v.resize(shape.fields[i].len, ' ');
    rec += v;
  }
  return rec;
}

// Every record of the file, as the record buffer holds it after each step,
// until the end of the data, on the path in force.
std::vector<std::string> ReadRecordsOnePath(const std::string &path, const Shape &shape) {
  std::vector<std::string> records;
  host::Table t;
  EXPECT_EQ(0, t.Layout(shape.fields));
  EXPECT_EQ(0, t.SetEnclosure(shape.enclosure));
  EXPECT_EQ(0, t.Open(path, ".txt"));
  while (!t.Eof() && records.size() <= 2 * IO_BUFFER_SIZE) {
    const WorkArea *wa = t.wa();
    records.emplace_back(reinterpret_cast<const char *>(wa->pRecord), wa->ulRecordLength);
    EXPECT_EQ(0, t.Skip());
  }
  EXPECT_TRUE(t.Raised().empty());
  EXPECT_EQ(0, t.Close());
  return records;
}

// The records of the file as the states alone read them (the first path),
// once every other path of the reader has read the same.
std::vector<std::string> ReadRecords(const std::string &path, const Shape &shape) {
  std::vector<std::string> byStates;
  bool fFirst = true;
  readerpaths::OnEveryPath([&] {
    std::vector<std::string> records = ReadRecordsOnePath(path, shape);
    if (fFirst) {
      byStates = std::move(records);
      fFirst = false;
    } else {
      EXPECT_EQ(byStates, records) << "not as the states alone read the file";
    }
  });
  return byStates;
}

// A short input with every kind of byte the reader decides on, and the
// records it must give.
struct ShortInput {
  const char *name;
  Shape shape;
  std::string bytes;
  std::vector<std::vector<std::string>> records;
};
void PrintTo(const ShortInput &in, std::ostream *os) {
  *os << in.name;
}

std::vector<ShortInput> ShortInputs() {
  using namespace std::string_literals;
  const Shape enclosed{
      {{"A", TYPE_STRING, 5}, {"N", TYPE_FLOAT, 6, 2}, {"B", TYPE_STRING, 4}, {"L", TYPE_LOGIC, 1}},
      "\""};
  const Shape blank{{{"A", TYPE_STRING, 3}, {"B", TYPE_STRING, 3}, {"N", TYPE_FLOAT, 5, 1}}, "b"};
  return {
      {"enclosure_mode",
       enclosed,
       "\"abcde\",123.45,\"wxyzq\",T\r\n"  // fields filled exactly; an overlong enclosed value
       "\"a,b\",-7,plain,F\n"              // separator enclosed; lone LF; plain value cut
       "\r\n"                              // an empty line
       "\"P\",9\r"                         // lone CR
       "\"q\"x,1,,Y\x1a"                   // bytes after a closing enclosure; empty field; end
       "not read\r\n"s,
       {{"abcde", "123.45", "wxyz", "T"},
        {"a,b", "-7", "plai", "F"},
        {},
        {"P", "9"},
        {"q", "1", "", "Y"}}},
      {"blank_mode",
       blank,
       "ab  12  3.5\r\n"  // runs of blanks separate
       "abcdef gh 7\n"    // a value cut at its width
       "\0 x\r"           // NUL and blank before a field; lone CR
       "last one 1\x1a"   // end marker right after a value
       "never\r\n"s,
       {{"ab", "12", "3.5"}, {"abc", "gh", "7"}, {"x"}, {"las", "one", "1"}}},
  };
}

class BoundarySweep : public ::testing::TestWithParam<ShortInput> {
 protected:
  void SetUp() override { host::Driver::Get().Registered(); }
  ScratchDir dir_;
};

// The input alone reads as its records; behind k bytes of blanks and NULs
// (skipped before the first field) and behind a filler line of k bytes, it
// reads the same for every k that puts one of its bytes across the first
// or the second refill.
TEST_P(BoundarySweep, ShortInputReadsTheSameWhereverTheBufferEdgeFalls) {
  const ShortInput &in = GetParam();
  const std::string path = dir_.File("table.txt");
  std::vector<std::string> alone;
  for (const auto &values : in.records) alone.push_back(RecordOf(in.shape, values));
  ASSERT_EQ(alone, ReadRecords(WriteBytes(path, in.bytes), in.shape));

  const std::size_t n = in.bytes.size();
  for (std::size_t edge : {std::size_t{IO_BUFFER_SIZE}, std::size_t{2 * IO_BUFFER_SIZE}}) {
    for (std::size_t k = edge - n; k <= edge + 1; ++k) {
      SCOPED_TRACE(testing::Message() << "edge " << edge << ", k " << k);
      std::string skipped(k, ' ');
      for (std::size_t i = 1; i < k; i += 2) skipped[i] = '\0';
      EXPECT_EQ(alone, ReadRecords(WriteBytes(path, skipped + in.bytes), in.shape));

      std::vector<std::string> behindLine = {RecordOf(in.shape, {std::string(k - 2, 'x')})};
      behindLine.insert(behindLine.end(), alone.begin(), alone.end());
      EXPECT_EQ(
          behindLine,
          ReadRecords(WriteBytes(path, std::string(k - 2, 'x') + "\r\n" + in.bytes), in.shape));
      if (HasFailure()) return;  // one k is enough to see the fault
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, BoundarySweep, ::testing::ValuesIn(ShortInputs()),
                         [](const ::testing::TestParamInfo<ShortInput> &p) {
                           return p.param.name;
                         });

// How the long part of a long line is made.
enum class LongPart {
  ENCLOSED,        // an enclosed value far wider than its field: dropped to the closing enclosure
  PLAIN,           // an unenclosed value far wider than its field: dropped to the separator
  LEADING_BLANKS,  // blanks before a short value: skipped
  STORED_WHOLE,    // an enclosed value as wide as its field: stored across the refills
};

struct LongCase {
  const char *name;
  LongPart part;
  bool fBlankMode;
};
void PrintTo(const LongCase &c, std::ostream *os) {
  *os << c.name;
}

class LongLines : public ::testing::TestWithParam<LongCase> {
 protected:
  void SetUp() override { host::Driver::Get().Registered(); }
  ScratchDir dir_;
};

// Three character fields; the line's long part is in one of them and the
// line, CR LF included, is `length` bytes long.  The line reads as if it
// were short, and the line after it reads whole.
TEST_P(LongLines, ReadLikeShortOnesAndTheNextLineReadsWhole) {
  const LongCase &c = GetParam();
  constexpr std::uint32_t WIDTH = 8;
  const std::string sep = c.fBlankMode ? " " : ",";
  const std::string enc = c.fBlankMode ? "" : "\"";
  const std::string next =
      enc + "n1" + enc + sep + enc + "n2" + enc + sep + enc + "n3" + enc + "\r\n";
  for (std::size_t length :
       {std::size_t{IO_BUFFER_SIZE - 1}, std::size_t{IO_BUFFER_SIZE},
        std::size_t{IO_BUFFER_SIZE + 1}, std::size_t{3 * IO_BUFFER_SIZE + 7}}) {
    for (std::size_t where = 0; where < 3; ++where) {
      SCOPED_TRACE(testing::Message()
                   << "line of " << length << " bytes, long part in field " << where);
      // The line without its long part, to learn how long that part must be.
      auto line = [&](const std::string &longPart) {
        std::string s;
        for (std::size_t i = 0; i < 3; ++i) {
          if (i) s += sep;
          s += i == where ? longPart : enc + std::string(1, static_cast<char>('a' + i)) + "v" + enc;
        }
        return s + "\r\n";
      };
      const std::size_t fill = length - line("").size();
      std::string longPart, stored;
      switch (c.part) {
        case LongPart::ENCLOSED:
        case LongPart::STORED_WHOLE: {
          std::string value(fill - 2, 'L');
          for (std::size_t i = 0; i < value.size(); i += 7)
            value[i] = static_cast<char>('0' + i % 10);
          longPart = "\"" + value + "\"";
          stored = c.part == LongPart::STORED_WHOLE ? value : value.substr(0, WIDTH);
          break;
        }
        case LongPart::PLAIN: {
          std::string value(fill, 'P');
          value[0] = 'Q';
          longPart = value;
          stored = value.substr(0, WIDTH);
          break;
        }
        case LongPart::LEADING_BLANKS:
          longPart = std::string(fill - 2, ' ') + "lb";
          stored = "lb";
          break;
      }
      const std::string first = line(longPart);
      ASSERT_EQ(length, first.size());

      Shape shape{{{"A", TYPE_STRING, WIDTH}, {"B", TYPE_STRING, WIDTH}, {"C", TYPE_STRING, WIDTH}},
                  c.fBlankMode ? "b" : "\""};
      if (c.part == LongPart::STORED_WHOLE)
        shape.fields[where].len = static_cast<std::uint32_t>(stored.size());
      std::vector<std::string> values = {"av", "bv", "cv"};
      values[where] = stored;
      const std::vector<std::string> want = {RecordOf(shape, values),
                                             RecordOf(shape, {"n1", "n2", "n3"})};
      const std::string path = WriteBytes(dir_.File("long.txt"), first + next + "\x1a");
      EXPECT_EQ(want, ReadRecords(path, shape));
      if (HasFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Parts, LongLines,
    ::testing::Values(LongCase{"enclosed_value", LongPart::ENCLOSED, false},
                      LongCase{"plain_value", LongPart::PLAIN, false},
                      LongCase{"leading_blanks", LongPart::LEADING_BLANKS, false},
                      LongCase{"stored_whole", LongPart::STORED_WHOLE, false},
                      LongCase{"blank_mode_value", LongPart::PLAIN, true},
                      LongCase{"blank_mode_leading_blanks", LongPart::LEADING_BLANKS, true}),
    [](const ::testing::TestParamInfo<LongCase> &p) { return p.param.name; });

}  // namespace
