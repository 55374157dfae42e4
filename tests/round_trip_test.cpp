// round_trip_test.cpp - records written through the driver and read back
// through it give back the same values, in enclosure mode and blank mode,
// over files of many buffers.
//
// The values are those the format can hold: no enclosure byte inside a
// character value in enclosure mode; in blank mode no blank inside or
// before a character value and no empty field (an empty field leaves two
// adjacent separators, which read as one).  Record lengths vary so that
// lines start and end at every kind of place across the 4096-byte buffer
// edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/text_format.h"
#include "host/host.h"
#include "host/runtime_control.h"
#include "test_support.h"

namespace {

using host::Field;
using host::Table;
using host::Value;
using vrg::IO_BUFFER_SIZE;

enum : std::uint32_t { NAME, AMOUNT, DAY, FLAG, CODE, COUNT, NOTE };

const std::vector<Field> FIELDS = {
    {"name", TYPE_STRING, 12}, {"amount", TYPE_FLOAT, 10, 2}, {"day", TYPE_DATE, 8},
    {"flag", TYPE_LOGIC, 1},   {"code", TYPE_STRING, 1},      {"count", TYPE_FLOAT, 6, 0},
    {"note", TYPE_STRING, 60},
};

// One record as the host puts it.
struct Row {
  std::string name, code, note;
  std::int32_t cents = 0;  // amount * 100
  std::uint32_t day = 0;   // YYYYMMDD, 0 the empty date
  bool flag = false;
  std::int32_t count = 0;
};

// The character value as a field of `width` reads back: cut, blank-padded.
std::string AsField(const std::string &s, std::size_t width) {
  std::string f = s.substr(0, width);
  f.resize(width, ' ');
  return f;
}

// Rows of random values the mode can hold.  `enclosure` is 0 in blank mode.
std::vector<Row> MakeRows(std::size_t n, std::uint8_t enclosure, std::uint32_t seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // Bytes for character values: letters, digits, punctuation, bytes above
  // 0x7F; the separators and quotes where the mode allows them.
  std::string alphabet = "abcXYZ019.-;:\xE9\xFC\xA0\xFF";
  if (enclosure != 0) alphabet += " ,";
  for (char q : {'"', '\''})
    if (static_cast<std::uint8_t>(q) != enclosure) alphabet += q;
  auto text = [&](int lo, int hi) {
    std::string s(static_cast<std::size_t>(pick(lo, hi)), ' ');
    for (char &c : s) c = alphabet[static_cast<std::size_t>(pick(0, int(alphabet.size()) - 1))];
    return s;
  };
  const int minText = enclosure != 0 ? 0 : 1;
  std::vector<Row> rows(n);
  for (Row &r : rows) {
    r.name = text(minText, 14);  // may be longer than its field: cut
    r.code = text(minText, 1);
    r.note = text(minText, 60);
    if (enclosure != 0 && pick(0, 4) == 0) r.note = "  " + r.note;  // leading blanks are data
    r.cents = pick(-99999999, 999999999);
    r.day = (enclosure != 0 && pick(0, 5) == 0)
                ? 0
                : static_cast<std::uint32_t>(pick(1900, 2099) * 10000 + pick(1, 12) * 100 +
                                             pick(1, 28));
    r.flag = pick(0, 1) != 0;
    r.count = pick(-99999, 999999);
  }
  return rows;
}

class RoundTripTest : public ::testing::TestWithParam<const char *> {
 protected:
  void SetUp() override {
    host::Driver::Get().Registered();  // registration's own blocks are not the table's
    brelom::ResetFaults();
    brelom::SetSetting1(false);
  }
  testsupport::ScratchDir dir_;
};

TEST_P(RoundTripTest, ValuesWrittenReadBackTheSame) {
  const std::string enclosureText = GetParam();
  const std::uint8_t enclosure =
      vrg::NormalisedEnclosure(static_cast<std::uint8_t>(enclosureText[0]));
  const std::vector<Row> rows = MakeRows(1500, enclosure, 20240131u + enclosure);
  const std::string path = dir_.File("round.txt");
  const std::uint64_t live = brelom::Allocations().live;

  {
    Table w;
    ASSERT_EQ(0, w.Layout(FIELDS));
    ASSERT_EQ(0, w.SetEnclosure(enclosureText));
    ASSERT_EQ(0, w.Create(path));
    for (const Row &r : rows) {
      ASSERT_EQ(0, w.Append());
      ASSERT_EQ(0, w.Put(NAME, Value::String(r.name)));
      ASSERT_EQ(0, w.Put(AMOUNT, Value::Float(r.cents / 100.0)));
      ASSERT_EQ(0, w.Put(DAY, Value::Date(r.day)));
      ASSERT_EQ(0, w.Put(FLAG, Value::Logic(r.flag)));
      ASSERT_EQ(0, w.Put(CODE, Value::String(r.code)));
      ASSERT_EQ(0, w.Put(COUNT, Value::Long(r.count)));
      ASSERT_EQ(0, w.Put(NOTE, Value::String(r.note)));
    }
    ASSERT_EQ(0, w.Close());
  }
  const std::string bytes = testsupport::ReadBytes(path);
  ASSERT_GT(bytes.size(), 10 * IO_BUFFER_SIZE);
  EXPECT_EQ('\x1A', bytes.back());
  EXPECT_EQ(1u, std::count(bytes.begin(), bytes.end(), '\x1A'));

  Table r;
  ASSERT_EQ(0, r.Layout(FIELDS));
  ASSERT_EQ(0, r.SetEnclosure(enclosureText));
  ASSERT_EQ(0, r.Open(path));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(i + 1));
    ASSERT_FALSE(r.Eof());
    const Row &row = rows[i];
    Value v;
    ASSERT_EQ(0, r.Get(NAME, v));
    EXPECT_EQ(AsField(row.name, 12), v.s);
    ASSERT_EQ(0, r.Get(AMOUNT, v));
    EXPECT_DOUBLE_EQ(row.cents / 100.0, v.type == TYPE_LONG ? v.l : v.d);
    ASSERT_EQ(0, r.Get(DAY, v));
    EXPECT_EQ(row.day, v.date);
    ASSERT_EQ(0, r.Get(FLAG, v));
    EXPECT_EQ(row.flag ? 1 : 0, v.l);
    ASSERT_EQ(0, r.Get(CODE, v));
    EXPECT_EQ(AsField(row.code, 1), v.s);
    ASSERT_EQ(0, r.Get(COUNT, v));
    EXPECT_EQ(TYPE_LONG, v.type);
    EXPECT_EQ(row.count, v.l);
    ASSERT_EQ(0, r.Get(NOTE, v));
    EXPECT_EQ(AsField(row.note, 60), v.s);
    if (HasFailure()) break;  // one broken record is enough to show
    ASSERT_EQ(0, r.Skip());
  }
  EXPECT_TRUE(r.Eof());
  ASSERT_EQ(0, r.Close());
  EXPECT_EQ(live, brelom::Allocations().live);
}

// A short record after a filler record of every length around the buffer
// size, so that the short line, its separators and its CR LF each fall on
// the buffer edge in turn.
TEST_P(RoundTripTest, RecordShiftedAcrossTheBufferEdge) {
  const std::string enclosureText = GetParam();
  const std::vector<Field> fields = {{"text", TYPE_STRING, IO_BUFFER_SIZE + 8},
                                     {"number", TYPE_FLOAT, 7, 2},
                                     {"flag", TYPE_LOGIC, 1}};
  for (std::uint32_t filler = IO_BUFFER_SIZE - 24; filler <= IO_BUFFER_SIZE + 4; ++filler) {
    SCOPED_TRACE("filler of " + std::to_string(filler));
    const std::string path = dir_.File("shift.txt");
    const std::string fillText(filler, 'f');
    {
      Table w;
      ASSERT_EQ(0, w.Layout(fields));
      ASSERT_EQ(0, w.SetEnclosure(enclosureText));
      ASSERT_EQ(0, w.Create(path));
      ASSERT_EQ(0, w.Append());
      ASSERT_EQ(0, w.Put(0, Value::String(fillText)));
      ASSERT_EQ(0, w.Put(1, Value::Float(1)));
      ASSERT_EQ(0, w.Put(2, Value::Logic(false)));
      ASSERT_EQ(0, w.Append());
      ASSERT_EQ(0, w.Put(0, Value::String("ab")));
      ASSERT_EQ(0, w.Put(1, Value::Float(-2.5)));
      ASSERT_EQ(0, w.Put(2, Value::Logic(true)));
      ASSERT_EQ(0, w.Close());
    }
    Table r;
    ASSERT_EQ(0, r.Layout(fields));
    ASSERT_EQ(0, r.SetEnclosure(enclosureText));
    ASSERT_EQ(0, r.Open(path));
    Value v;
    ASSERT_EQ(0, r.Get(0, v));
    EXPECT_EQ(AsField(fillText, IO_BUFFER_SIZE + 8), v.s);
    ASSERT_EQ(0, r.Skip());
    ASSERT_FALSE(r.Eof());
    ASSERT_EQ(0, r.Get(0, v));
    EXPECT_EQ(AsField("ab", IO_BUFFER_SIZE + 8), v.s);
    ASSERT_EQ(0, r.Get(1, v));
    EXPECT_DOUBLE_EQ(-2.5, v.type == TYPE_LONG ? v.l : v.d);
    ASSERT_EQ(0, r.Get(2, v));
    EXPECT_EQ(1, v.l);
    ASSERT_EQ(0, r.Skip());
    EXPECT_TRUE(r.Eof());
    ASSERT_EQ(0, r.Close());
    if (HasFailure()) break;
  }
}

// Names the modes in test names.
std::string ModeName(const ::testing::TestParamInfo<const char *> &param) {
  const std::string p = param.param;
  if (p.empty()) return "DoubleQuote";
  return p == "'" ? "SingleQuote" : "BlankMode";
}

INSTANTIATE_TEST_SUITE_P(Modes, RoundTripTest, ::testing::Values("", "'", "b"), ModeName);

}  // namespace
