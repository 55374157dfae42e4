// failing_services_test.cpp - host services that fail where the driver
// used to take them for granted: a rewind the file refuses, and RtAlloc
// answering null at each allocation of open, create and set-field-extent.
// Each is reported with the method's own failure record, nothing is
// dereferenced, and the work area closes cleanly afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "frame/errors.h"
#include "frame/host_records.h"
#include "host/host.h"
#include "host/runtime_control.h"
#include "test_support.h"

namespace {

using testsupport::C;
using testsupport::ExpectRaised;
using testsupport::FieldText;
using testsupport::OpenBytes;
using testsupport::ScratchDir;
using testsupport::WriteBytes;

constexpr const char *TWO_LINES = "\"ab\"\r\n\"cd\"\r\n\x1a";

// A rewind whose seek fails leaves the table at its end (fEof 1, the I/O
// buffer empty, an all-blank record) and raises the read failure; the next
// rewind that succeeds reads the table from its first line again.
TEST(FailedRewind, IsTheEndOfTheTableAndAReadFailure) {
  ScratchDir dir;
  host::Table t;
  OpenBytes(t, dir, {C(2)}, TWO_LINES);
  ASSERT_EQ(t.Skip(), 0);
  EXPECT_EQ(FieldText(t, 0), "cd");

  brelom::ResetFaults();
  brelom::FailAt(brelom::Service::SEEK, 1);
  EXPECT_EQ(t.GoTop(), host::ERROR_ANSWER);
  brelom::ResetFaults();
  ExpectRaised(t.Raised(), SITE_READ, KIND_READ, 1);
  EXPECT_EQ(t.wa()->fEof, 1u);
  EXPECT_EQ(t.ext()->ulBufferLen, 0u);
  EXPECT_EQ(t.ext()->ulBufferPos, 0u);
  EXPECT_TRUE(t.Eof());
  host::Value v;
  ASSERT_EQ(t.Get(0, v), 0);
  EXPECT_EQ(v.s, "  ");

  ASSERT_EQ(t.GoTop(), 0);
  EXPECT_FALSE(t.Eof());
  EXPECT_EQ(FieldText(t, 0), "ab");
  EXPECT_EQ(t.Recno(), 1u);
  EXPECT_EQ(t.Close(), 0);
}

// One method of the lifecycle, run on a work area laid out as it needs.
struct Allocating {
  const char *name;
  std::uint32_t site, kind, word12;
  std::function<void(host::Table &, const ScratchDir &)> prepare;
  std::function<VrgStatus(host::Table &, const ScratchDir &)> call;
};

// RtAlloc answers null at the Nth allocation of the method, for every N
// the method reaches: the method answers the error method's answer with its
// own failure record, holds no file, no buffer of the table, and the close
// that follows gives back every block.
TEST(FailedAllocation, EveryAllocationOfOpenCreateAndSetFieldExtentFailsCleanly) {
  const Allocating methods[] = {
      {"open", SITE_OPEN, KIND_NONE, 1,
       [](host::Table &t, const ScratchDir &) {
         ASSERT_EQ(t.Layout({C(2), C(3)}), 0);
       },
       [](host::Table &t, const ScratchDir &dir) {
         return t.Open(WriteBytes(dir.File("in.txt"), TWO_LINES));
       }},
      {"create", SITE_CREATE, KIND_NONE, 1,
       [](host::Table &t, const ScratchDir &) {
         ASSERT_EQ(t.Layout({C(2), C(3)}), 0);
       },
       [](host::Table &t, const ScratchDir &dir) { return t.Create(dir.File("out.txt")); }},
      {"set-field-extent", SITE_TYPE, KIND_TYPE, 0, [](host::Table &, const ScratchDir &) {},
       [](host::Table &t, const ScratchDir &) {
         return t.Layout({C(2), C(3)});
       }},
  };
  ScratchDir dir;
  host::Driver::Get().Registered();  // its saved table is no block of a table
  for (const Allocating &m : methods) {
    std::uint64_t n = 1;
    for (;; ++n) {
      SCOPED_TRACE(std::string(m.name) + ", allocation " + std::to_string(n));
      const std::size_t files = brelom::OpenFiles();
      const std::uint64_t blocks = brelom::Allocations().live;
      host::Table t;
      brelom::ResetFaults();
      m.prepare(t, dir);
      const std::uint64_t before = brelom::CallCount(brelom::Service::ALLOC);
      brelom::FailAt(brelom::Service::ALLOC, before + n);
      const VrgStatus st = m.call(t, dir);
      const bool fReached = brelom::CallCount(brelom::Service::ALLOC) >= before + n;
      brelom::ResetFaults();
      if (!fReached) {
        EXPECT_EQ(st, 0) << "the method works when no allocation fails";
        EXPECT_TRUE(t.Raised().empty());
        EXPECT_EQ(t.Close(), 0);
        break;
      }
      EXPECT_EQ(st, host::ERROR_ANSWER);
      ExpectRaised(t.Raised(), m.site, m.kind, m.word12);
      EXPECT_EQ(brelom::OpenFiles(), files) << "no file held";
      EXPECT_EQ(t.wa()->pRecord, nullptr);
      EXPECT_EQ(t.ext()->pBuffer, nullptr);
      EXPECT_EQ(t.ext()->pScratch, nullptr);
      EXPECT_EQ(t.ext()->ucMode, VRG_IDLE);
      EXPECT_EQ(t.Close(), 0);
      EXPECT_EQ(brelom::Allocations().live, blocks) << "every block given back";
    }
    EXPECT_GT(n, 1u) << m.name << " allocates";
  }
}

// After a failed allocation the work area serves its next table: a layout
// whose offsets could not be taken refuses every field, and once closed the
// area is laid out, opened and read as a fresh one.
TEST(FailedAllocation, WorkAreaServesTheNextTableAfterwards) {
  ScratchDir dir;
  host::Table t;
  brelom::ResetFaults();
  brelom::FailAt(brelom::Service::ALLOC, 1);
  EXPECT_EQ(t.Layout({C(2)}), host::ERROR_ANSWER);
  brelom::ResetFaults();
  FieldDescriptor f{0, 0, TYPE_STRING, 2, 0, 0, 0, 0};
  EXPECT_EQ(t.area().Call<MethodField>(SLOT_ADDFIELD, &f), host::ERROR_ANSWER);
  // The offsets, then the field they had no room for.
  ExpectRaised(t.Raised(), {{SITE_TYPE, KIND_TYPE}, {SITE_TYPE, KIND_TYPE}});
  EXPECT_EQ(t.wa()->uiFieldCount, 0u);
  EXPECT_EQ(t.Close(), 0);

  OpenBytes(t, dir, {C(2)}, TWO_LINES);
  EXPECT_EQ(FieldText(t, 0), "ab");
  EXPECT_EQ(t.Close(), 0);
}

}  // namespace
