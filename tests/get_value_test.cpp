// get_value_test.cpp - field text as host values: the numeric text fix-up on
// its own and through get-value, logical, character and date fields, types
// without a value, loading on demand, and tables written by hand in each
// mode read back value by value.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/numeric_text.h"
#include "frame/errors.h"
#include "host/host.h"
#include "host/runtime_control.h"
#include "test_support.h"

namespace {

using testsupport::C;
using testsupport::D;
using testsupport::L;
using testsupport::N;
using testsupport::OpenBytes;

// ---- The fix-up on its own ------------------------------------------------

struct Fixup {
  const char *text;
  std::uint32_t width, dec;
  const char *expected;
};

TEST(NumericText, FixUp) {
  const Fixup cases[] = {
      {"12    ", 6, 2, "12.   "},
      {"-7    ", 6, 2, "-7.   "},
      {"1.5   ", 6, 2, "1.5   "},  // a point elsewhere: unchanged
      {"1.2.3 ", 6, 2, "1.2.3 "},  // the last point counts
      {".5    ", 6, 2, "0.5   "},
      {".125", 4, 2, "0.12"},  // moved right, the last character lost
      {"      ", 6, 2, " .    "},
      {"  12  ", 6, 2, "  12. "},
      {"42    ", 6, 0, "42.   "},
      {"5  ", 3, 1, "5. "},
      {"   ", 3, 1, " . "},
      {".5", 2, 1, ".5"},      // decimals one less than the width: no fix-up
      {"15", 2, 1, "15"},      // the same without a point
      {"7", 1, 0, "7"},        // width 1, no decimals: no fix-up
      {"123 ", 4, 1, "123."},  // the point goes after the text, no digit lost
      {"12345 ", 6, 2, "12345."},
      {"123456", 6, 0, "123456"},  // the text fills the width: unchanged
      {"12  ", 4, 4, "12  "},      // decimals not less than the width: no point written
      {".5  ", 4, 4, "0.5 "},      // ...but a leading point still gains its 0
      {".5", 2, 7, "0."},
  };
  for (const Fixup &c : cases) {
    SCOPED_TRACE(std::string(c.text) + " W" + std::to_string(c.width) + " D" +
                 std::to_string(c.dec));
    std::string text = c.text;
    ASSERT_EQ(text.size(), c.width);
    text.push_back('#');  // a guard byte after the width
    vrg::FixNumericText(text.data(), c.width, c.dec);
    EXPECT_EQ(text, std::string(c.expected) + "#");
  }
}

TEST(NumericText, NoTextAndNoWidthChangeNothing) {
  vrg::FixNumericText(nullptr, 6, 2);
  char guard[2] = {'#', '#'};
  vrg::FixNumericText(guard, 0, 0);
  vrg::FixNumericText(guard, 0, 3);
  EXPECT_EQ(guard[0], '#');
  EXPECT_EQ(guard[1], '#');
}

// ---- Through get-value ------------------------------------------------------

// The fix-up works on the host's copy: numbers that fill their field keep
// every digit, and the record buffer is never changed.
TEST(GetValue, NumbersThroughTheFixUp) {
  struct {
    host::Field field;
    std::string text;
    std::uint32_t type;
    double value;
  } cases[] = {
      {N(6, 0), "123456", TYPE_LONG, 123456}, {N(6, 2), "12345", TYPE_FLOAT, 12345},
      {N(4, 1), "123", TYPE_FLOAT, 123},      {N(4, 2), ".125", TYPE_FLOAT, 0.12},
      {N(6, 2), "-7", TYPE_FLOAT, -7},        {N(6, 2), "", TYPE_FLOAT, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    testsupport::ScratchDir dir;
    host::Table t;
    OpenBytes(t, dir, {c.field}, c.text + "\r\n");
    const std::string before(reinterpret_cast<const char *>(t.wa()->pRecord),
                             t.wa()->ulRecordLength);
    host::Value v;
    ASSERT_EQ(t.Get(0, v), 0);
    EXPECT_EQ(v.type, c.type);
    EXPECT_DOUBLE_EQ(c.type == TYPE_LONG ? v.l : v.d, c.value);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(t.wa()->pRecord), t.wa()->ulRecordLength),
              before);
  }
}

// Only the first character of a logical field counts.
TEST(GetValue, LogicalFirstCharacter) {
  const std::string marks = "YyTtFN1? ";
  const std::string truths = "YyTt";
  std::string bytes;
  for (char m : marks) bytes += std::string(1, m) + "\r\n";
  testsupport::ScratchDir dir;
  host::Table t;
  OpenBytes(t, dir, {L()}, bytes);
  for (char m : marks) {
    SCOPED_TRACE(std::string(1, m));
    host::Value v;
    ASSERT_EQ(t.Get(0, v), 0);
    EXPECT_EQ(v.type, TYPE_LOGIC);
    EXPECT_EQ(v.l, truths.find(m) != std::string::npos ? 1 : 0);
    ASSERT_EQ(t.Skip(), 0);
  }
  EXPECT_TRUE(t.Eof());
}

TEST(GetValue, CharacterIsTheWholeWidthAndDateIsConverted) {
  testsupport::ScratchDir dir;
  host::Table t;
  OpenBytes(t, dir, {C(10), D(), D()}, "abc,20240229,\r\n");
  host::Value v;
  ASSERT_EQ(t.Get(0, v), 0);
  EXPECT_EQ(v.type, TYPE_STRING);
  EXPECT_EQ(v.s, "abc       ");
  ASSERT_EQ(t.Get(1, v), 0);
  EXPECT_EQ(v.type, TYPE_DATE);
  EXPECT_EQ(v.date, 20240229u);
  ASSERT_EQ(t.Get(2, v), 0);
  EXPECT_EQ(v.type, TYPE_DATE);
  EXPECT_EQ(v.date, 0u);  // a blank date field is the empty date
}

// A field type without a value raises 1120 and leaves the cell as it was.
TEST(GetValue, TypesWithoutAValueAreRefused) {
  const std::uint32_t types[] = {0, 1, 4, 5, 6, 9, 18};
  std::vector<host::Field> fields;
  for (std::uint32_t type : types) fields.push_back({"X", type, 2});
  testsupport::ScratchDir dir;
  host::Table t;
  OpenBytes(t, dir, fields, "1,2,3,4,5,6,7\r\n");
  for (std::uint32_t i = 0; i < std::size(types); ++i) {
    SCOPED_TRACE(types[i]);
    t.area().ClearRaised();
    ValueCell cell{0x1234, 99};
    EXPECT_EQ(t.area().Call<MethodValue>(SLOT_GETVALUE, i, &cell), host::ERROR_ANSWER);
    EXPECT_EQ(cell.ulValue, 0x1234u);
    EXPECT_EQ(cell.uiType, 99u);
    testsupport::ExpectRaised(t.Raised(), SITE_TYPE, KIND_TYPE);
  }
}

// After a rewind the first get-value loads line 1; later ones read the
// loaded record without touching the file or the buffer.
TEST(GetValue, LoadsTheRecordOnceOnDemand) {
  testsupport::ScratchDir dir;
  host::Table t;
  OpenBytes(t, dir, {C(3), C(3)}, "A,B\r\nP,Q\r\n");
  ASSERT_EQ(t.Skip(), 0);
  ASSERT_EQ(t.GoTop(), 0);
  host::Value v;
  ASSERT_EQ(t.Get(1, v), 0);
  EXPECT_EQ(v.s, "B  ");
  const std::uint32_t pos = t.ext()->ulBufferPos;
  brelom::ClearRecords();
  ASSERT_EQ(t.Get(0, v), 0);
  EXPECT_EQ(v.s, "A  ");
  EXPECT_TRUE(brelom::Transfers().empty());
  EXPECT_EQ(t.ext()->ulBufferPos, pos);
  EXPECT_EQ(t.Recno(), 1u);
}

// A host holding a record's values together: GetKept leaves each answer in
// the pool, so every text stays as read while the rest of the record is
// got, and the record's scope releases them all at once.  Get releases its
// answer before it returns.
TEST(GetValue, KeptValuesOfARecordStayAsReadUntilTheirScopeEnds) {
  testsupport::ScratchDir dir;
  host::Table t;
  OpenBytes(t, dir, {C(3), N(4, 1), C(2)}, "ABC,1.5,XY\r\n");
  const std::size_t live = brelom::LiveValues();
  {
    const host::ValueScope record;
    host::Value v[3];
    for (std::uint32_t i = 0; i < 3; ++i) ASSERT_EQ(t.GetKept(i, v[i]), 0);
    EXPECT_EQ(v[0].s, "ABC");
    EXPECT_EQ(v[1].d, 1.5);
    EXPECT_EQ(v[2].s, "XY");
    EXPECT_GT(brelom::LiveValues(), live) << "held in the pool";
  }
  EXPECT_EQ(brelom::LiveValues(), live);
  host::Value v;
  ASSERT_EQ(t.Get(0, v), 0);
  EXPECT_EQ(v.s, "ABC") << "valid until the next host value is made";
  EXPECT_EQ(brelom::LiveValues(), live);
}

// ---- Tables written by hand -------------------------------------------------

struct Expected {
  std::string name;
  double amount;
  std::uint32_t date;
  bool flag;
  std::string note;
};

TEST(GetValue, HandWrittenTablesReadBackExactly) {
  const std::vector<host::Field> fields = {C(10), N(8, 2), D(), L(), C(5)};
  struct {
    const char *file;
    const char *enclosure;
    std::vector<Expected> rows;
  } tables[] = {
      {"read_enclosure_mode.txt",
       "",
       {{"Smith     ", 12.5, 20240131, true, "x y  "},
        {"  Jones   ", -3, 19991231, false, "     "},
        {"O'Neil    ", 0.5, 0, true, "a,b  "}}},
      {"read_blank_mode.txt",
       "b",
       {{"Smith     ", 12.5, 20240131, true, "x    "},
        {"Jones     ", -3, 19991231, false, "\"\"   "},
        {"O'Neil    ", 0.5, 20000229, true, "a,b  "}}},
  };
  for (const auto &table : tables) {
    SCOPED_TRACE(table.file);
    host::Table t;
    ASSERT_EQ(t.Layout(fields), 0);
    if (*table.enclosure) t.SetEnclosure(table.enclosure);
    ASSERT_EQ(t.Open(std::string(VRG_FIXTURES) + "/" + table.file), 0);
    for (const Expected &row : table.rows) {
      SCOPED_TRACE(row.name);
      ASSERT_FALSE(t.Eof());
      host::Value v;
      ASSERT_EQ(t.Get(0, v), 0);
      EXPECT_EQ(v.s, row.name);
      ASSERT_EQ(t.Get(1, v), 0);
      EXPECT_EQ(v.type, TYPE_FLOAT);
      EXPECT_DOUBLE_EQ(v.d, row.amount);
      ASSERT_EQ(t.Get(2, v), 0);
      EXPECT_EQ(v.date, row.date);
      ASSERT_EQ(t.Get(3, v), 0);
      EXPECT_EQ(v.l, row.flag ? 1 : 0);
      ASSERT_EQ(t.Get(4, v), 0);
      EXPECT_EQ(v.s, row.note);
      ASSERT_EQ(t.Skip(), 0);
    }
    EXPECT_TRUE(t.Eof());
  }
}

}  // namespace
