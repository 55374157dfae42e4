// unwinding_error_test.cpp - the driver under a host whose error method
// never returns: it unwinds to the host's recovery point with longjmp, as
// the error handlers of such runtimes commonly do.
//
// Every place where the driver raises a failure is reached with that error
// method.  After each, the host closes the table, and the close leaves no
// file open, no RtAlloc block held and no host value alive.  The host
// double's own part (the unwinding, allocations and seeks that fail by
// their index, the count of open files) is checked first.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "frame/errors.h"
#include "frame/host_records.h"
#include "frame/host_services.h"
#include "host/host.h"
#include "host/runtime_control.h"
#include "test_support.h"

namespace {

using testsupport::ScratchDir;
using testsupport::WriteBytes;

// ---- The host double ------------------------------------------------------

// A raise inside Unwinding comes back to the host with its record kept and
// the values of the call released; outside it the error method answers.
TEST(HostUnwinding, RaiseJumpsBackWithItsRecordAndTheCallsValuesReleased) {
  host::Table t;
  host::Area &area = t.area();
  ASSERT_EQ(area.Call<MethodAreaCount>(SLOT_SETFIELDEXTENT, 1u), 0);
  FieldDescriptor field{0, 0, TYPE_STRING, 4, 0, 0, 0, 0};
  ASSERT_EQ(area.Call<MethodField>(SLOT_ADDFIELD, &field), 0);

  OpenInfo info{};
  std::strcpy(info.szFileName, "no-such-file.vrg");
  const std::size_t mark = brelom::ValueMark();
  bool fReturned = false;
  const bool fUnwound = area.Unwinding([&] {
    brelom::MakeString("made by the host during the call");
    area.Call<MethodOpen>(SLOT_OPEN, &info);
    fReturned = true;
  });
  EXPECT_TRUE(fUnwound);
  EXPECT_FALSE(fReturned);
  EXPECT_EQ(brelom::LiveValues(), mark);
  ASSERT_EQ(t.Raised().size(), 1u);
  EXPECT_EQ(t.Raised()[0].ulSiteCode, SITE_OPEN);

  EXPECT_FALSE(area.Unwinding([&] { area.Call<MethodArea>(SLOT_GOTOP); }));
  EXPECT_EQ(area.Call<MethodOpen>(SLOT_OPEN, &info), host::ERROR_ANSWER);
  EXPECT_EQ(area.Call<MethodArea>(SLOT_CLOSE), 0);
}

// RtAlloc answers null, and RtFileSeek -1 without moving, exactly at the
// call index armed; every call is counted, and the open files are known.
TEST(HostFaults, AllocationsAndSeeksFailByTheirIndex) {
  ScratchDir dir;
  brelom::ResetFaults();
  brelom::FailAt(brelom::Service::ALLOC, 2);
  void *a = RtAlloc(8);
  void *b = RtAlloc(8);
  void *c = RtAlloc(8);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_NE(c, nullptr);
  EXPECT_EQ(brelom::CallCount(brelom::Service::ALLOC), 3u);
  RtFree(a);
  RtFree(c);

  const std::string path = WriteBytes(dir.File("s.txt"), "abcdef");
  const std::size_t before = brelom::OpenFiles();
  std::uint32_t area25[25] = {};
  const char *resolved = nullptr;
  const VrgHandle h = RtFileOpen(path.c_str(), "", RT_OPEN_EXISTING, area25, &resolved);
  ASSERT_NE(h, VRG_NO_FILE);
  EXPECT_EQ(brelom::OpenFiles(), before + 1);
  char buf[4] = {};
  ASSERT_EQ(RtFileRead(h, buf, 2), 2u);
  brelom::ResetFaults();
  brelom::FailAt(brelom::Service::SEEK, 1);
  EXPECT_EQ(RtFileSeek(h, 0, 0), -1);
  ASSERT_EQ(RtFileRead(h, buf, 1), 1u);
  EXPECT_EQ(buf[0], 'c') << "a failed seek does not move";
  EXPECT_EQ(RtFileSeek(h, 0, 0), 0);
  RtFileClose(h);
  EXPECT_EQ(brelom::OpenFiles(), before);
  brelom::ResetFaults();
}

}  // namespace
