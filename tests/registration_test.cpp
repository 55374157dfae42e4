// registration_test.cpp - registration of the driver over the parent, the
// frame methods and the library's exports, seen from the host.
//
// The driver is loaded as a host loads it and registered through its
// exported RDDINIT.  Registration state lives in the library for the whole
// process, so every test here ends every registration it made (the fixture
// calls VrgExit once per successful registration) and the next test starts
// with no registration alive.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frame/host_records.h"
#include "host/host.h"
#include "host/runtime_control.h"
#include "test_support.h"

namespace {

using testsupport::Words;

// An entry point's exported name: the plain C name natively, the decorated
// __stdcall name (_Name@bytes) on Windows.
std::string ExportName(const std::string &name, std::uint32_t uiArgBytes) {
#if defined(_WIN32)
  return "_" + name + "@" + std::to_string(uiArgBytes);
#else
  (void)uiArgBytes;
  return name;
#endif
}

void *Entry(const std::string &name, std::uint32_t uiArgBytes) {
  return host::Driver::Get().Symbol(ExportName(name, uiArgBytes).c_str());
}

template <typename F>
F EntryAs(const std::string &name, std::uint32_t uiArgBytes) {
  return reinterpret_cast<F>(Entry(name, uiArgBytes));
}

// The 19 slots the driver takes over, with the bytes of arguments of each.
struct Override {
  std::uint32_t slot;
  const char *name;
  std::uint32_t bytes;
};
constexpr Override OVERRIDES[] = {
    {1, "VrgEof", 8},       {6, "VrgGoTop", 4},           {8, "VrgSkip", 8},
    {11, "VrgAddField", 8}, {12, "VrgAppend", 8},         {14, "VrgDelete", 4},
    {15, "VrgDeleted", 8},  {22, "VrgGetValue", 12},      {27, "VrgPutValue", 12},
    {31, "VrgRecno", 8},    {32, "VrgSetFieldExtent", 8}, {34, "VrgClose", 4},
    {35, "VrgCreate", 8},   {36, "VrgInfo", 12},          {37, "VrgNew", 4},
    {38, "VrgOpen", 8},     {40, "VrgStructSize", 8},     {41, "VrgSysName", 8},
    {91, "VrgExit", 4},
};

// A record the host filled with its own values, none of them zero.
ErrorRecord HostFilledRecord() {
  ErrorRecord r;
  std::memset(&r, 0xA5, sizeof(r));
  return r;
}

bool SameTable(const MethodTable &a, const MethodTable &b) {
  for (std::uint32_t s = 0; s < METHOD_COUNT; ++s)
    if (a.slot[s] != b.slot[s]) return false;
  return true;
}

class Registration : public ::testing::Test {
 protected:
  void SetUp() override { host::parent::Reset(); }

  // Ends every registration this test made, so the next starts with none.
  void TearDown() override {
    while (alive_ > 0) Exit();
    host::parent::Reset();
  }

  // Registers and counts the registration when it is accepted.
  VrgStatus Register(std::uint32_t uiVersion, std::uint32_t uiIndex, std::uint32_t *puiSize,
                     ErrorRecord *pError, MethodTable *pTable) {
    const VrgStatus status =
        host::Driver::Get().Register(uiVersion, uiIndex, puiSize, pError, pTable);
    if (status == 0) ++alive_;
    return status;
  }

  // VrgExit; answers what it stored through its argument.
  std::uint32_t Exit() {
    std::uint32_t fReleased = 0xDEAD;
    EXPECT_EQ(0, EntryAs<MethodExit>("VrgExit", 4)(&fReleased));
    --alive_;
    return fReleased;
  }

  int alive_ = 0;
};

// ---- Version and index -------------------------------------------------

TEST_F(Registration, AcceptsVersionFrom770AndIndexBelow1024) {
  struct Case {
    std::uint32_t version, index;
    bool accepted;
  } const cases[] = {
      {769, 0, false},   {0, 0, false},      {770, 0, true},           {0xFFFFFFFF, 0, true},
      {770, 1023, true}, {770, 1024, false}, {770, 0xFFFFFFFF, false}, {769, 1024, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.version) + " index " + std::to_string(c.index));
    std::uint32_t uiSize = 1000;
    ErrorRecord err = HostFilledRecord();
    const auto before = Words(err);
    MethodTable table{};
    const VrgStatus status = Register(c.version, c.index, &uiSize, &err, &table);
    if (c.accepted) {
      EXPECT_EQ(0, status);
      EXPECT_EQ(before, Words(err)) << "an accepted registration writes no refusal";
      EXPECT_EQ(1000 + sizeof(VrgAreaExt), uiSize);
      EXPECT_EQ(1u, Exit());
    } else {
      EXPECT_EQ(-1, status);
      ASSERT_NE(nullptr, err.pszSubSystem);
      EXPECT_STREQ("VIRGA", err.pszSubSystem);
      EXPECT_EQ(1115u, err.ulSiteCode);
      EXPECT_EQ(21u, err.ulKindCode);
      EXPECT_EQ(1u, err.ulWord5);
      ASSERT_NE(nullptr, err.pszFile);
      EXPECT_STREQ("VIRGA.RDD", err.pszFile);
      auto want = before;
      for (int w : {0, 1, 2, 5, 10}) want[w] = Words(err)[w];
      EXPECT_EQ(want, Words(err)) << "only words 0, 1, 2, 5 and 10 are written";
    }
  }
}

TEST_F(Registration, RefusalChangesNoState) {
  // One registration alive at index 4, with its extension at 600.
  std::uint32_t uiSize = 600;
  ErrorRecord err{};
  MethodTable table{};
  ASSERT_EQ(0, Register(770, 4, &uiSize, &err, &table));

  const auto allocs = brelom::Allocations();
  for (std::uint32_t index : {4u, 5u, 1024u}) {
    SCOPED_TRACE(index);
    std::uint32_t uiRefusedSize = 2000;
    MethodTable refusedTable{};
    ErrorRecord refusal{};
    ASSERT_EQ(-1,
              Register(index == 1024 ? 770 : 769, index, &uiRefusedSize, &refusal, &refusedTable));
    EXPECT_EQ(2000u, uiRefusedSize);
    EXPECT_TRUE(SameTable(host::parent::Table(), refusedTable)) << "host's table untouched";
  }
  const auto after = brelom::Allocations();
  EXPECT_EQ(allocs.allocs, after.allocs);
  EXPECT_EQ(allocs.frees, after.frees);

  // The extension of index 4 is still at 600: the enclosure byte set through
  // the driver lands where the host expects it.
  host::Area area(table, 4);
  EXPECT_EQ(reinterpret_cast<unsigned char *>(area.wa()) + 600,
            reinterpret_cast<unsigned char *>(area.ext()));
  const char szEnclosure[] = "'";
  ValueCell cell{reinterpret_cast<VrgWord>(szEnclosure), TYPE_STRING};
  ASSERT_EQ(0, area.Call<MethodValue>(SLOT_INFO, INFO_SETENCLOSURE, &cell));
  EXPECT_EQ('\'', area.ext()->cEnclosure);

  // The count was not raised by the refusals: one exit ends it all.
  EXPECT_EQ(1u, Exit());
}

// ---- The merged table and the saved parent table ------------------------

TEST_F(Registration, HostTableHoldsDriverMethodsInItsSlotsAndParentsElsewhere) {
  std::uint32_t uiSize = 0;
  ErrorRecord err{};
  MethodTable table{};
  ASSERT_EQ(0, Register(770, 2, &uiSize, &err, &table));

  const MethodTable &parent = host::parent::Table();
  std::set<std::uint32_t> overridden;
  for (const Override &o : OVERRIDES) {
    SCOPED_TRACE(o.name);
    const void *pEntry = Entry(o.name, o.bytes);
    ASSERT_NE(nullptr, pEntry);
    EXPECT_EQ(pEntry, reinterpret_cast<const void *>(table.slot[o.slot]));
    EXPECT_NE(parent.slot[o.slot], table.slot[o.slot]);
    overridden.insert(o.slot);
  }
  for (std::uint32_t s = 0; s < METHOD_COUNT; ++s) {
    if (overridden.count(s)) continue;
    EXPECT_EQ(parent.slot[s], table.slot[s]) << "slot " << s;
  }
  // The parent's own entries around the overrides, as named in the contract.
  for (std::uint32_t s : {0u, 2u, 90u}) EXPECT_EQ(parent.slot[s], table.slot[s]) << "slot " << s;
}

TEST_F(Registration, NewAndStructSizeReachTheSavedParentTable) {
  std::uint32_t uiSize = 0;
  ErrorRecord err{};
  MethodTable table{};
  ASSERT_EQ(0, Register(770, 7, &uiSize, &err, &table));

  WorkArea wa{};
  wa.uiRddIndex = 7;
  std::uint32_t uiParentSize = 0;
  ASSERT_EQ(0, SlotAs<MethodFlag>(host::parent::Table(), SLOT_STRUCTSIZE)(&wa, &uiParentSize));

  // The driver's share comes on top of the parent's size.
  std::uint32_t uiAreaSize = 0;
  const auto calls40 = host::parent::Calls(SLOT_STRUCTSIZE);
  EXPECT_EQ(0, SlotAs<MethodFlag>(table, SLOT_STRUCTSIZE)(&wa, &uiAreaSize));
  EXPECT_EQ(uiParentSize + sizeof(VrgAreaExt), uiAreaSize);
  EXPECT_EQ(calls40 + 1, host::parent::Calls(SLOT_STRUCTSIZE));

  // A parent's refusal passes through and the caller's size stays.
  host::parent::FailSlot(SLOT_STRUCTSIZE, 5);
  uiAreaSize = 0xC0FFEE;
  EXPECT_EQ(5, SlotAs<MethodFlag>(table, SLOT_STRUCTSIZE)(&wa, &uiAreaSize));
  EXPECT_EQ(0xC0FFEEu, uiAreaSize);

  // VrgNew is the parent's new-method, answer and all.
  const auto calls37 = host::parent::Calls(SLOT_NEW);
  EXPECT_EQ(0, SlotAs<MethodArea>(table, SLOT_NEW)(&wa));
  host::parent::FailSlot(SLOT_NEW, 9);
  EXPECT_EQ(9, SlotAs<MethodArea>(table, SLOT_NEW)(&wa));
  EXPECT_EQ(calls37 + 2, host::parent::Calls(SLOT_NEW));
}

TEST_F(Registration, RunningSizeGrowsByTheExtensionPerRegistration) {
  std::uint32_t uiSize = 512;
  ErrorRecord err{};
  MethodTable first{}, second{};
  ASSERT_EQ(0, Register(770, 0, &uiSize, &err, &first));
  EXPECT_EQ(512 + sizeof(VrgAreaExt), uiSize);
  ASSERT_EQ(0, Register(770, 1, &uiSize, &err, &second));
  EXPECT_EQ(512 + 2 * sizeof(VrgAreaExt), uiSize);

  // Each registration's areas find the extension at the offset recorded for
  // it; two areas of one registration each at their own start.
  host::Area a0(first, 0), b0(first, 0), a1(second, 1);
  auto offset = [](host::Area &area) {
    return reinterpret_cast<unsigned char *>(area.ext()) -
           reinterpret_cast<unsigned char *>(area.wa());
  };
  EXPECT_EQ(512, offset(a0));
  EXPECT_EQ(512, offset(b0));
  EXPECT_EQ(512 + static_cast<std::ptrdiff_t>(sizeof(VrgAreaExt)), offset(a1));

  const char szA[] = "a", szB[] = "b";
  ValueCell cellA{reinterpret_cast<VrgWord>(szA), TYPE_STRING};
  ValueCell cellB{reinterpret_cast<VrgWord>(szB), TYPE_STRING};
  ASSERT_EQ(0, a0.Call<MethodValue>(SLOT_INFO, INFO_SETENCLOSURE, &cellA));
  ASSERT_EQ(0, b0.Call<MethodValue>(SLOT_INFO, INFO_SETENCLOSURE, &cellB));
  ASSERT_EQ(0, a1.Call<MethodValue>(SLOT_INFO, INFO_SETENCLOSURE, &cellB));
  EXPECT_EQ('a', a0.ext()->cEnclosure);
  EXPECT_EQ('b', b0.ext()->cEnclosure);
  EXPECT_EQ('b', a1.ext()->cEnclosure);
}

// ---- Ending registrations and the memory they hold ----------------------

TEST_F(Registration, LastExitReleasesEverySavedTable) {
  const auto start = brelom::Allocations();
  std::uint32_t uiSize = 0;
  ErrorRecord err{};
  MethodTable t0{}, t1{};
  ASSERT_EQ(0, Register(770, 0, &uiSize, &err, &t0));
  ASSERT_EQ(0, Register(770, 1023, &uiSize, &err, &t1));
  EXPECT_EQ(start.allocs + 2, brelom::Allocations().allocs);

  EXPECT_EQ(0u, Exit());
  EXPECT_EQ(start.frees, brelom::Allocations().frees) << "first exit releases nothing";

  // Both saved tables are still in use: the parent is reached through each.
  WorkArea wa{};
  std::uint32_t uiAreaSize = 0;
  for (std::uint32_t index : {0u, 1023u}) {
    wa.uiRddIndex = index;
    EXPECT_EQ(0, SlotAs<MethodFlag>(t0, SLOT_STRUCTSIZE)(&wa, &uiAreaSize)) << index;
  }

  EXPECT_EQ(1u, Exit());
  const auto end = brelom::Allocations();
  EXPECT_EQ(start.frees + 2, end.frees);
  EXPECT_EQ(start.live, end.live);
}

TEST_F(Registration, SecondRegistrationUnderOneIndexFreesTheCopyItReplaces) {
  const auto start = brelom::Allocations();
  std::uint32_t uiSize = 100;
  ErrorRecord err{};
  MethodTable first{}, second{};
  ASSERT_EQ(0, Register(770, 9, &uiSize, &err, &first));
  ASSERT_EQ(0, Register(770, 9, &uiSize, &err, &second));
  auto now = brelom::Allocations();
  EXPECT_EQ(start.allocs + 2, now.allocs);
  EXPECT_EQ(start.frees + 1, now.frees);
  EXPECT_EQ(start.live + 1, now.live);

  // The replacement is a working copy of the parent.
  WorkArea wa{};
  wa.uiRddIndex = 9;
  std::uint32_t uiAreaSize = 0;
  EXPECT_EQ(0, SlotAs<MethodFlag>(second, SLOT_STRUCTSIZE)(&wa, &uiAreaSize));

  EXPECT_EQ(0u, Exit());
  EXPECT_EQ(1u, Exit());
  EXPECT_EQ(start.live, brelom::Allocations().live);
}

// ---- Frame methods -----------------------------------------------------

TEST_F(Registration, SysNameWritesExactlyFourBytes) {
  char buffer[8];
  std::memset(buffer, 0x7E, sizeof(buffer));
  // The work area is not read: none is given.
  EXPECT_EQ(0, EntryAs<MethodText>("VrgSysName", 8)(nullptr, buffer));
  EXPECT_EQ(0, std::memcmp(buffer, "VRG\0\x7E\x7E\x7E\x7E", sizeof(buffer)));
}

TEST_F(Registration, WepAnswersOne) {
  // The loader's exit procedure keeps its plain name on every platform.
  auto wep =
      reinterpret_cast<std::int32_t(VRG_CALL *)(std::uint32_t)>(host::Driver::Get().Symbol("WEP"));
  ASSERT_NE(nullptr, reinterpret_cast<void *>(wep));
  for (std::uint32_t v : {0u, 1u, 0xFFFFFFFFu}) EXPECT_EQ(1, wep(v)) << v;
}

// ---- Exports -----------------------------------------------------------

struct ExportLine {
  std::string exported;  // the name the loader sees on Windows
  std::string native;    // the C name natively
  int ordinal;
};

// The export list the Windows link uses, read from the source tree.
std::vector<ExportLine> ReadExportList() {
  const auto path =
      std::filesystem::path(__FILE__).parent_path().parent_path() / "frame" / "exports.def";
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  std::vector<ExportLine> lines;
  bool inExports = false;
  for (std::string line; std::getline(in, line);) {
    if (const auto semi = line.find(';'); semi != std::string::npos) line.resize(semi);
    std::istringstream words(line);
    std::string first;
    if (!(words >> first)) continue;
    if (first == "EXPORTS") {
      inExports = true;
      continue;
    }
    if (!inExports) continue;
    std::string eq, internal, ord;
    words >> eq >> internal >> ord;
    EXPECT_EQ("=", eq) << line;
    EXPECT_EQ('@', ord.empty() ? ' ' : ord[0]) << line;
    ExportLine e{first, first, ord.size() > 1 ? std::stoi(ord.substr(1)) : 0};
    if (e.native[0] == '_') e.native = e.native.substr(1, e.native.find('@') - 1);
    lines.push_back(e);
  }
  return lines;
}

TEST(Exports, ListHasOrdinals1To22AndEveryEntryResolves) {
  const auto lines = ReadExportList();
  ASSERT_EQ(22u, lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i].exported);
    EXPECT_EQ(static_cast<int>(i) + 1, lines[i].ordinal);
#if defined(_WIN32)
    EXPECT_NE(nullptr, host::Driver::Get().Symbol(lines[i].exported.c_str()));
#else
    EXPECT_NE(nullptr, host::Driver::Get().Symbol(lines[i].native.c_str()));
#endif
  }
  EXPECT_EQ("WEP", lines.front().exported);
  EXPECT_EQ("RDDINIT", lines.back().exported);
  // RDDINIT is VrgInit itself.
  EXPECT_EQ(host::Driver::Get().Symbol("RDDINIT"), Entry("VrgInit", 20));
}

#if !defined(_WIN32)
TEST(Exports, LibraryExportsNothingElse) {
  std::set<std::string> expected;
  for (const auto &e : ReadExportList()) expected.insert(e.native);

  // The library the host loaded, wherever it was found.
  Dl_info info{};
  ASSERT_NE(0, dladdr(host::Driver::Get().Symbol("RDDINIT"), &info));
  ASSERT_NE(nullptr, info.dli_fname);
  const std::string command = std::string("nm -D --defined-only '") + info.dli_fname + "'";
  FILE *pipe = popen(command.c_str(), "r");
  ASSERT_NE(nullptr, pipe);
  std::set<std::string> exported;
  char line[512];
  while (std::fgets(line, sizeof(line), pipe)) {
    std::istringstream words(line);
    std::string address, kind, name;
    if (words >> address >> kind >> name) exported.insert(name);
  }
  ASSERT_EQ(0, pclose(pipe));
  EXPECT_EQ(expected, exported);
}
#endif

}  // namespace
