// navigation_test.cpp - stepping through a table: record numbers, the end of
// the data, rewinding and second passes, the skip count's report, slot 54,
// the deleted flag, and navigation that leaves a created table alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/host.h"
#include "host/runtime_control.h"
#include "test_support.h"

namespace {

using testsupport::C;
using testsupport::FieldText;

const char TWO_LINES[] = "A,B\r\nP,Q\r\n\x1a";

std::string Row(host::Table &t) {
  return FieldText(t, 0) + "|" + FieldText(t, 1);
}

// Opens a file holding `bytes` as a table of two character fields of width 3.
void OpenBytes(host::Table &t, const testsupport::ScratchDir &dir, const std::string &bytes) {
  testsupport::OpenBytes(t, dir, {C(3), C(3)}, bytes);
}

// Records are counted from 1; at the end of the data every step gives an
// all-blank record, the end stays reported and the count keeps growing.
TEST(Navigation, StepsToTheEndAndBeyond) {
  testsupport::ScratchDir dir;
  host::Table t;
  OpenBytes(t, dir, TWO_LINES);
  struct {
    std::string row;
    bool eof;
  } steps[] = {{"A|B", false}, {"P|Q", false}, {"|", true}, {"|", true}};
  for (std::uint32_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    if (i > 0) {
      ASSERT_EQ(t.Skip(), 0);
    }
    EXPECT_EQ(Row(t), steps[i].row);
    EXPECT_EQ(t.Eof(), steps[i].eof);
    EXPECT_EQ(t.Recno(), i + 1);
  }
}

TEST(Navigation, EmptyFileIsAtItsEndAfterOpen) {
  testsupport::ScratchDir dir;
  host::Table t;
  OpenBytes(t, dir, "");
  EXPECT_TRUE(t.Eof());
  EXPECT_EQ(t.wa()->fRecordLoaded, 1u);
  EXPECT_EQ(Row(t), "|");
  ValueCell cell{0, 0};
  EXPECT_EQ(t.area().Call<MethodCell>(SLOT_RECNO, &cell), 0);
  EXPECT_EQ(cell.ulValue, 1u);
  EXPECT_EQ(cell.uiType, TYPE_LONG);
}

// The rewind reads nothing: it seeks to the first byte, empties the buffer,
// and the first line is loaded by the next method that needs it.
TEST(Navigation, RewindSeeksAndReadsNothing) {
  testsupport::ScratchDir dir;
  host::Table t;
  OpenBytes(t, dir, TWO_LINES);
  ASSERT_EQ(t.Skip(), 0);
  ASSERT_EQ(t.Skip(), 0);
  ASSERT_TRUE(t.Eof());
  brelom::ClearRecords();
  ASSERT_EQ(t.GoTop(), 0);
  ASSERT_EQ(brelom::Transfers().size(), 1u);
  EXPECT_EQ(brelom::Transfers()[0].kind, brelom::TransferCall::SEEK);
  const WorkArea *wa = t.wa();
  EXPECT_EQ(wa->fRecordLoaded, 0u);
  EXPECT_EQ(wa->fEof, 0u);
  EXPECT_EQ(wa->ulRecNo, 1u);
  EXPECT_EQ(wa->fTop, 1u);
  EXPECT_EQ(t.ext()->ulBufferPos, 0u);
  EXPECT_EQ(t.ext()->ulBufferLen, 0u);
}

// After a rewind the first of get-value, skip or end-of-file loads line 1
// as record 1; a skip then reaches line 2 as record 2, and a second pass
// reads the whole table again.
TEST(Navigation, SecondPassAfterRewind) {
  enum First { GET, SKIP, EOF_ };
  for (First first : {GET, SKIP, EOF_}) {
    SCOPED_TRACE(first);
    testsupport::ScratchDir dir;
    host::Table t;
    OpenBytes(t, dir, TWO_LINES);
    ASSERT_EQ(t.Skip(), 0);
    ASSERT_EQ(t.Skip(), 0);
    ASSERT_TRUE(t.Eof());
    ASSERT_EQ(t.GoTop(), 0);
    if (first == GET) {
      host::Value v;
      ASSERT_EQ(t.Get(0, v), 0);
      EXPECT_EQ(v.s, "A  ");
      EXPECT_EQ(t.Recno(), 1u);
      ASSERT_EQ(t.Skip(), 0);
    } else if (first == SKIP) {
      ASSERT_EQ(t.Skip(), 0);
    } else {
      EXPECT_FALSE(t.Eof());
      EXPECT_EQ(Row(t), "A|B");
      ASSERT_EQ(t.Skip(), 0);
    }
    EXPECT_EQ(Row(t), "P|Q");
    EXPECT_EQ(t.Recno(), 2u);
    EXPECT_FALSE(t.Eof());
    ASSERT_EQ(t.Skip(), 0);
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.Recno(), 3u);
  }
}

TEST(Navigation, RewoundEmptyTableAnswersItsEnd) {
  testsupport::ScratchDir dir;
  host::Table t;
  OpenBytes(t, dir, "\x1a");
  ASSERT_EQ(t.GoTop(), 0);
  EXPECT_TRUE(t.Eof());
  EXPECT_EQ(t.Recno(), 1u);
}

// A count other than 1 is reported and the step is still exactly one line.
TEST(Navigation, SkipCountOtherThanOneIsReported) {
  struct {
    std::int32_t count;
    bool reported;
  } cases[] = {{1, false}, {0, true}, {2, true}, {-1, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.count);
    testsupport::ScratchDir dir;
    host::Table t;
    OpenBytes(t, dir, TWO_LINES);
    brelom::ClearRecords();
    ASSERT_EQ(t.Skip(c.count), 0);
    EXPECT_EQ(Row(t), "P|Q");
    EXPECT_EQ(t.Recno(), 2u);
    ASSERT_EQ(brelom::Asserts().size(), c.reported ? 1u : 0u);
    if (c.reported) {
      const brelom::AssertCall &a = brelom::Asserts()[0];
      EXPECT_EQ(a.expr, "lCount == 1L");
      EXPECT_EQ(a.message, "");
      EXPECT_EQ(a.source, "VRG0");
      EXPECT_EQ(a.line, 424u);
    }
  }
}

TEST(Navigation, RecnoSettlesPendingWorkFirst) {
  testsupport::ScratchDir dir;
  host::Table t;
  OpenBytes(t, dir, TWO_LINES);
  const std::uint64_t before = t.area().Slot54Calls();
  EXPECT_EQ(t.Recno(), 1u);
  EXPECT_EQ(t.area().Slot54Calls(), before);
  t.wa()->fPending = 1;
  EXPECT_EQ(t.Recno(), 1u);
  EXPECT_EQ(t.area().Slot54Calls(), before + 1);
}

TEST(Navigation, NothingIsEverDeleted) {
  testsupport::ScratchDir dir;
  host::Table t;
  OpenBytes(t, dir, TWO_LINES);
  std::uint32_t fDeleted = 7;
  EXPECT_EQ(t.area().Call<MethodFlag>(SLOT_DELETED, &fDeleted), 0);
  EXPECT_EQ(fDeleted, 0u);
  EXPECT_EQ(t.area().Call<MethodArea>(SLOT_DELETE), 0);
  EXPECT_EQ(t.area().Call<MethodFlag>(SLOT_DELETED, &fDeleted), 0);
  EXPECT_EQ(fDeleted, 0u);
  EXPECT_EQ(Row(t), "A|B");
}

// On a created table navigation and get-value never read, seek or move the
// queued output; get-value answers the record being filled.
TEST(Navigation, CreatedTableIsLeftAlone) {
  testsupport::ScratchDir dir;
  const std::string path = dir.File("new.txt");
  {
    host::Table t;
    ASSERT_EQ(t.Layout({C(3), C(3)}), 0);
    ASSERT_EQ(t.Create(path), 0);
    ASSERT_EQ(t.Append(), 0);
    ASSERT_EQ(t.Put(0, host::Value::String("ab")), 0);
    ASSERT_EQ(t.Append(), 0);  // the first line is now queued
    ASSERT_EQ(t.Put(0, host::Value::String("cd")), 0);
    const std::uint32_t queued = t.ext()->ulBufferPos;
    ASSERT_GT(queued, 0u);

    brelom::ClearRecords();
    EXPECT_EQ(t.GoTop(), 0);
    EXPECT_EQ(t.Skip(), 0);
    std::uint32_t fEof = 0;
    EXPECT_EQ(t.area().Call<MethodFlag>(SLOT_EOF, &fEof), 0);
    host::Value v;
    ASSERT_EQ(t.Get(0, v), 0);
    EXPECT_EQ(v.s, "cd ");
    EXPECT_TRUE(brelom::Transfers().empty());
    EXPECT_EQ(t.ext()->ulBufferPos, queued);
    ASSERT_EQ(t.Close(), 0);
  }
  EXPECT_EQ(testsupport::ReadBytes(path), "\"ab\",\"\"\r\n\"cd\",\"\"\r\n\x1a");
}

}  // namespace
