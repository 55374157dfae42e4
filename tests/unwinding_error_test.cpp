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
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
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
  testsupport::ExpectRaised(t.Raised(), SITE_OPEN, KIND_NONE, 1);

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

// ---- Every raise site of the driver --------------------------------------

// The host's calls, made straight through the area's methods, so that
// nothing with a destructor lies between the recovery point and the driver:
// the file names are made before any call, and the calls take C texts.
struct Host {
  host::Area &a;
  std::string in, out, missing, folder;

  Host(host::Area &area, const ScratchDir &dir, const char *bytes)
      : a(area),
        in(WriteBytes(dir.File("in.vrg"), bytes)),
        out(dir.File("out.vrg")),
        missing(dir.File("missing.vrg")),
        folder(dir.File("")) {}

  VrgStatus Layout(std::vector<FieldDescriptor> fields) {
    VrgStatus st =
        a.Call<MethodAreaCount>(SLOT_SETFIELDEXTENT, static_cast<std::uint32_t>(fields.size()));
    for (FieldDescriptor &f : fields)
      if (st == 0) st = a.Call<MethodField>(SLOT_ADDFIELD, &f);
    return st;
  }
  VrgStatus Attach(std::uint32_t slot, const char *path) {
    OpenInfo info{};
    std::snprintf(info.szFileName, sizeof info.szFileName, "%s", path);
    return a.Call<MethodOpen>(slot, &info);
  }
  VrgStatus Open() { return Attach(SLOT_OPEN, in.c_str()); }
  VrgStatus Create() { return Attach(SLOT_CREATE, out.c_str()); }
  VrgStatus Put(std::uint32_t index, ValueCell cell) {
    return a.Call<MethodValue>(SLOT_PUTVALUE, index, &cell);
  }
  VrgStatus PutText(std::uint32_t index, const char *text) {
    const VrgWord str = brelom::MakeString(text);  // its temporary ends here
    return Put(index, ValueCell{str, TYPE_STRING});
  }
  VrgStatus Append() { return a.Call<MethodAreaCount>(SLOT_APPEND, 0u); }
  // Appends records of "abcd" until a call answers non-zero or `count`
  // records were appended; answers the last status.
  VrgStatus AppendRecords(int count) {
    VrgStatus st = 0;
    for (int i = 0; i < count && st == 0; ++i) {
      st = Append();
      if (st == 0) st = PutText(0, "abcd");
    }
    return st;
  }
};

const FieldDescriptor CHAR4 = {0, 0, TYPE_STRING, 4, 0, 0, 0, 0};
const FieldDescriptor NUM3 = {0, 0, TYPE_FLOAT, 3, 0, 0, 0, 0};
const FieldDescriptor MEMO = {0, 0, 4, 6, 0, 0, 0, 0};  // a type that has no value
// The last line has no line end, so reading it needs another read.
constexpr const char *TWO_LINES = "ab,1,x\r\ncd,2,y";
// 512 lines of "abcd" fill the I/O buffer exactly.
constexpr int LINES_PER_BUFFER = 4096 / 8;

// Makes the `nth` call of `service` from now on fail.
void FailNext(brelom::Service service, std::uint64_t nth) {
  brelom::FailAt(service, brelom::CallCount(service) + nth);
}

// The states a raise starts from: a one-field table (or `fields`) opened on
// TWO_LINES, created, created with a record appended, or created with a
// write that failed.
void Opened(Host &h, std::vector<FieldDescriptor> fields = {CHAR4}) {
  ASSERT_EQ(h.Layout(std::move(fields)), 0);
  ASSERT_EQ(h.Open(), 0);
}
void Created(Host &h) {
  ASSERT_EQ(h.Layout({CHAR4}), 0);
  ASSERT_EQ(h.Create(), 0);
}
void CreatedWithARecord(Host &h) {
  ASSERT_EQ(h.Layout({CHAR4, NUM3}), 0);
  ASSERT_EQ(h.Create(), 0);
  ASSERT_EQ(h.Append(), 0);
}
void CreatedAfterAFailedWrite(Host &h) {
  Created(h);
  FailNext(brelom::Service::WRITE, 1);
  ASSERT_EQ(h.AppendRecords(2 * LINES_PER_BUFFER), host::ERROR_ANSWER);
}

struct RaiseSite {
  const char *name;
  testsupport::Raise record;            // the one record the raise leaves
  std::function<void(Host &)> prepare;  // runs with an error method that answers
  std::function<void(Host &)> raise;    // runs with one that never returns
};

const RaiseSite SITES[] = {
    {"open of a missing file",
     {SITE_OPEN, KIND_NONE, 1},
     [](Host &h) { ASSERT_EQ(h.Layout({CHAR4}), 0); },
     [](Host &h) { h.Attach(SLOT_OPEN, h.missing.c_str()); }},
    {"create of a folder",
     {SITE_CREATE, KIND_NONE, 1},
     [](Host &h) { ASSERT_EQ(h.Layout({CHAR4}), 0); },
     [](Host &h) { h.Attach(SLOT_CREATE, h.folder.c_str()); }},
    {"open with no room for its buffers",
     {SITE_OPEN, KIND_NONE, 1},
     [](Host &h) {
       ASSERT_EQ(h.Layout({CHAR4}), 0);
       FailNext(brelom::Service::ALLOC, 2);
     },
     [](Host &h) { h.Open(); }},
    {"create with no room for its buffers",
     {SITE_CREATE, KIND_NONE, 1},
     [](Host &h) {
       ASSERT_EQ(h.Layout({CHAR4}), 0);
       FailNext(brelom::Service::ALLOC, 3);
     },
     [](Host &h) { h.Create(); }},
    {"set-field-extent with no room for the offsets",
     {SITE_TYPE, KIND_TYPE, 0},
     [](Host &) { FailNext(brelom::Service::ALLOC, 1); },
     [](Host &h) { h.a.Call<MethodAreaCount>(SLOT_SETFIELDEXTENT, 3u); }},
    {"set-field-extent beyond 32-bit offsets",
     {SITE_TYPE, KIND_TYPE, 0},
     [](Host &) {},
     [](Host &h) { h.a.Call<MethodAreaCount>(SLOT_SETFIELDEXTENT, 0x40000000u); }},
    {"set-field-extent on an open table",
     {SITE_TYPE, KIND_TYPE, 0},
     [](Host &h) { Opened(h); },
     [](Host &h) { h.a.Call<MethodAreaCount>(SLOT_SETFIELDEXTENT, 1u); }},
    {"add-field beyond the count announced",
     {SITE_TYPE, KIND_TYPE, 0},
     [](Host &h) { ASSERT_EQ(h.Layout({CHAR4}), 0); },
     [](Host &h) {
       FieldDescriptor f = CHAR4;
       h.a.Call<MethodField>(SLOT_ADDFIELD, &f);
     }},
    {"add-field past a 32-bit record",
     {SITE_TYPE, KIND_TYPE, 0},
     [](Host &h) {
       ASSERT_EQ(h.a.Call<MethodAreaCount>(SLOT_SETFIELDEXTENT, 2u), 0);
       FieldDescriptor f = {0, 0, TYPE_STRING, 0xFFFFFF00u, 0, 0, 0, 0};
       ASSERT_EQ(h.a.Call<MethodField>(SLOT_ADDFIELD, &f), 0);
     },
     [](Host &h) {
       FieldDescriptor f = {0, 0, TYPE_STRING, 0x100, 0, 0, 0, 0};
       h.a.Call<MethodField>(SLOT_ADDFIELD, &f);
     }},
    {"add-field on a created table",
     {SITE_TYPE, KIND_TYPE, 0},
     Created,
     [](Host &h) {
       FieldDescriptor f = CHAR4;
       h.a.Call<MethodField>(SLOT_ADDFIELD, &f);
     }},
    {"open on an open table",
     {SITE_TYPE, KIND_TYPE, 0},
     [](Host &h) { Opened(h); },
     [](Host &h) { h.Open(); }},
    {"create on a created table", {SITE_TYPE, KIND_TYPE, 0}, Created, [](Host &h) { h.Create(); }},
    {"the first read of an open",
     {SITE_READ, KIND_READ, 1},
     [](Host &h) {
       ASSERT_EQ(h.Layout({CHAR4}), 0);
       FailNext(brelom::Service::READ, 1);
     },
     [](Host &h) { h.Open(); }},
    {"a read of a skip",
     {SITE_READ, KIND_READ, 1},
     [](Host &h) {
       Opened(h);
       FailNext(brelom::Service::READ, 1);
     },
     [](Host &h) { h.a.Call<MethodSkip>(SLOT_SKIP, 1); }},
    {"a read of a get-value after a rewind",
     {SITE_READ, KIND_READ, 1},
     [](Host &h) {
       Opened(h);
       ASSERT_EQ(h.a.Call<MethodArea>(SLOT_GOTOP), 0);
       FailNext(brelom::Service::READ, 1);
     },
     [](Host &h) {
       ValueCell cell{};
       h.a.Call<MethodValue>(SLOT_GETVALUE, 0u, &cell);
     }},
    {"a read of an end-of-file query after a rewind",
     {SITE_READ, KIND_READ, 1},
     [](Host &h) {
       Opened(h);
       ASSERT_EQ(h.a.Call<MethodArea>(SLOT_GOTOP), 0);
       FailNext(brelom::Service::READ, 1);
     },
     [](Host &h) {
       std::uint32_t fEof = 0;
       h.a.Call<MethodFlag>(SLOT_EOF, &fEof);
     }},
    {"a rewind the file refuses",
     {SITE_READ, KIND_READ, 1},
     [](Host &h) {
       Opened(h);
       FailNext(brelom::Service::SEEK, 1);
     },
     [](Host &h) { h.a.Call<MethodArea>(SLOT_GOTOP); }},
    {"get-value of a type that has no value",
     {SITE_TYPE, KIND_TYPE, 0},
     [](Host &h) {
       Opened(h, {CHAR4, NUM3, MEMO});
     },
     [](Host &h) {
       ValueCell cell{};
       h.a.Call<MethodValue>(SLOT_GETVALUE, 2u, &cell);
     }},
    {"put-value of a tag the field does not take",
     {SITE_TYPE, KIND_TYPE, 0, TYPE_LOGIC},
     CreatedWithARecord,
     [](Host &h) {
       h.Put(1, ValueCell{1, TYPE_LOGIC});
     }},
    {"put-value of a number too wide",
     {SITE_OVERFLOW, KIND_OVERFLOW, 0, TYPE_LONG},
     CreatedWithARecord,
     [](Host &h) {
       h.Put(1, ValueCell{12345, TYPE_LONG});
     }},
    {"put-value of a string with a line break",
     {SITE_TYPE, KIND_TYPE, 0, TYPE_STRING},
     CreatedWithARecord,
     [](Host &h) { h.PutText(0, "a\nb"); }},
    {"append whose line cannot be written",
     {SITE_WRITE, KIND_WRITE, 1},
     [](Host &h) {
       Created(h);
       FailNext(brelom::Service::WRITE, 1);
     },
     [](Host &h) { h.AppendRecords(2 * LINES_PER_BUFFER); }},
    {"append after a failed write",
     {SITE_WRITE, KIND_WRITE, 1},
     CreatedAfterAFailedWrite,
     [](Host &h) { h.Append(); }},
    {"close whose pending line cannot be written",
     {SITE_WRITE, KIND_WRITE, 1},
     [](Host &h) {
       Created(h);
       ASSERT_EQ(h.AppendRecords(LINES_PER_BUFFER + 1), 0);  // a full buffer, one pending
       FailNext(brelom::Service::WRITE, 1);
     },
     [](Host &h) { h.a.Call<MethodArea>(SLOT_CLOSE); }},
    {"close whose last buffer cannot be written",
     {SITE_WRITE, KIND_WRITE, 1},
     [](Host &h) {
       Created(h);
       ASSERT_EQ(h.AppendRecords(3), 0);
       FailNext(brelom::Service::WRITE, 1);
     },
     [](Host &h) { h.a.Call<MethodArea>(SLOT_CLOSE); }},
    {"close whose end marker cannot be written",
     {SITE_WRITE, KIND_WRITE, 1},
     [](Host &h) {
       Created(h);
       ASSERT_EQ(h.AppendRecords(3), 0);
       FailNext(brelom::Service::WRITE, 2);
     },
     [](Host &h) { h.a.Call<MethodArea>(SLOT_CLOSE); }},
    {"close after a failed write",
     {SITE_WRITE, KIND_WRITE, 1},
     CreatedAfterAFailedWrite,
     [](Host &h) { h.a.Call<MethodArea>(SLOT_CLOSE); }},
    {"an enclosure that would break the lines",
     {SITE_TYPE, KIND_TYPE, 0},
     Created,
     [](Host &h) {
       static const char LF_TEXT[] = "\n";
       ValueCell cell{reinterpret_cast<VrgWord>(LF_TEXT), TYPE_STRING};
       h.a.Call<MethodValue>(SLOT_INFO, INFO_SETENCLOSURE, &cell);
     }},
};

// Each raise site, reached with an error method that never returns: the
// raise ends the call with its record, and the host's close afterwards
// (which may itself raise and unwind) leaves no file open, no RtAlloc block
// held and no host value alive.  A close that raises has released
// everything before its raise.
TEST(UnwindingErrorMethod, EveryRaiseSiteLeavesATableThatCloseReleasesInFull) {
  ScratchDir dir;
  for (const RaiseSite &site : SITES) {
    SCOPED_TRACE(site.name);
    host::Table t;
    host::Area &area = t.area();
    Host h(area, dir, TWO_LINES);
    brelom::ResetFaults();
    const std::size_t files = brelom::OpenFiles();
    const std::uint64_t blocks = brelom::Allocations().live;
    const std::size_t values = brelom::ValueMark();

    site.prepare(h);
    if (::testing::Test::HasFatalFailure()) return;
    brelom::ReleaseValues(values);
    area.ClearRaised();
    EXPECT_TRUE(area.Unwinding([&] { site.raise(h); })) << "the raise unwound the call";
    brelom::ResetFaults();
    testsupport::ExpectRaised(area.Raised(), {site.record});

    area.Unwinding([&] { area.Call<MethodArea>(SLOT_CLOSE); });
    EXPECT_EQ(brelom::OpenFiles(), files) << "no file left open";
    EXPECT_EQ(brelom::Allocations().live, blocks) << "no RtAlloc block held";
    EXPECT_EQ(brelom::LiveValues(), values) << "no host value alive";
  }
}

}  // namespace
