// registration_count_test.cpp - the count of live registrations under a
// host that calls VrgExit once too often, and registration when RtAlloc
// cannot give the parent's table.
//
// Registration state lives in the library for the whole process, so these
// tests use no host::Table (which registers for good) and end every
// registration they make.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "frame/errors.h"
#include "frame/host_records.h"
#include "host/host.h"
#include "host/runtime_control.h"

namespace {

// VrgExit as the library exports it.
VrgStatus Exit(std::uint32_t *pfReleased) {
#if defined(_WIN32)
  const char *name = "_VrgExit@4";
#else
  const char *name = "VrgExit";
#endif
  auto exit = reinterpret_cast<MethodExit>(host::Driver::Get().Symbol(name));
  return exit(pfReleased);
}

std::uint32_t ExitAnswer() {
  std::uint32_t fReleased = 7;
  EXPECT_EQ(Exit(&fReleased), 0);
  return fReleased;
}

// A stray exit with no registration alive changes nothing, so the next two
// registrations keep both saved parent tables: the first registration's
// work area still reaches its parent, and the count ends at the second
// exit.  (Were the count to go below zero, the second registration would
// take itself for the first, drop the first one's table and leak it.)
TEST(RegistrationCount, StrayExitThenTwoRegistrationsKeepBothParents) {
  host::parent::Reset();
  const std::uint64_t blocks = brelom::Allocations().live;
  EXPECT_EQ(ExitAnswer(), 0u);
  EXPECT_EQ(ExitAnswer(), 0u);

  MethodTable first{}, second{};
  std::uint32_t uiSize = 512;
  ErrorRecord err{};
  ASSERT_EQ(host::Driver::Get().Register(770, 1, &uiSize, &err, &first), 0);
  ASSERT_EQ(host::Driver::Get().Register(770, 2, &uiSize, &err, &second), 0);
  EXPECT_EQ(brelom::Allocations().live, blocks + 2);
  {
    host::Area area(first, 1);
    EXPECT_EQ(area.Call<MethodArea>(SLOT_NEW), 0);
    EXPECT_EQ(host::parent::Calls(SLOT_NEW), 1u);
  }

  EXPECT_EQ(ExitAnswer(), 0u);
  EXPECT_EQ(brelom::Allocations().live, blocks + 2) << "tables stay until the last exit";
  EXPECT_EQ(ExitAnswer(), 1u);
  EXPECT_EQ(brelom::Allocations().live, blocks);
  EXPECT_EQ(ExitAnswer(), 0u);
}

// A registration whose parent table RtAlloc cannot give is refused with
// the registration record and changes nothing: the host's table keeps the
// parent's methods, the running size stays, and no registration is alive.
TEST(RegistrationCount, RegistrationWithoutRoomForTheParentTableIsRefused) {
  brelom::ResetFaults();
  brelom::FailAt(brelom::Service::ALLOC, 1);
  MethodTable table{};
  std::uint32_t uiSize = 512;
  ErrorRecord err{};
  EXPECT_EQ(host::Driver::Get().Register(770, 3, &uiSize, &err, &table), -1);
  brelom::ResetFaults();
  EXPECT_EQ(err.ulSiteCode, SITE_REGISTRATION);
  EXPECT_EQ(uiSize, 512u);
  EXPECT_EQ(std::memcmp(&table, &host::parent::Table(), sizeof table), 0);
  EXPECT_EQ(ExitAnswer(), 0u) << "no registration is alive";
}

}  // namespace
