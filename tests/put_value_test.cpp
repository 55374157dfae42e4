// put_value_test.cpp - values into fields: the accepted pairs of tag and
// field type and the text each leaves, refusals and overflow with their
// failure records, strings that would break a line, and no allocation.
//
// Every case runs on one created table whose record buffer is first filled
// with '#', so a case shows both the field it changed and that nothing else
// moved.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "frame/errors.h"
#include "host/host.h"
#include "host/runtime_control.h"
#include "test_support.h"

namespace {

using namespace std::string_literals;
using host::Field;
using host::Table;
using host::Value;
using testsupport::ExpectRaised;

// Field indexes of the table below.
enum : std::uint32_t { CHAR10, NUM8_2, NUM5_0, DATE, LOGIC, CHAR3, OTHER5, NUM1_0 };

const std::vector<Field> FIELDS = {
    {"c10", TYPE_STRING, 10},
    {"n8", TYPE_FLOAT, 8, 2},
    {"n5", TYPE_FLOAT, 5, 0},
    {"d", TYPE_DATE, 8},
    {"l", TYPE_LOGIC, 1},
    {"c3", TYPE_STRING, 3},
    {"x", 5, 4},
    {"n1", TYPE_FLOAT, 1, 0},
};

class PutValueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    brelom::ResetFaults();
    brelom::SetSetting1(false);
    ASSERT_EQ(0, t_.Layout(FIELDS));
    ASSERT_EQ(0, t_.Create(dir_.File("put.txt")));
    ASSERT_EQ(0, t_.Append());
  }

  // Fills the record with '#' and clears the pending mark and the records
  // of raised failures.
  void Reset() {
    std::memset(t_.wa()->pRecord, '#', t_.wa()->ulRecordLength);
    t_.wa()->fRecordChanged = 0;
    t_.area().ClearRaised();
  }
  std::string Record() {
    return std::string(reinterpret_cast<const char *>(t_.wa()->pRecord), t_.wa()->ulRecordLength);
  }
  // The record expected when field `index` holds `text` and the rest '#'.
  std::string RecordWith(std::uint32_t index, const std::string &text) {
    std::string r(t_.wa()->ulRecordLength, '#');
    r.replace(t_.wa()->pFieldOffsets[index], text.size(), text);
    return r;
  }

  testsupport::ScratchDir dir_;
  Table t_;
};

TEST_F(PutValueTest, AcceptedPairsLeaveTheirText) {
  const struct {
    const char *name;
    std::uint32_t field;
    Value value;
    std::string text;  // the field's whole width afterwards
  } cases[] = {
      {"LONG into numeric", NUM8_2, Value::Long(42), "   42.00"},
      {"negative LONG", NUM8_2, Value::Long(-7), "   -7.00"},
      {"FLOAT into numeric", NUM8_2, Value::Float(-3.14159), "   -3.14"},
      {"LONG filling the width", NUM5_0, Value::Long(12345), "12345"},
      {"LONG filling width 1", NUM1_0, Value::Long(9), "9"},
      {"FLOAT rounded into width 1", NUM1_0, Value::Float(9.4), "9"},
      {"DATE into date", DATE, Value::Date(20240131), "20240131"},
      {"empty DATE", DATE, Value::Date(0), "        "},
      {"STRING into character", CHAR10, Value::String("abc"), "abc       "},
      {"STRING cut to the width", CHAR3, Value::String("abcdef"), "abc"},
      {"empty STRING", CHAR10, Value::String(""), "          "},
      {"STRING with the enclosure byte", CHAR10, Value::String("ab\"cd"), "ab\"cd     "},
      {"STRING whose line break lies beyond the width", CHAR3, Value::String("abc\r\n"), "abc"},
      {"LOGIC true", LOGIC, Value::Logic(true), "T"},
      {"LOGIC false", LOGIC, Value::Logic(false), "F"},
      {"LOGIC payload 2", LOGIC, Value::Tagged(TYPE_LOGIC, 2), "T"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    EXPECT_EQ(0, t_.Put(c.field, c.value));
    EXPECT_EQ(RecordWith(c.field, c.text), Record());
    EXPECT_EQ(1u, t_.wa()->fRecordChanged);
    EXPECT_TRUE(t_.Raised().empty());
  }
}

// Every pair outside the accepted ones raises 1120 with the value's tag and
// leaves the record as it was; the record still counts as changed.
TEST_F(PutValueTest, RefusedPairsLeaveTheRecordUntouched) {
  const struct {
    std::uint32_t field;
    Value value;
  } cases[] = {
      {CHAR10, Value::Long(1)},
      {NUM8_2, Value::String("1")},
      {CHAR10, Value::Date(20240131)},
      {DATE, Value::Float(1.5)},
      {NUM8_2, Value::Logic(true)},
      {LOGIC, Value::String("T")},
      {DATE, Value::String("20240131")},
      {OTHER5, Value::String("abcd")},
      {OTHER5, Value::Long(1)},
      {CHAR10, Value::Tagged(0, 0)},
      {NUM8_2, Value::Tagged(4, 0)},
      {CHAR10, Value::Tagged(5, 0)},
      {LOGIC, Value::Tagged(6, 0)},
      {DATE, Value::Tagged(9, 0)},
      {NUM8_2, Value::Tagged(TYPE_HANDLE, 3)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("field " + std::to_string(c.field) + ", tag " + std::to_string(c.value.type));
    Reset();
    const std::string before = Record();
    EXPECT_EQ(host::ERROR_ANSWER, t_.Put(c.field, c.value));
    EXPECT_EQ(before, Record());
    EXPECT_EQ(1u, t_.wa()->fRecordChanged);
    ExpectRaised(t_.Raised(), SITE_TYPE, KIND_TYPE, 0, c.value.type);
  }
}

// A number too wide for its field raises 1121; the host's '*' text stays
// in the field and is written out with the record.
TEST_F(PutValueTest, OverflowKeepsTheStarTextAndIsWrittenOut) {
  const struct {
    std::uint32_t field;
    Value value;
    std::string text;
  } cases[] = {
      {NUM5_0, Value::Long(123456), "*****"},
      {NUM1_0, Value::Long(10), "*"},
      {NUM1_0, Value::Long(-1), "*"},
      {NUM1_0, Value::Float(9.5), "*"},
      {NUM8_2, Value::Long(-1000000), "********"},
      {NUM8_2, Value::Float(1e9), "********"},
      {NUM8_2, Value::Float(std::numeric_limits<double>::quiet_NaN()), "********"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text + " tag " + std::to_string(c.value.type));
    Reset();
    EXPECT_EQ(host::ERROR_ANSWER, t_.Put(c.field, c.value));
    EXPECT_EQ(RecordWith(c.field, c.text), Record());
    EXPECT_EQ(1u, t_.wa()->fRecordChanged);
    ExpectRaised(t_.Raised(), SITE_OVERFLOW, KIND_OVERFLOW, 0, c.value.type);
  }

  ASSERT_EQ(0, t_.Append());  // blank record
  EXPECT_EQ(host::ERROR_ANSWER, t_.Put(NUM5_0, Value::Long(-99999)));
  ASSERT_EQ(0, t_.Close());
  const std::string file = testsupport::ReadBytes(dir_.File("put.txt"));
  EXPECT_EQ("\"\",,*****,,,\"\",,\r\n\x1A", file.substr(file.size() - 19));
}

// CR, LF and 0x1A inside the part of a string that lands in the field would
// split the record or end the table: refused with 1120 and tag 7, the field
// keeping its earlier value.
TEST_F(PutValueTest, StringsThatWouldBreakTheLineAreRefused) {
  const std::string bad[] = {"ab\rcd", "ab\ncd", "ab\x1A", "\r\n", "abcdefghi\n"};
  for (const std::string &s : bad) {
    SCOPED_TRACE(testing::PrintToString(s));
    Reset();
    ASSERT_EQ(0, t_.Put(CHAR10, Value::String("old")));
    const std::string before = Record();
    const std::uint64_t allocs = brelom::Allocations().allocs;
    EXPECT_EQ(host::ERROR_ANSWER, t_.Put(CHAR10, Value::String(s)));
    EXPECT_EQ(allocs, brelom::Allocations().allocs);
    EXPECT_EQ(before, Record());
    EXPECT_EQ(1u, t_.wa()->fRecordChanged);
    ExpectRaised(t_.Raised(), SITE_TYPE, KIND_TYPE, 0, TYPE_STRING);
  }
  // The refused value never reaches the file.
  ASSERT_EQ(0, t_.Close());
  EXPECT_EQ("\"old\",########,#####,########,#,\"###\",,#\r\n\x1A",
            testsupport::ReadBytes(dir_.File("put.txt")));
}

TEST_F(PutValueTest, NoAllocationWhileValuesArePut) {
  const std::uint64_t allocs = brelom::Allocations().allocs;
  for (int i = 0; i < 100; ++i) {
    t_.Put(CHAR10, Value::String("row" + std::to_string(i)));
    t_.Put(NUM8_2, Value::Float(i * 0.25));
    t_.Put(NUM5_0, Value::Long(i * 1000));
    t_.Put(DATE, Value::Date(20240101 + i % 28));
    t_.Put(LOGIC, Value::Logic(i % 2 != 0));
    t_.Put(CHAR10, Value::Long(i));  // refused
    ASSERT_EQ(0, t_.Append());
  }
  EXPECT_EQ(allocs, brelom::Allocations().allocs);
}

}  // namespace
