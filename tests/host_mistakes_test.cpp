// host_mistakes_test.cpp - callers that break the contract: layouts too
// large for 32-bit sizes, more fields than announced, a second layout or a
// second open on an open table, an enclosure that would break the lines,
// and values put or counters moved on a created table before its first
// record.  Each is refused with 1120 (kind 33) or handled soundly, and
// leaves the table as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frame/errors.h"
#include "frame/host_records.h"
#include "host/host.h"
#include "host/runtime_control.h"
#include "test_support.h"

namespace {

using testsupport::C;
using testsupport::ExpectRaised;
using testsupport::FieldText;
using testsupport::N;
using testsupport::OpenBytes;
using testsupport::ReadBytes;
using testsupport::ScratchDir;

constexpr const char *TWO_LINES = "\"ab\",\"cd\"\r\n\"ef\",\"gh\"\r\n\x1a";

// The refusal every misuse gets: `misuse` answers the error method's answer
// and raises one record, 1120 kind 33, after those raised before it.
template <typename Misuse>
void ExpectRefused(host::Table &t, Misuse &&misuse) {
  const std::size_t before = t.Raised().size();
  EXPECT_EQ(misuse(), host::ERROR_ANSWER);
  ExpectRaised(std::vector<ErrorRecord>(t.Raised().begin() + before, t.Raised().end()), SITE_TYPE,
               KIND_TYPE);
}

// 65537 fields of width 65535 would take the record length to 2^32, that
// is 0.  Fields are taken while the longest line the writer can give (CR
// LF, then per field its width, a separator and two enclosure bytes) fits
// 32 bits; the next one is refused, and neither it nor any later call
// changes the layout or reaches the parent.
TEST(OversizedLayout, FieldsThatWouldWrapTheRecordLengthAreRefused) {
  constexpr std::uint32_t WIDTH = 65535;
  constexpr std::uint32_t COUNT = 65537;
  constexpr std::uint64_t TAKEN = (0xFFFFFFFFull - 2) / (WIDTH + 3);
  host::Table t;
  host::parent::Reset();
  const std::vector<host::Field> fields(COUNT, C(WIDTH));
  ExpectRefused(t, [&] { return t.Layout(fields); });
  EXPECT_EQ(t.wa()->uiFieldCount, TAKEN);
  EXPECT_EQ(host::parent::Calls(SLOT_ADDFIELD), TAKEN);
  EXPECT_EQ(t.wa()->ulRecordLength, 1 + TAKEN * WIDTH);
  EXPECT_EQ(t.wa()->pFieldOffsets[TAKEN - 1], 1 + (TAKEN - 1) * WIDTH);

  FieldDescriptor one{0, 0, TYPE_STRING, 1, 0, 0, 0, 0};
  const std::uint32_t ulLength = t.wa()->ulRecordLength;
  ExpectRefused(t, [&] { return t.area().Call<MethodField>(SLOT_ADDFIELD, &one); });
  EXPECT_EQ(t.wa()->ulRecordLength, ulLength);
  EXPECT_EQ(host::parent::Calls(SLOT_ADDFIELD), TAKEN);
  EXPECT_EQ(t.Close(), 0);
}

// A count whose offset block would not fit 32 bits is refused before the
// parent is asked; one field more than announced is refused and the
// announced fields stay where they are (the block's guards are checked
// when close gives it back).
TEST(OversizedLayout, CountBeyondThirtyTwoBitsAndAFieldBeyondTheCountAreRefused) {
  host::Table t;
  host::parent::Reset();
  ExpectRefused(t,
                [&] { return t.area().Call<MethodAreaCount>(SLOT_SETFIELDEXTENT, 0x40000000u); });
  EXPECT_EQ(host::parent::Calls(SLOT_SETFIELDEXTENT), 0u);
  EXPECT_EQ(t.wa()->pFieldOffsets, nullptr);

  ASSERT_EQ(t.area().Call<MethodAreaCount>(SLOT_SETFIELDEXTENT, 2u), 0);
  FieldDescriptor a{0, 0, TYPE_STRING, 3, 0, 0, 0, 0};
  FieldDescriptor b{0, 0, TYPE_FLOAT, 4, 0, 0, 0, 0};
  FieldDescriptor extra{0, 0, TYPE_DATE, 10, 0, 0, 0, 0};
  ASSERT_EQ(t.area().Call<MethodField>(SLOT_ADDFIELD, &a), 0);
  ASSERT_EQ(t.area().Call<MethodField>(SLOT_ADDFIELD, &b), 0);
  ExpectRefused(t, [&] { return t.area().Call<MethodField>(SLOT_ADDFIELD, &extra); });
  EXPECT_EQ(extra.uiLen, 10u) << "a refused field's descriptor is not touched";
  EXPECT_EQ(t.wa()->uiFieldCount, 2u);
  EXPECT_EQ(t.wa()->ulRecordLength, 8u);
  EXPECT_EQ(t.wa()->pFieldOffsets[0], 1u);
  EXPECT_EQ(t.wa()->pFieldOffsets[1], 4u);
  EXPECT_EQ(host::parent::Calls(SLOT_ADDFIELD), 2u);
  EXPECT_EQ(t.area().Call<MethodArea>(SLOT_CLOSE), 0);
}

// On an open table a second layout, a field, a second open and a create are
// refused without reaching the parent; the table reads on as before, from
// the same file, and its close gives back everything.
TEST(TableOpenedOnce, SecondLayoutAndSecondOpenLeaveTheOpenTableUntouched) {
  ScratchDir dir;
  host::Driver::Get().Registered();  // its saved table is no block of a table
  const std::size_t files = brelom::OpenFiles();
  const std::uint64_t blocks = brelom::Allocations().live;
  {
    host::Table t;
    OpenBytes(t, dir, {C(2), C(2)}, TWO_LINES);
    ASSERT_EQ(FieldText(t, 0), "ab");
    const WorkArea before = *t.wa();
    host::parent::Reset();

    ExpectRefused(t, [&] { return t.area().Call<MethodAreaCount>(SLOT_SETFIELDEXTENT, 40u); });
    FieldDescriptor f{0, 0, TYPE_STRING, 30, 0, 0, 0, 0};
    ExpectRefused(t, [&] { return t.area().Call<MethodField>(SLOT_ADDFIELD, &f); });
    ExpectRefused(t, [&] {
      return t.Open(testsupport::WriteBytes(dir.File("other.txt"), "\"zz\",\"zz\"\r\n"));
    });
    ExpectRefused(t, [&] { return t.Create(dir.File("new.txt")); });
    EXPECT_EQ(t.Raised().size(), 4u);
    for (std::uint32_t slot : {SLOT_SETFIELDEXTENT, SLOT_ADDFIELD, SLOT_OPEN, SLOT_CREATE})
      EXPECT_EQ(host::parent::Calls(slot), 0u) << slot;
    EXPECT_EQ(brelom::OpenFiles(), files + 1);
    EXPECT_EQ(t.wa()->hFile, before.hFile);
    EXPECT_EQ(t.wa()->pRecord, before.pRecord);
    EXPECT_EQ(t.wa()->pFieldOffsets, before.pFieldOffsets);
    EXPECT_EQ(t.wa()->ulRecordLength, before.ulRecordLength);

    EXPECT_EQ(FieldText(t, 0), "ab");
    ASSERT_EQ(t.Skip(), 0);
    EXPECT_EQ(FieldText(t, 0), "ef");
    EXPECT_EQ(FieldText(t, 1), "gh");
    EXPECT_EQ(t.Close(), 0);
  }
  EXPECT_EQ(brelom::OpenFiles(), files);
  EXPECT_EQ(brelom::Allocations().live, blocks);
}

// A created table refuses a second create and an open the same way, and
// writes its records as if nothing had been asked.
TEST(TableOpenedOnce, CreatedTableRefusesASecondCreateAndAnOpen) {
  ScratchDir dir;
  const std::string path = dir.File("t.txt");
  {
    host::Table t;
    ASSERT_EQ(t.Layout({C(2)}), 0);
    ASSERT_EQ(t.Create(path), 0);
    ASSERT_EQ(t.Append(), 0);
    ASSERT_EQ(t.Put(0, host::Value::String("ab")), 0);
    ExpectRefused(t, [&] { return t.Create(dir.File("second.txt")); });
    ExpectRefused(t, [&] { return t.Open(path); });
    ASSERT_EQ(t.Append(), 0);
    ASSERT_EQ(t.Put(0, host::Value::String("cd")), 0);
    EXPECT_EQ(t.Close(), 0);
  }
  EXPECT_EQ(ReadBytes(path), "\"ab\"\r\n\"cd\"\r\n\x1a");
  EXPECT_EQ(ReadBytes(dir.File("second.txt")), "") << "never created";
}

// Code 6 with a text that begins with CR, LF or 0x1A is refused (1120,
// kind 33) and the enclosure stays what it was, before open as on an open
// table; the table written afterwards reads back whole.
TEST(EnclosureRefused, LineBreaksAndTheEndMarkerNeverBecomeTheEnclosure) {
  for (const char *text : {"\r", "\n", "\x1a"}) {
    SCOPED_TRACE(static_cast<int>(text[0]));
    ScratchDir dir;
    const std::string path = dir.File("t.txt");
    {
      host::Table t;
      ASSERT_EQ(t.Layout({C(2), C(2)}), 0);
      ASSERT_EQ(t.SetEnclosure("'"), 0);
      ExpectRefused(t, [&] { return t.SetEnclosure(text); });
      EXPECT_EQ(t.Enclosure(), '\'');
      ASSERT_EQ(t.Create(path), 0);
      ExpectRefused(t, [&] { return t.SetEnclosure(text); });
      EXPECT_EQ(t.Enclosure(), '\'');
      for (const char *v : {"ab", "cd"}) {
        ASSERT_EQ(t.Append(), 0);
        ASSERT_EQ(t.Put(0, host::Value::String(v)), 0);
        ASSERT_EQ(t.Put(1, host::Value::String(v)), 0);
      }
      EXPECT_EQ(t.Close(), 0);
    }
    EXPECT_EQ(ReadBytes(path), "'ab','ab'\r\n'cd','cd'\r\n\x1a");
    host::Table r;
    OpenBytes(r, dir, {C(2), C(2)}, ReadBytes(path), "'");
    EXPECT_EQ(FieldText(r, 1), "ab");
    ASSERT_EQ(r.Skip(), 0);
    EXPECT_EQ(FieldText(r, 1), "cd");
    ASSERT_EQ(r.Skip(), 0);
    EXPECT_TRUE(r.Eof());
  }
}

// A value put before the first append lands in a blank record: the line
// holds blanks around it, never the fresh-memory fill of the host double,
// and get-value on the fresh table reads blanks.
TEST(CreatedTableStartsBlank, PutBeforeTheFirstAppendIsWrittenWithBlanksAroundIt) {
  ScratchDir dir;
  const std::string path = dir.File("t.txt");
  {
    host::Table t;
    ASSERT_EQ(t.Layout({C(3), N(4), C(3)}), 0);
    ASSERT_EQ(t.Create(path), 0);
    host::Value v;
    ASSERT_EQ(t.Get(0, v), 0);
    EXPECT_EQ(v.s, "   ");
    ASSERT_EQ(t.Put(2, host::Value::String("ab")), 0);
    EXPECT_EQ(t.Close(), 0);
  }
  EXPECT_EQ(ReadBytes(path), "\"\",,\"ab\"\r\n\x1a");
}

// On a created table a skip counts one record on and a rewind sets the
// record number and fTop to 1; neither reads, seeks or moves the queued
// output.
TEST(CreatedTableCounters, SkipCountsOnAndRewindSetsOne) {
  ScratchDir dir;
  host::Table t;
  ASSERT_EQ(t.Layout({C(2)}), 0);
  ASSERT_EQ(t.Create(dir.File("t.txt")), 0);
  ASSERT_EQ(t.Append(), 0);
  ASSERT_EQ(t.Put(0, host::Value::String("ab")), 0);
  ASSERT_EQ(t.Append(), 0);
  const std::uint32_t queued = t.ext()->ulBufferPos;
  ASSERT_GT(queued, 0u);
  const std::uint32_t start = t.Recno();

  brelom::ClearRecords();
  ASSERT_EQ(t.Skip(), 0);
  ASSERT_EQ(t.Skip(), 0);
  EXPECT_EQ(t.Recno(), start + 2);
  t.wa()->fTop = 0;
  ASSERT_EQ(t.GoTop(), 0);
  EXPECT_EQ(t.Recno(), 1u);
  EXPECT_EQ(t.wa()->fTop, 1u);
  ASSERT_EQ(t.Skip(), 0);
  EXPECT_EQ(t.Recno(), 2u);
  EXPECT_TRUE(brelom::Transfers().empty()) << "nothing read, sought or written";
  EXPECT_EQ(t.ext()->ulBufferPos, queued);
  EXPECT_EQ(t.Close(), 0);
}

// A value got or put on a work area whose table is not open (laid out but
// never opened, or closed again) has no record behind it: refused, the
// cell untouched and nothing marked changed.
TEST(NoTableOpen, GetAndPutValueAreRefused) {
  ScratchDir dir;
  const std::string path = dir.File("t.txt");
  host::Table t;
  ASSERT_EQ(t.Layout({C(3), N(4)}), 0);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "laid out, never opened" : "closed again");
    host::Value v = host::Value::String("kept");
    ExpectRefused(t, [&] { return t.Get(0, v); });
    EXPECT_EQ(v.s, "kept");
    ExpectRefused(t, [&] { return t.Put(1, host::Value::String("12")); });
    EXPECT_EQ(t.wa()->fRecordChanged, 0u);
    if (round == 0) {
      ASSERT_EQ(t.Create(path), 0);
      ASSERT_EQ(t.Close(), 0);
    }
  }
}

}  // namespace
