// writer_test.cpp - created tables as their files see them: the record line
// in both modes, append, the lazy flush of the I/O buffer, the end marker,
// translation of written buffers, failed writes, create's own failures, and
// every buffer given back.
//
// Line-format cases put exact bytes into the record buffer (as values put
// would leave them) so that leading and trailing blanks can be placed at
// will; the cases that go through VrgPutValue show the same path end to end.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/text_format.h"
#include "frame/errors.h"
#include "host/host.h"
#include "host/runtime_control.h"
#include "test_support.h"

namespace {

using namespace std::string_literals;
using host::Field;
using host::Table;
using host::Value;
using vrg::IO_BUFFER_SIZE;

const std::string END = "\x1A";

class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::Driver::Get().Registered();  // registration's own blocks are not the table's
    brelom::ResetFaults();
    brelom::SetSetting1(false);
    brelom::ClearRecords();
    host::parent::Reset();
  }
  void TearDown() override {
    brelom::ResetFaults();
    brelom::SetSetting1(false);
    host::parent::Reset();
  }
  std::string File(const std::string &name) const { return dir_.File(name); }

  testsupport::ScratchDir dir_;
};

std::uint64_t LiveBlocks() {
  return brelom::Allocations().live;
}

// Puts exactly `bytes` into the record buffer after its first byte and
// marks the record pending, as values put into it would.
void SetRecord(Table &t, const std::string &bytes) {
  ASSERT_EQ(bytes.size() + 1, t.wa()->ulRecordLength);
  std::memcpy(t.wa()->pRecord + 1, bytes.data(), bytes.size());
  t.wa()->fRecordChanged = 1;
}

// The record buffer after its first byte.
std::string RecordText(Table &t) {
  return std::string(reinterpret_cast<const char *>(t.wa()->pRecord) + 1,
                     t.wa()->ulRecordLength - 1);
}

// The write-side transfers recorded since ClearRecords, in order: "T<n>"
// for RtTranslateOut of n bytes, "W<n>" for RtFileWrite of n bytes.
std::string WriteLog() {
  std::string log;
  for (const brelom::TransferCall &c : brelom::Transfers()) {
    if (c.kind != brelom::TransferCall::WRITE && c.kind != brelom::TransferCall::TRANSLATE_OUT)
      continue;
    if (!log.empty()) log += ' ';
    log += (c.kind == brelom::TransferCall::WRITE ? "W" : "T") + std::to_string(c.count);
  }
  return log;
}

// Equal byte strings; else where the first difference lies, without
// printing buffers of thousands of bytes.
::testing::AssertionResult SameBytes(const std::string &expected, const std::string &actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  std::size_t i = 0;
  while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) ++i;
  return ::testing::AssertionFailure() << "sizes " << expected.size() << " and " << actual.size()
                                       << ", first difference at " << i;
}

using testsupport::ExpectRaised;

// The table most cases start from: laid out with `fields`, its enclosure
// set first unless `enclosure` is "-", and created at `path`.
struct CreatedTable : Table {
  CreatedTable(const std::string &path, const std::vector<Field> &fields,
               const std::string &enclosure = "-") {
    EXPECT_EQ(0, Layout(fields));
    if (enclosure != "-") SetEnclosure(enclosure);
    EXPECT_EQ(0, Create(path));
  }
};

const Field C10{"c", TYPE_STRING, 10};
const Field N8{"n", TYPE_FLOAT, 8, 2};
const Field DT{"d", TYPE_DATE, 8};
const Field LG{"l", TYPE_LOGIC, 1};

// ---- The record line ------------------------------------------------------

struct LineCase {
  const char *name;
  std::string enclosure;  // set before create; "-" leaves the default
  std::vector<Field> fields;
  std::string record;  // the record buffer after its first byte
  std::string line;    // what the file holds before the end marker
};

const LineCase LINE_CASES[] = {
    {"example line of 16 bytes",
     "-",
     {C10, N8, LG, {"x", 5, 3}},
     "abc       "s + "   12.50" + "T" + "xyz",
     "\"abc\",12.50,T,\r\n"},
    {"example line, blank mode",
     "b",
     {C10, N8, LG, {"x", 5, 3}},
     "abc       "s + "   12.50" + "T" + "xyz",
     "abc 12.50 T \r\n"},
    {"character keeps leading blanks, numeric keeps trailing ones",
     "-",
     {C10, N8},
     "  abc     "s + "12.50   ",
     "\"  abc\",12.50   \r\n"},
    {"same, blank mode", "b", {C10, N8}, "  abc     "s + "12.50   ", "  abc 12.50   \r\n"},
    {"all-blank record",
     "-",
     {C10, N8, DT, LG, C10},
     std::string(10 + 8 + 8 + 1 + 10, ' '),
     "\"\",,,,\"\"\r\n"},
    {"all-blank record, blank mode",
     "b",
     {C10, N8, DT, LG, C10},
     std::string(10 + 8 + 8 + 1 + 10, ' '),
     "    \r\n"},
    {"only numeric fields, all blank", "-", {N8, N8, N8}, std::string(24, ' '), ",,\r\n"},
    {"date and logical from their first non-blank byte",
     "-",
     {DT, LG, DT},
     "20240131"s + "F" + "  2024  ",
     "20240131,F,2024  \r\n"},
    {"other types contribute only their separator",
     "-",
     {{"a", 4, 2}, C10, {"b", 1, 2}, {"c", 6, 2}, {"e", 9, 2}, N8},
     "ab"s + "abc       " + "cd" + "ef" + "gh" + "    1.00",
     ",\"abc\",,,,1.00\r\n"},
    {"other types, blank mode",
     "b",
     {{"a", 4, 2}, C10, {"b", 1, 2}, N8},
     "ab"s + "abc       " + "cd" + "    1.00",
     " abc  1.00\r\n"},
    {"bytes above 0x7F are data, not blanks",
     "-",
     {C10, C10},
     "\xE9t\xE9\xA0      "s + "abcdefghij",
     "\"\xE9t\xE9\xA0\",\"abcdefghij\"\r\n"},
    {"enclosure and separator bytes inside a value are written unchanged",
     "-",
     {C10},
     "ab\"c,d    ",
     "\"ab\"c,d\"\r\n"},
    {"single quote as enclosure", "'", {C10, N8}, "abc       "s + "   12.50", "'abc',12.50\r\n"},
};

TEST_F(WriterTest, RecordLineByFieldTypeAndMode) {
  for (const LineCase &c : LINE_CASES) {
    SCOPED_TRACE(c.name);
    const std::string path = File("line.txt");
    {
      CreatedTable t(path, c.fields, c.enclosure);
      ASSERT_EQ(0, t.Append());
      SetRecord(t, c.record);
      ASSERT_EQ(0, t.Close());
      EXPECT_TRUE(t.Raised().empty());
    }
    EXPECT_EQ(c.line + END, testsupport::ReadBytes(path));
  }
}

TEST_F(WriterTest, ValuesPutBecomeRecordLines) {
  const std::string path = File("values.txt");
  CreatedTable t(path, {C10, N8, DT, LG});
  ASSERT_EQ(0, t.Append());
  ASSERT_EQ(0, t.Put(0, Value::String("abc")));
  ASSERT_EQ(0, t.Put(1, Value::Float(12.5)));
  ASSERT_EQ(0, t.Put(2, Value::Date(20240131)));
  ASSERT_EQ(0, t.Put(3, Value::Logic(true)));
  ASSERT_EQ(0, t.Append());
  ASSERT_EQ(0, t.Put(1, Value::Long(-7)));
  ASSERT_EQ(0, t.Put(3, Value::Logic(false)));
  ASSERT_EQ(0, t.Close());
  EXPECT_EQ("\"abc\",12.50,20240131,T\r\n\"\",-7.00,,F\r\n" + END, testsupport::ReadBytes(path));
}

// Code 6 on an open table takes effect, unnormalised, at the next line
// queued: the line is formatted when it is queued, not when values are put.
TEST_F(WriterTest, EnclosureChangedOnOpenTableAppliesToNextLine) {
  const std::string path = File("enclosure.txt");
  CreatedTable t(path, {C10, N8});
  const struct {
    const char *enclosure;  // set just before the record is queued; null keeps it
    double number;
  } steps[] = {{nullptr, 1}, {"'", 2}, {"", 3}, {"b", 4}};
  for (const auto &s : steps) {
    ASSERT_EQ(0, t.Append());
    ASSERT_EQ(0, t.Put(0, Value::String("abc")));
    ASSERT_EQ(0, t.Put(1, Value::Float(s.number)));
    if (s.enclosure) {
      ASSERT_EQ(0, t.SetEnclosure(s.enclosure));
    }
  }
  ASSERT_EQ(0, t.Close());
  EXPECT_EQ("\"abc\",1.00\r\n'abc',2.00\r\nabc 3.00\r\nbabcb,4.00\r\n" + END,
            testsupport::ReadBytes(path));
}

TEST_F(WriterTest, LineLongerThanTheBufferIsWrittenInWholeBuffers) {
  const std::string path = File("long.txt");
  CreatedTable t(path, {{"c", TYPE_STRING, 10000}}, "b");
  ASSERT_EQ(0, t.Append());
  const std::string text(10000, 'q');
  SetRecord(t, text);
  brelom::ClearRecords();
  ASSERT_EQ(0, t.Close());
  EXPECT_EQ("W4096 W4096 W1810 W1", WriteLog());
  EXPECT_TRUE(SameBytes(text + "\r\n" + END, testsupport::ReadBytes(path)));
}

// ---- Append ---------------------------------------------------------------

TEST_F(WriterTest, AppendWithNothingPendingBlanksTheRecordAndQueuesNothing) {
  const std::string path = File("blank.txt");
  CreatedTable t(path, {C10, N8});
  ASSERT_EQ(0, t.Append());
  std::memset(t.wa()->pRecord, 'x', t.wa()->ulRecordLength);  // not pending
  ASSERT_EQ(0, t.Append());
  EXPECT_EQ(std::string(t.wa()->ulRecordLength, ' '),
            std::string(reinterpret_cast<const char *>(t.wa()->pRecord), t.wa()->ulRecordLength));
  EXPECT_EQ(0u, t.wa()->fRecordChanged);
  EXPECT_EQ(0u, t.ext()->ulBufferPos);
  brelom::ClearRecords();
  ASSERT_EQ(0, t.Close());
  EXPECT_EQ("", WriteLog());  // never got a line: no marker either
  EXPECT_EQ("", testsupport::ReadBytes(path));
}

// Lines queued by appends reach the file at close even when no value was
// put after the last append, and the end marker follows them exactly once.
TEST_F(WriterTest, LinesQueuedByAppendsAreWrittenAtClose) {
  const std::string path = File("queued.txt");
  CreatedTable t(path, {C10});
  ASSERT_EQ(0, t.Append());
  ASSERT_EQ(0, t.Put(0, Value::String("one")));
  ASSERT_EQ(0, t.Append());
  ASSERT_EQ(0, t.Append());  // the blank record in between is never written
  ASSERT_EQ(0, t.Put(0, Value::String("two")));
  ASSERT_EQ(0, t.Append());
  brelom::ClearRecords();
  ASSERT_EQ(0, t.Close());
  EXPECT_EQ("W14 W1", WriteLog());
  EXPECT_EQ("\"one\"\r\n\"two\"\r\n" + END, testsupport::ReadBytes(path));
}

TEST_F(WriterTest, CreatedAndClosedWithoutRecordIsEmpty) {
  const std::string path = File("empty.txt");
  CreatedTable t(path, {C10});
  brelom::ClearRecords();
  ASSERT_EQ(0, t.Close());
  EXPECT_EQ("", WriteLog());
  EXPECT_EQ("", testsupport::ReadBytes(path));
}

// ---- The I/O buffer: lazy flush, translation ------------------------------

// A table of one character field in blank mode: a record of n bytes is a
// line of n + 2 bytes.
struct BufferTable : CreatedTable {
  BufferTable(const std::string &path, std::uint32_t uiWidth)
      : CreatedTable(path, {{"c", TYPE_STRING, uiWidth}}, "b"), width(uiWidth) {
    EXPECT_EQ(0, Append());
  }
  // Queues a line of `text` (no trailing blanks) through append.
  VrgStatus Line(const std::string &text) {
    SetRecord(*this, text + std::string(width - text.size(), ' '));
    return Append();
  }
  std::uint32_t width;
};

TEST_F(WriterTest, LineFillingTheBufferExactlyStaysUnwrittenUntilMoreBytesOrClose) {
  const std::string full(IO_BUFFER_SIZE - 2, 'a');
  {
    BufferTable b(File("close.txt"), IO_BUFFER_SIZE - 2);
    brelom::ClearRecords();
    ASSERT_EQ(0, b.Line(full));
    EXPECT_EQ(IO_BUFFER_SIZE, b.ext()->ulBufferPos);
    EXPECT_EQ("", WriteLog());
    ASSERT_EQ(0, b.Close());
    EXPECT_EQ("W4096 W1", WriteLog());
  }
  EXPECT_TRUE(SameBytes(full + "\r\n" + END, testsupport::ReadBytes(File("close.txt"))));
  {
    BufferTable b(File("more.txt"), IO_BUFFER_SIZE - 2);
    brelom::ClearRecords();
    ASSERT_EQ(0, b.Line(full));
    ASSERT_EQ(0, b.Line("b"));
    EXPECT_EQ("W4096", WriteLog());
    EXPECT_EQ(3u, b.ext()->ulBufferPos);
    ASSERT_EQ(0, b.Close());
    EXPECT_EQ("W4096 W3 W1", WriteLog());
  }
  EXPECT_TRUE(SameBytes(full + "\r\nb\r\n" + END, testsupport::ReadBytes(File("more.txt"))));
}

// 4090 bytes queued, then a 10-byte line: 6 bytes complete the buffer, the
// buffer is written whole (translated first when the rule says so), and the
// other 4 bytes start the next one.  Host setting 1 is read at each
// transfer; a table created while it was on is never translated; the end
// marker never is.
TEST_F(WriterTest, BufferBoundaryAndTranslation) {
  constexpr std::uint32_t QUEUED = IO_BUFFER_SIZE - 6;  // 4090
  const struct {
    const char *name;
    bool atCreate, atFlush, atClose;
    const char *log;
  } cases[] = {
      {"setting off", false, false, false, "W4096 W4 W1"},
      {"on after create", false, true, true, "T4096 W4096 T4 W4 W1"},
      {"on only at the full buffer", false, true, false, "T4096 W4096 W4 W1"},
      {"on only at close", false, false, true, "W4096 T4 W4 W1"},
      {"on at create", true, true, true, "W4096 W4 W1"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = File("boundary.txt");
    // 0x80 becomes 0xC7 when translated out; 0x1A and ASCII stay.
    const std::string first = "\x80"s + std::string(QUEUED - 2 - 1, 'a');
    const std::string second = "bbbbbbb\x80";
    {
      brelom::SetSetting1(c.atCreate);
      BufferTable b(path, QUEUED - 2);
      ASSERT_EQ(0, b.Line(first));
      EXPECT_EQ(QUEUED, b.ext()->ulBufferPos);
      brelom::SetSetting1(c.atFlush);
      brelom::ClearRecords();
      ASSERT_EQ(0, b.Line(second));
      EXPECT_EQ(4u, b.ext()->ulBufferPos);
      brelom::SetSetting1(c.atClose);
      ASSERT_EQ(0, b.Close());
      EXPECT_EQ(c.log, WriteLog());
    }
    const bool flushTranslated = !c.atCreate && c.atFlush;
    const bool restTranslated = !c.atCreate && c.atClose;
    const std::string expected = (flushTranslated ? "\xC7"s : "\x80"s) + first.substr(1) +
                                 "\r\nbbbbbb" + "b" + (restTranslated ? "\xC7"s : "\x80"s) +
                                 "\r\n" + END;
    EXPECT_TRUE(SameBytes(expected, testsupport::ReadBytes(path)));
  }
}

// ---- Failed writes --------------------------------------------------------

// A full buffer that the file does not take: the append that made the write
// reports it, the record stays pending and the buffer as it was; every later
// append and the close report it again and write nothing, so the file never
// gets its end marker.  Every buffer is given back.
TEST_F(WriterTest, FailedWriteAtAppendIsReportedByEveryLaterWritingCall) {
  const std::string path = File("fail.txt");
  const std::uint64_t live = LiveBlocks();
  {
    BufferTable b(path, IO_BUFFER_SIZE - 2);
    ASSERT_EQ(0, b.Line(std::string(IO_BUFFER_SIZE - 2, 'a')));
    brelom::FailAt(brelom::Service::WRITE, brelom::CallCount(brelom::Service::WRITE) + 1);
    const std::string second = "b" + std::string(IO_BUFFER_SIZE - 3, ' ');
    EXPECT_EQ(host::ERROR_ANSWER, b.Line("b"));
    ExpectRaised(b.Raised(), SITE_WRITE, KIND_WRITE, 1);
    EXPECT_EQ(second, RecordText(b));
    EXPECT_EQ(1u, b.wa()->fRecordChanged);
    const std::uint64_t writes = brelom::CallCount(brelom::Service::WRITE);

    EXPECT_EQ(0, b.Put(0, Value::String("c")));  // the record can still be filled
    EXPECT_EQ(host::ERROR_ANSWER, b.Append());
    EXPECT_EQ("c" + std::string(IO_BUFFER_SIZE - 3, ' '), RecordText(b));
    EXPECT_EQ(host::ERROR_ANSWER, b.Close());
    ExpectRaised(
        b.Raised(),
        {{SITE_WRITE, KIND_WRITE, 1}, {SITE_WRITE, KIND_WRITE, 1}, {SITE_WRITE, KIND_WRITE, 1}});
    EXPECT_EQ(writes, brelom::CallCount(brelom::Service::WRITE));
    EXPECT_EQ(VRG_NO_FILE, b.wa()->hFile);
    EXPECT_EQ(live, LiveBlocks());
  }
  EXPECT_EQ("", testsupport::ReadBytes(path));
}

TEST_F(WriterTest, FailedWriteAtCloseLeavesNoEndMarker) {
  const struct {
    const char *name;
    std::uint64_t failingWrite;  // counted from the first write of the close
    const char *file;            // what the file holds afterwards
  } cases[] = {
      {"rest of the buffer", 1, ""},
      {"end marker", 2, "abc\r\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = File("close_fail.txt");
    const std::uint64_t live = LiveBlocks();
    {
      BufferTable b(path, 10);
      SetRecord(b, "abc       ");
      brelom::FailAt(brelom::Service::WRITE,
                     brelom::CallCount(brelom::Service::WRITE) + c.failingWrite);
      const std::uint64_t writes = brelom::CallCount(brelom::Service::WRITE);
      EXPECT_EQ(host::ERROR_ANSWER, b.Close());
      EXPECT_EQ(writes + c.failingWrite, brelom::CallCount(brelom::Service::WRITE));
      ExpectRaised(b.Raised(), SITE_WRITE, KIND_WRITE, 1);
      EXPECT_EQ(VRG_NO_FILE, b.wa()->hFile);
      EXPECT_EQ(live, LiveBlocks());
    }
    EXPECT_EQ(c.file, testsupport::ReadBytes(path));
    brelom::ResetFaults();
  }
}

// ---- Create ---------------------------------------------------------------

TEST_F(WriterTest, CreateAttachesAnEmptyQueueAndNormalisesTheEnclosure) {
  const struct {
    const char *enclosure;  // set before create; null leaves it
    bool setting;
    std::uint8_t expected;
  } cases[] = {
      {nullptr, false, '"'}, {"", true, '"'}, {"b", false, 0}, {"B", true, 0}, {"'", false, '\''},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.enclosure ? c.enclosure : "(default)");
    const std::uint64_t live = LiveBlocks();
    {
      brelom::SetSetting1(c.setting);
      CreatedTable t(File("create.txt"), {C10, N8}, c.enclosure ? c.enclosure : "-");
      EXPECT_EQ(c.expected, t.ext()->cEnclosure);
      EXPECT_EQ(c.setting ? 1u : 0u, t.wa()->fOpenSetting);
      EXPECT_NE(VRG_NO_FILE, t.wa()->hFile);
      EXPECT_NE(nullptr, t.wa()->pRecord);
      EXPECT_NE(nullptr, t.ext()->pBuffer);
      EXPECT_EQ(IO_BUFFER_SIZE, t.ext()->ulBufferSize);
      EXPECT_EQ(0u, t.ext()->ulBufferPos);
      EXPECT_EQ(VRG_WRITING, t.ext()->ucMode);
      EXPECT_EQ(1u, host::parent::Calls(SLOT_CREATE));
      ASSERT_EQ(0, t.Close());
      EXPECT_EQ(VRG_NO_FILE, t.wa()->hFile);
      EXPECT_EQ(live, LiveBlocks());
    }
    brelom::SetSetting1(false);
    host::parent::Reset();
  }
}

TEST_F(WriterTest, CreateTakesTheExtensionAsGiven) {
  Table t;
  ASSERT_EQ(0, t.Layout({C10}));
  ASSERT_EQ(0, t.Create(File("plain"), ""));
  ASSERT_EQ(0, t.Close());
  ASSERT_EQ(0, t.Layout({C10}));
  ASSERT_EQ(0, t.Create(File("other"), ".TXT"));
  Value name;
  ASSERT_EQ(0, t.InfoValue(INFO_FILENAME, name));
  EXPECT_NE(std::string::npos, name.s.find("other.TXT"));
  ASSERT_EQ(0, t.Close());
  EXPECT_TRUE(std::filesystem::exists(File("plain")));
  EXPECT_FALSE(std::filesystem::exists(File("plain") + vrg::DEFAULT_EXTENSION));
  EXPECT_TRUE(std::filesystem::exists(File("other.TXT")));
}

TEST_F(WriterTest, FileThatCannotBeCreatedIsReportedAndNothingIsTaken) {
  Table t;
  ASSERT_EQ(0, t.Layout({C10}));
  const std::uint64_t live = LiveBlocks();
  brelom::FailAt(brelom::Service::OPEN, brelom::CallCount(brelom::Service::OPEN) + 1);
  EXPECT_EQ(host::ERROR_ANSWER, t.Create(File("refused.txt")));
  ExpectRaised(t.Raised(), SITE_CREATE, KIND_NONE, 1);
  EXPECT_EQ(VRG_NO_FILE, t.wa()->hFile);
  EXPECT_EQ(0u, host::parent::Calls(SLOT_CREATE));
  EXPECT_EQ(nullptr, t.wa()->pRecord);
  EXPECT_EQ(live, LiveBlocks());
}

TEST_F(WriterTest, ParentRefusingCreateClosesTheFileAgain) {
  const std::uint64_t live = LiveBlocks();
  Table t;
  ASSERT_EQ(0, t.Layout({C10}));
  host::parent::FailSlot(SLOT_CREATE, host::parent::PARENT_REFUSED);
  EXPECT_EQ(host::parent::PARENT_REFUSED, t.Create(File("parent.txt")));
  EXPECT_EQ(VRG_NO_FILE, t.wa()->hFile);
  EXPECT_EQ(1u, host::parent::Calls(SLOT_CLOSE));
  EXPECT_TRUE(t.Raised().empty());
  EXPECT_EQ(live, LiveBlocks());
  EXPECT_EQ("", testsupport::ReadBytes(File("parent.txt")));
}

// ---- One table, one direction; the next table starts clean ----------------

// An opened table is never written: values put change only its record
// buffer, append queues nothing and close writes nothing.  Closing it also
// forgets the changed record, so the next table of the work area does not
// write it.
TEST_F(WriterTest, OpenedTableIsNeverWrittenAndNextTableStartsClean) {
  const std::string source = File("source.txt");
  const std::string original = "\"abc\",1.00\r\n" + END;
  testsupport::WriteBytes(source, original);
  const std::uint64_t live = LiveBlocks();
  Table t;
  ASSERT_EQ(0, t.Layout({C10, N8}));
  ASSERT_EQ(0, t.Open(source));
  ASSERT_EQ(0, t.Put(0, Value::String("changed")));
  EXPECT_EQ("changed   ", RecordText(t).substr(0, 10));
  brelom::ClearRecords();
  const std::uint32_t readPos = t.ext()->ulBufferPos;
  ASSERT_EQ(0, t.Append());
  EXPECT_EQ(readPos, t.ext()->ulBufferPos);
  ASSERT_EQ(0, t.Put(1, Value::Long(5)));
  ASSERT_EQ(0, t.Close());
  EXPECT_EQ("", WriteLog());
  EXPECT_EQ(original, testsupport::ReadBytes(source));

  const std::string next = File("next.txt");
  ASSERT_EQ(0, t.Layout({C10, N8}));
  ASSERT_EQ(0, t.Create(next));
  ASSERT_EQ(0, t.Close());
  EXPECT_EQ("", testsupport::ReadBytes(next));
  EXPECT_TRUE(t.Raised().empty());
  EXPECT_EQ(live, LiveBlocks());
}

TEST_F(WriterTest, WorkAreaReusedAfterFailedWriteWritesItsNextTableWhole) {
  Table t;
  ASSERT_EQ(0, t.Layout({C10}));
  ASSERT_EQ(0, t.Create(File("first.txt")));
  ASSERT_EQ(0, t.Append());
  ASSERT_EQ(0, t.Put(0, Value::String("lost")));
  brelom::FailAt(brelom::Service::WRITE, brelom::CallCount(brelom::Service::WRITE) + 1);
  EXPECT_EQ(host::ERROR_ANSWER, t.Close());
  brelom::ResetFaults();
  t.area().ClearRaised();

  ASSERT_EQ(0, t.Layout({C10}));
  ASSERT_EQ(0, t.Create(File("second.txt")));
  ASSERT_EQ(0, t.Append());
  ASSERT_EQ(0, t.Put(0, Value::String("kept")));
  ASSERT_EQ(0, t.Close());
  EXPECT_TRUE(t.Raised().empty());
  EXPECT_EQ("\"kept\"\r\n" + END, testsupport::ReadBytes(File("second.txt")));
  EXPECT_EQ("", testsupport::ReadBytes(File("first.txt")));
}

TEST_F(WriterTest, EveryBufferIsGivenBackAfterWritingManyBuffers) {
  const std::uint64_t live = LiveBlocks();
  const std::uint64_t allocs = brelom::Allocations().allocs;
  {
    CreatedTable t(File("many.txt"), {C10, N8, DT, LG});
    const std::uint64_t afterCreate = brelom::Allocations().allocs;
    for (int i = 0; i < 1000; ++i) {
      ASSERT_EQ(0, t.Append());
      ASSERT_EQ(0, t.Put(0, Value::String("row" + std::to_string(i))));
      ASSERT_EQ(0, t.Put(1, Value::Long(i)));
      ASSERT_EQ(0, t.Put(2, Value::Date(20240101)));
      ASSERT_EQ(0, t.Put(3, Value::Logic(i % 2 == 0)));
    }
    EXPECT_EQ(afterCreate, brelom::Allocations().allocs);  // nothing taken on the record path
    ASSERT_EQ(0, t.Close());
  }
  EXPECT_EQ(live, LiveBlocks());
  EXPECT_LT(allocs, brelom::Allocations().allocs);
  EXPECT_EQ('\x1A', testsupport::ReadBytes(File("many.txt")).back());
}

}  // namespace
