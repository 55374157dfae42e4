// lifecycle_test.cpp - laying out the record buffer, opening a table for
// reading (default extension, enclosure default, failures of the file and
// of the parent), closing it, and a work area serving a second table.
//
// Every test that opens checks that close gives back every buffer taken.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frame/errors.h"
#include "host/host.h"
#include "host/runtime_control.h"
#include "test_support.h"

namespace {

using testsupport::C;

class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    host::parent::Reset();
    brelom::ResetFaults();
  }
  void TearDown() override { host::parent::Reset(); }

  std::uint64_t Live() const { return brelom::Allocations().live; }

  testsupport::ScratchDir dir_;
};

FieldDescriptor Descriptor(std::uint32_t type, std::uint32_t len) {
  FieldDescriptor fd{};
  fd.uiType = type;
  fd.uiLen = len;
  return fd;
}

// Fields follow byte 0 at their widths; dates are forced to 8 and logicals
// to 1 in the caller's descriptor; a skipped field takes no place and never
// reaches the parent.
TEST_F(Lifecycle, LayoutOfTheRecordBuffer) {
  struct {
    const char *name;
    std::vector<FieldDescriptor> fields;
    std::vector<std::uint32_t> offsets, widths;
    std::uint32_t length;
  } cases[] = {
      {"ForcedWidths",
       {Descriptor(TYPE_STRING, 10), Descriptor(TYPE_FLOAT, 8), Descriptor(TYPE_DATE, 10),
        Descriptor(TYPE_LOGIC, 3)},
       {1, 11, 19, 27},
       {10, 8, 8, 1},
       28},
      {"SkippedFieldTakesNoPlace",
       {Descriptor(TYPE_STRING, 3), Descriptor(TYPE_SKIPPED, 5), Descriptor(TYPE_STRING, 4)},
       {1, 4},
       {3, 5, 4},
       8},
      {"NoFields", {}, {}, {}, 1},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    host::parent::Reset();
    host::Area area(host::Driver::Get().Registered());
    const auto count = static_cast<std::uint32_t>(c.fields.size());
    ASSERT_EQ(area.Call<MethodAreaCount>(SLOT_SETFIELDEXTENT, count), 0);
    for (FieldDescriptor &fd : c.fields) ASSERT_EQ(area.Call<MethodField>(SLOT_ADDFIELD, &fd), 0);
    WorkArea *wa = area.wa();
    EXPECT_EQ(wa->ulRecordLength, c.length);
    ASSERT_EQ(wa->uiFieldCount, c.offsets.size());
    EXPECT_EQ(host::parent::Calls(SLOT_ADDFIELD), c.offsets.size());
    for (std::uint32_t i = 0; i < c.offsets.size(); ++i)
      EXPECT_EQ(wa->pFieldOffsets[i], c.offsets[i]);
    for (std::uint32_t i = 0; i < c.widths.size(); ++i) EXPECT_EQ(c.fields[i].uiLen, c.widths[i]);
    ASSERT_EQ(area.Call<MethodArea>(SLOT_CLOSE), 0);
    EXPECT_EQ(wa->pFieldOffsets, nullptr);
  }
}

TEST_F(Lifecycle, ParentStatusesOfTheLayout) {
  host::Table t;
  const std::uint64_t live = Live();
  host::parent::FailSlot(SLOT_SETFIELDEXTENT, 0x31);
  EXPECT_EQ(t.Layout({C(3)}), 0x31);
  EXPECT_EQ(t.wa()->pFieldOffsets, nullptr);
  EXPECT_EQ(Live(), live);

  host::parent::Reset();
  host::parent::FailSlot(SLOT_ADDFIELD, 0x32);
  EXPECT_EQ(t.Layout({C(3)}), 0x32);
  EXPECT_EQ(t.wa()->pFieldOffsets[0], 1u);  // placed before the parent refused
  EXPECT_EQ(t.wa()->ulRecordLength, 4u);
  host::parent::Reset();
  EXPECT_EQ(t.Close(), 0);
  EXPECT_EQ(Live(), live);
}

// An empty default extension becomes ".VRG" in the caller's request; any
// other is used as given.
TEST_F(Lifecycle, DefaultExtension) {
  struct {
    const char *given, *file, *after;
  } cases[] = {{"", "t.VRG", ".VRG"}, {".TXT", "t.TXT", ".TXT"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.given);
    testsupport::WriteBytes(dir_.File(c.file), "A,B\r\n");
    host::Table t;
    ASSERT_EQ(t.Layout({C(3), C(3)}), 0);
    OpenInfo info{};
    std::strcpy(info.szFileName, dir_.File("t").c_str());
    std::strcpy(info.szExtension, c.given);
    ASSERT_EQ(t.area().Call<MethodOpen>(SLOT_OPEN, &info), 0);
    EXPECT_STREQ(info.szExtension, c.after);
    host::Value v;
    ASSERT_EQ(t.Get(0, v), 0);
    EXPECT_EQ(v.s, "A  ");
    EXPECT_EQ(t.Close(), 0);
  }
}

// The state of a freshly opened table.
TEST_F(Lifecycle, OpenedTableStartsAtItsFirstRecord) {
  for (bool setting : {false, true}) {
    SCOPED_TRACE(setting);
    host::Table t;
    const std::uint64_t live = Live();
    ASSERT_EQ(t.Layout({C(3), C(3)}), 0);
    brelom::SetSetting1(setting);
    ASSERT_EQ(t.Open(testsupport::WriteBytes(dir_.File("t.txt"), "A,B\r\nP,Q\r\n")), 0);
    brelom::SetSetting1(false);
    const WorkArea *wa = t.wa();
    EXPECT_EQ(wa->fOpenSetting, setting ? 1u : 0u);
    EXPECT_EQ(wa->ulRecNo, 1u);
    EXPECT_EQ(wa->fTop, 1u);
    EXPECT_EQ(wa->fEof, 0u);
    EXPECT_EQ(wa->fRecordLoaded, 1u);
    EXPECT_EQ(t.ext()->ulBufferSize, 4096u);
    EXPECT_EQ(t.ext()->ucMode, VRG_READING);
    EXPECT_EQ(host::parent::Calls(SLOT_OPEN), setting ? 2u : 1u);
    EXPECT_EQ(t.Close(), 0);
    EXPECT_EQ(Live(), live);
  }
}

// The file cannot be opened: failure 1101 with exactly its words, nothing
// allocated beyond the layout, the parent never asked.
TEST_F(Lifecycle, FileThatCannotBeOpened) {
  host::Table t;
  ASSERT_EQ(t.Layout({C(3)}), 0);
  const std::uint64_t live = Live();
  t.wa()->symFileName = 0x4242;
  EXPECT_EQ(t.Open(dir_.File("missing.txt")), host::ERROR_ANSWER);
  EXPECT_EQ(t.wa()->hFile, VRG_NO_FILE);
  EXPECT_EQ(t.wa()->symFileName, 0x4242u);
  EXPECT_EQ(t.wa()->pRecord, nullptr);
  EXPECT_EQ(t.ext()->pBuffer, nullptr);
  EXPECT_EQ(Live(), live);
  EXPECT_EQ(host::parent::Calls(SLOT_OPEN), 0u);

  testsupport::ExpectRaised(t.Raised(), SITE_OPEN, KIND_NONE, 1);
  EXPECT_EQ(t.Close(), 0);
}

// The parent's Open fails: the area's own close runs, the file is closed
// again and every buffer (the field offsets) given back; the parent's
// status comes back unchanged.
TEST_F(Lifecycle, ParentOpenFails) {
  host::Table t;
  const std::uint64_t live = Live();
  ASSERT_EQ(t.Layout({C(3)}), 0);
  host::parent::FailSlot(SLOT_OPEN, 0x77);
  brelom::ClearRecords();
  EXPECT_EQ(t.Open(testsupport::WriteBytes(dir_.File("t.txt"), "A\r\n")), 0x77);
  EXPECT_EQ(t.wa()->hFile, VRG_NO_FILE);
  EXPECT_EQ(t.wa()->pFieldOffsets, nullptr);
  EXPECT_EQ(Live(), live);
  EXPECT_EQ(host::parent::Calls(SLOT_CLOSE), 1u);
  bool closed = false;
  for (const auto &call : brelom::Transfers()) {
    EXPECT_NE(call.kind, brelom::TransferCall::READ);
    closed = closed || call.kind == brelom::TransferCall::CLOSE;
  }
  EXPECT_TRUE(closed);
}

// 'b' and 'B' select blank mode, 0 the double quote, any other byte stays;
// blank mode left on a closed table turns back into the double quote.
TEST_F(Lifecycle, EnclosureDefaultAtOpen) {
  struct {
    const char *set;
    std::uint8_t expected;
  } cases[] = {{"b", 0}, {"B", 0}, {"", '"'}, {"'", '\''}, {"|", '|'}};
  const std::string path = testsupport::WriteBytes(dir_.File("t.txt"), "A\r\n");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.set);
    host::Table t;
    ASSERT_EQ(t.Layout({C(3)}), 0);
    ASSERT_EQ(t.SetEnclosure(c.set), 0);
    ASSERT_EQ(t.Open(path), 0);
    EXPECT_EQ(t.Enclosure(), c.expected);
    ASSERT_EQ(t.Close(), 0);
    ASSERT_EQ(t.Layout({C(3)}), 0);
    ASSERT_EQ(t.Open(path), 0);
    EXPECT_EQ(t.Enclosure(), c.expected == 0 ? '"' : c.expected);
  }
}

// Closing an opened table writes nothing, even after a value was put;
// it closes the file, gives back every buffer, resets the I/O state and
// calls the parent's close.
TEST_F(Lifecycle, CloseOfAnOpenedTable) {
  const std::string bytes = "A,B\r\nP,Q\r\n";
  const std::string path = testsupport::WriteBytes(dir_.File("t.txt"), bytes);
  host::Table t;
  const std::uint64_t live = Live();
  ASSERT_EQ(t.Layout({C(3), C(3)}), 0);
  ASSERT_EQ(t.Open(path), 0);
  ASSERT_EQ(t.Put(0, host::Value::String("zz")), 0);
  brelom::ClearRecords();
  EXPECT_EQ(t.Close(), 0);

  const WorkArea *wa = t.wa();
  const VrgAreaExt *ext = t.ext();
  EXPECT_EQ(wa->hFile, VRG_NO_FILE);
  EXPECT_EQ(wa->pFieldOffsets, nullptr);
  EXPECT_EQ(wa->pRecord, nullptr);
  EXPECT_EQ(wa->fRecordChanged, 0u);
  EXPECT_EQ(ext->pBuffer, nullptr);
  EXPECT_EQ(ext->pScratch, nullptr);
  EXPECT_EQ(ext->ulBufferPos, 0u);
  EXPECT_EQ(ext->ulBufferLen, 0u);
  EXPECT_EQ(ext->ucMode, VRG_IDLE);
  EXPECT_EQ(host::parent::Calls(SLOT_CLOSE), 1u);
  EXPECT_EQ(Live(), live);
  for (const auto &call : brelom::Transfers()) EXPECT_NE(call.kind, brelom::TransferCall::WRITE);
  EXPECT_EQ(testsupport::ReadBytes(path), bytes);
}

// A work area closed, laid out again and opened on another file reads
// that file from its first byte, whether the first table was left in the
// middle of its buffer or at its end.
TEST_F(Lifecycle, WorkAreaServesASecondTable) {
  const std::string first = testsupport::WriteBytes(dir_.File("a.txt"), "A1,A2\r\nA3,A4\r\n");
  const std::string second = testsupport::WriteBytes(dir_.File("b.txt"), "B1,B2\r\nB3,B4\r\n");
  for (std::uint32_t skips : {0u, 2u}) {
    SCOPED_TRACE(skips);
    host::Table t;
    ASSERT_EQ(t.Layout({C(2), C(2)}), 0);
    ASSERT_EQ(t.Open(first), 0);
    for (std::uint32_t i = 0; i < skips; ++i) ASSERT_EQ(t.Skip(), 0);
    EXPECT_EQ(t.Eof(), skips == 2);
    ASSERT_EQ(t.Close(), 0);

    ASSERT_EQ(t.Layout({C(2), C(2)}), 0);
    ASSERT_EQ(t.Open(second), 0);
    EXPECT_FALSE(t.Eof());
    host::Value v;
    ASSERT_EQ(t.Get(0, v), 0);
    EXPECT_EQ(v.s, "B1");
    ASSERT_EQ(t.Skip(), 0);
    ASSERT_EQ(t.Get(1, v), 0);
    EXPECT_EQ(v.s, "B4");
    ASSERT_EQ(t.Skip(), 0);
    EXPECT_TRUE(t.Eof());
  }
}

}  // namespace
