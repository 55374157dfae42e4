// memory_files_test.cpp - the runtime's files in memory answer exactly as
// its real files do, faults and the end of the file included, and a table
// read or written through them is the table a real file gives.
//
// One script of file service calls runs against a real file and against a
// memory file of the same name; every answer (handles compared as valid or
// not) and the bytes of the file afterwards must be the same.  A write of
// the fill that fresh memory holds stops the process, for both kinds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frame/host_records.h"
#include "frame/host_services.h"
#include "host/host.h"
#include "host/runtime_control.h"
#include "test_support.h"

namespace {

using testsupport::ReadBytes;
using testsupport::ScratchDir;

// Every answer of the script, handles as 1 (valid) or 0 (-1).
std::vector<std::int64_t> RunScript(const std::string &base) {
  std::vector<std::int64_t> a;
  auto open = [&](const std::string &name, std::uint32_t mode) {
    const char *resolved = nullptr;
    std::uint32_t area[25] = {};
    const VrgHandle h = RtFileOpen(name.c_str(), ".txt", mode, area, &resolved);
    a.push_back(h == VRG_NO_FILE ? 0 : 1);
    if (h != VRG_NO_FILE) a.push_back(std::string(resolved) == base + ".txt");
    return h;
  };
  char buf[64] = {};
  a.push_back(open(base, RT_OPEN_EXISTING) == VRG_NO_FILE);  // nothing there yet
  VrgHandle h = open(base, RT_CREATE);
  a.push_back(RtFileWrite(h, "abcdefghij", 10));
  a.push_back(RtFileRead(h, buf, 4));  // a file being written is not read
  a.push_back(RtFileSeek(h, 2, 0));
  a.push_back(RtFileWrite(h, "XY", 2));  // over bytes already written
  a.push_back(RtFileSeek(h, 3, 2));      // past the end: a gap of zeros
  a.push_back(RtFileWrite(h, "Z", 1));
  a.push_back(RtFileSeek(h, -1, 0));  // before the start
  RtFileClose(h);

  h = open(base, RT_OPEN_EXISTING);
  a.push_back(RtFileWrite(h, "no", 2));  // a file opened for reading is not written
  a.push_back(RtFileRead(h, buf, 4));
  a.push_back(std::string(buf, 4) == "abXY");
  a.push_back(RtFileSeek(h, 2, 1));
  a.push_back(RtFileRead(h, buf, sizeof buf));
  a.push_back(RtFileRead(h, buf, sizeof buf));  // the end of the file
  a.push_back(RtFileSeek(h, 0, 0));

  brelom::FailAt(brelom::Service::READ, brelom::CallCount(brelom::Service::READ) + 1);
  a.push_back(RtFileRead(h, buf, 4));
  brelom::FailAt(brelom::Service::READ, brelom::CallCount(brelom::Service::READ) + 1, false,
                 brelom::Answer::SHORT);
  a.push_back(RtFileRead(h, buf, 4));
  brelom::FailAt(brelom::Service::READ, brelom::CallCount(brelom::Service::READ) + 1, false,
                 brelom::Answer::OVER);
  a.push_back(RtFileRead(h, buf, 4));
  brelom::FailAt(brelom::Service::SEEK, brelom::CallCount(brelom::Service::SEEK) + 1);
  a.push_back(RtFileSeek(h, 0, 0));
  a.push_back(RtFileSeek(h, 0, 1));  // the failed seek left the position
  brelom::ShapeReads([](std::uint64_t, std::uint32_t) { return 3u; });
  a.push_back(RtFileRead(h, buf, sizeof buf));
  brelom::ShapeReads(nullptr);
  brelom::FailAt(brelom::Service::CLOSE, brelom::CallCount(brelom::Service::CLOSE) + 1);
  RtFileClose(h);  // fails, and still ends the handle
  a.push_back(static_cast<std::int64_t>(brelom::OpenFiles()));
  a.push_back(RtFileRead(h, buf, 4));  // a closed handle

  h = open(base + ".dat", RT_CREATE);
  brelom::FailAt(brelom::Service::WRITE, brelom::CallCount(brelom::Service::WRITE) + 1);
  a.push_back(RtFileWrite(h, "12345", 5));
  brelom::FailAt(brelom::Service::WRITE, brelom::CallCount(brelom::Service::WRITE) + 1, false,
                 brelom::Answer::SHORT);
  a.push_back(RtFileWrite(h, "12345", 5));
  RtFileClose(h);
  brelom::FailAt(brelom::Service::OPEN, brelom::CallCount(brelom::Service::OPEN) + 1);
  a.push_back(open(base, RT_OPEN_EXISTING) == VRG_NO_FILE);
  a.push_back(static_cast<std::int64_t>(brelom::OpenFiles()));
  brelom::ResetFaults();
  return a;
}

class MemoryFiles : public ::testing::Test {
 protected:
  void TearDown() override {
    brelom::SetMemoryFiles(false);
    brelom::ClearMemoryFiles();
    brelom::ResetFaults();
  }
  ScratchDir dir_;
};

TEST_F(MemoryFiles, AnswerEveryCallAsRealFilesDo) {
  const std::string base = dir_.File("t");
  const auto real = RunScript(base);
  const std::string realBytes = ReadBytes(base + ".txt"), realDat = ReadBytes(base + ".dat");
  ASSERT_EQ(std::string("abXYefghij\0\0\0Z", 14), realBytes);
  ASSERT_EQ("12", realDat);

  brelom::SetMemoryFiles(true);
  const auto memory = RunScript(base);
  EXPECT_EQ(real, memory);
  std::string bytes;
  ASSERT_TRUE(brelom::GetMemoryFile(base + ".txt", bytes));
  EXPECT_EQ(realBytes, bytes);
  ASSERT_TRUE(brelom::GetMemoryFile(base + ".dat", bytes));
  EXPECT_EQ(realDat, bytes);
}

// A table written into memory and read back from it, beside the same table
// on disk: the same bytes, the same records.
TEST_F(MemoryFiles, HoldTheTableARealFileHolds) {
  const std::vector<host::Field> fields = {testsupport::C(6), testsupport::N(7, 2)};
  auto write = [&](const std::string &name) {
    host::Table t;
    ASSERT_EQ(0u, t.Layout(fields));
    ASSERT_EQ(0u, t.Create(name));
    for (int r = 0; r < 700; ++r) {  // a few buffers
      ASSERT_EQ(0u, t.Append());
      ASSERT_EQ(0u, t.Put(0, host::Value::String("r" + std::to_string(r))));
      ASSERT_EQ(0u, t.Put(1, host::Value::Float(r * 0.25)));
    }
    ASSERT_EQ(0u, t.Close());
  };
  const std::string name = dir_.File("table.txt");
  write(name);
  brelom::SetMemoryFiles(true);
  write(name);
  std::string bytes;
  ASSERT_TRUE(brelom::GetMemoryFile(name, bytes));
  EXPECT_EQ(ReadBytes(name), bytes);

  host::Table t;
  ASSERT_EQ(0u, t.Layout(fields));
  ASSERT_EQ(0u, t.Open(name));
  int records = 0;
  for (; !t.Eof(); ++records) {
    host::Value v;
    ASSERT_EQ(0u, t.Get(0, v));
    EXPECT_EQ("r" + std::to_string(records), testsupport::FieldText(t, 0));
    ASSERT_EQ(0u, t.Skip());
  }
  EXPECT_EQ(700, records);
  EXPECT_EQ(0u, t.Close());
  EXPECT_EQ(0u, brelom::OpenFiles());
}

// Bytes of fresh-memory fill reaching a file are bytes the driver never
// set: the write service stops the process, whichever kind the file is.
TEST_F(MemoryFiles, RefuseRunsOfFreshMemoryFill) {
  const std::string fill = "ab\xCD\xCD\xCD\xCD";
  for (bool fMemory : {false, true}) {
    brelom::SetMemoryFiles(fMemory);
    const char *resolved = nullptr;
    std::uint32_t area[25] = {};
    const VrgHandle h = RtFileOpen(dir_.File("fill.txt").c_str(), "", RT_CREATE, area, &resolved);
    ASSERT_NE(VRG_NO_FILE, h);
    EXPECT_EQ(5u, RtFileWrite(h, fill.data(), 5)) << "three in a row are data";
    EXPECT_DEATH(RtFileWrite(h, fill.data(), 6), "fresh-memory fill");
    RtFileClose(h);
  }
}

}  // namespace
