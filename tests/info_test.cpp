// info_test.cpp - the information codes the driver answers itself, the
// enclosure byte read and set (before open and on an open table), and the
// codes handed to the parent with its status.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/host.h"
#include "host/runtime_control.h"
#include "test_support.h"

namespace {

using testsupport::C;

class Info : public ::testing::Test {
 protected:
  void SetUp() override { host::parent::Reset(); }
  void TearDown() override { host::parent::Reset(); }

  // Opens a table of two character fields on `bytes`.
  void OpenBytes(host::Table &t, const std::string &bytes) {
    path_ = testsupport::WriteBytes(dir_.File("t.txt"), bytes);
    ASSERT_EQ(t.Layout({C(3), C(3)}), 0);
    ASSERT_EQ(t.Open(path_), 0);
  }

  testsupport::ScratchDir dir_;
  std::string path_;
};

TEST_F(Info, FixedAnswers) {
  struct {
    std::uint32_t code, type;
    VrgWord value;
  } cases[] = {{INFO_FIXED_FALSE, TYPE_LOGIC, 0},
               {INFO_FIXED_ZERO, TYPE_LONG, 0},
               {INFO_VERSION, TYPE_LONG, 770}};
  host::Table t;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.code);
    ValueCell cell{0x5555, 99};
    EXPECT_EQ(t.Info(c.code, &cell), 0);
    EXPECT_EQ(cell.uiType, c.type);
    EXPECT_EQ(cell.ulValue, c.value);
  }
  EXPECT_EQ(host::parent::Calls(SLOT_INFO), 0u);
}

// Code 5 writes the one byte of the enclosure into the caller's buffer and
// nothing else, the cell's tag included.
TEST_F(Info, GetEnclosureWritesOneByte) {
  struct {
    const char *set;
    char expected;
  } cases[] = {{"", '"'}, {"b", '\0'}, {"'", '\''}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.set);
    host::Table t;
    if (*c.set) t.SetEnclosure(c.set);
    OpenBytes(t, "A,B\r\n");
    char buffer[4] = {'x', 'y', 'z', '\0'};
    ValueCell cell{reinterpret_cast<VrgWord>(buffer), 77};
    EXPECT_EQ(t.Info(INFO_GETENCLOSURE, &cell), 0);
    EXPECT_EQ(buffer[0], c.expected);
    EXPECT_EQ(std::string(buffer + 1, 3), std::string("yz\0", 3));
    EXPECT_EQ(cell.uiType, 77u);
  }
}

// Set on an open table, the byte is taken as it stands and steers the next
// line read: "B" becomes the enclosure, an empty text switches to blank mode.
TEST_F(Info, SetEnclosureOnAnOpenTableTakesEffectAtOnce) {
  struct {
    const char *set;
    std::uint8_t enclosure;
    const char *line, *first, *second;
  } cases[] = {
      {"'", '\'', "'a,b',x", "a,b", "x  "},
      {"B", 'B', "Ba,bB,x", "a,b", "x  "},
      {"", 0, "a,b c", "a,b", "c  "},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.set);
    host::Table t;
    OpenBytes(t, std::string(c.line) + "\r\n");
    ASSERT_EQ(t.SetEnclosure(c.set), 0);
    EXPECT_EQ(t.Enclosure(), c.enclosure);
    ASSERT_EQ(t.GoTop(), 0);
    host::Value v;
    ASSERT_EQ(t.Get(0, v), 0);
    EXPECT_EQ(v.s, c.first);
    ASSERT_EQ(t.Get(1, v), 0);
    EXPECT_EQ(v.s, c.second);
  }
}

TEST_F(Info, FileHandleAndName) {
  host::Table t;
  OpenBytes(t, "A,B\r\n");
  host::Value v;
  ASSERT_EQ(t.InfoValue(INFO_FILEHANDLE, v), 0);
  EXPECT_EQ(v.type, TYPE_HANDLE);
  EXPECT_EQ(v.h, t.wa()->hFile);
  EXPECT_NE(v.h, VRG_NO_FILE);
  ASSERT_EQ(t.InfoValue(INFO_FILENAME, v), 0);
  EXPECT_EQ(v.type, TYPE_STRING);
  EXPECT_EQ(v.s, path_);
  ASSERT_EQ(t.Close(), 0);
  ASSERT_EQ(t.InfoValue(INFO_FILEHANDLE, v), 0);
  EXPECT_EQ(v.h, VRG_NO_FILE);
}

// Every other code reaches the parent unchanged, and so does its status.
TEST_F(Info, OtherCodesGoToTheParent) {
  host::Table t;
  const std::uint32_t codes[] = {0, 2, 4, 7, 22, 25, 101, 103};
  for (VrgStatus status : {0, 0x51}) {
    host::parent::FailSlot(SLOT_INFO, status);
    for (std::uint32_t code : codes) {
      SCOPED_TRACE(code);
      const std::uint64_t calls = host::parent::Calls(SLOT_INFO);
      ValueCell cell{0, 0};
      EXPECT_EQ(t.Info(code, &cell), status);
      EXPECT_EQ(host::parent::Calls(SLOT_INFO), calls + 1);
      if (status == 0) {
        EXPECT_EQ(host::parent::LastInfoCode(), code);
      }
    }
  }
}

}  // namespace
