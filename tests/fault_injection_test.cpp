// fault_injection_test.cpp - every failure of a host service or of the
// parent driver, at every point of a table's life, is reported, loses
// nothing silently and leaves nothing behind.
//
// One scenario makes a work area, reads a table of several buffers to its
// end, asks the parent an information code, rewinds and reads again, closes,
// then creates a table of several buffers in the same work area and closes
// it.  For each service (RtFileOpen, RtFileRead, RtFileWrite) and each
// parent method the driver calls, the scenario runs once per call index N:
// with the Nth call failing alone, and with every call from the Nth on
// failing; until a run no longer reaches call N.  Two hosts drive it: one
// that closes a table at its first failure, one that carries on with the
// table's reads and writes as if nothing had happened.
//
// After every run: the failure was reported (a raised record or the
// parent's status, returned by the method that met it), every RtAlloc has
// its RtFree, every file opened was closed, the table read gave exactly the
// file's records while nothing was reported, and the written file is either
// exactly the table written or, when a failure was reported, a strict prefix
// of it without the end marker; after a failed write nothing more was
// written to that file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "frame/errors.h"
#include "frame/host_records.h"
#include "host/host.h"
#include "host/runtime_control.h"
#include "test_support.h"

namespace {

using testsupport::ReadBytes;
using testsupport::ScratchDir;
using testsupport::WriteBytes;

constexpr int RECORDS = 400;  // about 7000 bytes each way: two buffers and a part
constexpr VrgStatus REFUSED = host::parent::PARENT_REFUSED;

// The table's fields and its records.
const FieldDescriptor FIELDS[] = {
    {0, 0, TYPE_STRING, 10, 0, 0, 0, 0},
    {0, 0, TYPE_FLOAT, 8, 2, 0, 0, 0},
    {0, 0, TYPE_LOGIC, 1, 0, 0, 0, 0},
};
constexpr std::uint32_t FIELD_COUNT = sizeof FIELDS / sizeof FIELDS[0];

std::string NameOf(int r) {
  char s[16];
  std::snprintf(s, sizeof s, "name%04d", r);
  return s;
}
std::int32_t NumberOf(int r) {
  return r * 7 - 1000;
}
bool LogicOf(int r) {
  return r % 3 == 0;
}

// The table as the writer must write it: character field enclosed, the
// number as its text from the first non-blank, T or F, CR LF, end marker.
std::string TableText() {
  std::string s;
  for (int r = 0; r < RECORDS; ++r) {
    char line[64];
    std::snprintf(line, sizeof line, "\"%s\",%d.00,%c\r\n", NameOf(r).c_str(), NumberOf(r),
                  LogicOf(r) ? 'T' : 'F');
    s += line;
  }
  return s + '\x1a';
}

// Where a fault is injected.
struct Source {
  const char *name;
  bool fService;
  brelom::Service service;  // fService
  std::uint32_t slot;       // parent method otherwise
};
void PrintTo(const Source &s, std::ostream *os) {
  *os << s.name;
}

enum class HostKind { STOP, CARRY_ON };

// What one run of the scenario saw.
struct Outcome {
  std::vector<VrgStatus> statuses;  // every non-zero status a method answered
  std::vector<ErrorRecord> raised;  // every record raised
  bool fReadFailed = false;         // table 1 reported a failure
  bool fWriteFailed = false;        // table 2 reported a failure
  int iRecordsRead = 0;             // records of the first pass
  bool fValuesRight = true;         // every value read was the file's
  bool fHandlesClosed = true;       // each table's hFile was -1 after its close
  bool fSlotHitTwice = false;       // a single method called the armed slot twice
};

// Drives the scenario through the registered driver's method table, the
// way a host does, with one fault armed.
class Scenario {
 public:
  Scenario(const Source &src, std::uint64_t nth, bool fFromThenOn, HostKind host,
           const std::string &input, const std::string &output)
      : src_(src), nth_(nth), fFrom_(fFromThenOn), host_(host), input_(input), output_(output) {}

  Outcome Run() {
    const MethodTable &registered = host::Driver::Get().Registered();
    // The work area: its size from the driver, then a new area.
    WorkArea scratch{};
    std::uint32_t uiSize = 0;
    out_.fReadFailed = out_.fWriteFailed = true;  // until the tables have run
    if (!Ok(Call(
            [&] { return SlotAs<MethodFlag>(registered, SLOT_STRUCTSIZE)(&scratch, &uiSize); })))
      return out_;
    auto area = std::make_unique<host::Area>(registered, 0, uiSize);
    area_ = area.get();
    if (Ok(Call([&] { return area_->Call<MethodArea>(SLOT_NEW); }))) {
      ReadTable();
      WriteTable();
    }
    out_.raised = area_->Raised();
    area.reset();
    return out_;
  }

 private:
  // Calls one method of the driver with the fault armed or healed as the
  // call index demands, and notes a non-zero answer.
  VrgStatus Call(const std::function<VrgStatus()> &method) {
    std::uint64_t before = 0;
    if (!src_.fService) {
      before = host::parent::Calls(src_.slot);
      const bool fArm = nth_ > 0 && (fFrom_ ? before + 1 >= nth_ : before + 1 == nth_);
      host::parent::FailSlot(src_.slot, fArm ? REFUSED : 0);
    }
    const VrgStatus st = method();
    if (!src_.fService) {
      const std::uint64_t after = host::parent::Calls(src_.slot);
      // A method that calls the slot more than once across call nth would
      // fail the calls after it too, or none of them.
      if (!fFrom_ && before < nth_ && after >= nth_ && after > before + 1)
        out_.fSlotHitTwice = true;
      if (!fFrom_ && after >= nth_) host::parent::FailSlot(src_.slot, 0);
    }
    if (st != 0) out_.statuses.push_back(st);
    return st;
  }
  static bool Ok(VrgStatus st) { return st == 0; }

  // Lays out the fields, one method call each.  False when one failed.
  bool Layout() {
    if (!Ok(Call([&] { return area_->Call<MethodAreaCount>(SLOT_SETFIELDEXTENT, FIELD_COUNT); })))
      return false;
    for (std::uint32_t i = 0; i < FIELD_COUNT; ++i) {
      fields_[i] = FIELDS[i];
      if (!Ok(Call([&] { return area_->Call<MethodField>(SLOT_ADDFIELD, &fields_[i]); })))
        return false;
    }
    return true;
  }

  OpenInfo InfoFor(const std::string &path) {
    OpenInfo info{};
    std::snprintf(info.szFileName, sizeof info.szFileName, "%s", path.c_str());
    return info;
  }

  VrgStatus Close() {
    const VrgStatus st = Call([&] { return area_->Call<MethodArea>(SLOT_CLOSE); });
    if (area_->wa()->hFile != VRG_NO_FILE && area_->wa()->hFile != 0) out_.fHandlesClosed = false;
    return st;
  }

  // Reads field values of the current record and compares them with record r.
  bool ReadRecord(int r, bool &fFailed) {
    const auto mark = brelom::ValueMark();
    bool fRight = true;
    for (std::uint32_t i = 0; i < FIELD_COUNT && !fFailed; ++i) {
      ValueCell cell{};
      if (!Ok(Call([&] { return area_->Call<MethodValue>(SLOT_GETVALUE, i, &cell); }))) {
        fFailed = true;
        break;
      }
      if (i == 0) fRight &= brelom::StringOf(cell.ulValue) == NameOf(r) + "  ";
      if (i == 1) {
        const double d = cell.uiType == TYPE_LONG
                             ? static_cast<double>(static_cast<std::int32_t>(cell.ulValue))
                             : brelom::FloatOf(cell.ulValue);
        fRight &= d == NumberOf(r);
      }
      if (i == 2) fRight &= (cell.ulValue != 0) == LogicOf(r);
    }
    brelom::ReleaseValues(mark);
    return fRight;
  }

  // True at the end of the data; a failure counts as the end.
  bool AtEnd(bool &fFailed) {
    std::uint32_t fEof = 0;
    if (!Ok(Call([&] { return area_->Call<MethodFlag>(SLOT_EOF, &fEof); }))) fFailed = true;
    return fEof != 0;
  }

  // Steps through at most iMost records from the current one, comparing
  // each with the file's; answers how many there were.  A failure ends the
  // pass for a host that stops; the other goes on until the end is reported.
  int ReadPass(bool &fFailed, int iMost) {
    int r = 0;
    for (; r < iMost; ++r) {
      bool fStep = false;
      const bool fEnd = AtEnd(fStep);
      if (!fStep && !fEnd) {
        const bool fRight = ReadRecord(r, fStep);
        if (!fStep && !fFailed) out_.fValuesRight &= fRight;
      }
      fFailed |= fStep;
      if (fEnd || (fStep && host_ == HostKind::STOP)) break;
      if (!Ok(Call([&] { return area_->Call<MethodSkip>(SLOT_SKIP, 1); }))) {
        fFailed = true;
        if (host_ == HostKind::STOP) return r + 1;
      }
    }
    return r;
  }

  void ReadTable() {
    bool fFailed = !Layout();
    if (!fFailed) {
      OpenInfo info = InfoFor(input_);
      fFailed = !Ok(Call([&] { return area_->Call<MethodOpen>(SLOT_OPEN, &info); }));
      if (!fFailed) {
        const bool fCarryOn = host_ == HostKind::CARRY_ON;
        out_.iRecordsRead = ReadPass(fFailed, RECORDS + 1);
        if (!fFailed || fCarryOn) {
          ValueCell cell{};
          if (!Ok(Call([&] { return area_->Call<MethodValue>(SLOT_INFO, 2u, &cell); })))
            fFailed = true;
        }
        if (!fFailed || fCarryOn) {
          if (!Ok(Call([&] { return area_->Call<MethodArea>(SLOT_GOTOP); }))) fFailed = true;
        }
        if (!fFailed || fCarryOn) ReadPass(fFailed, 2);
      }
    }
    Close();
    out_.fReadFailed = fFailed;
  }

  void WriteTable() {
    bool fFailed = !Layout();
    if (!fFailed) {
      OpenInfo info = InfoFor(output_);
      fFailed = !Ok(Call([&] { return area_->Call<MethodOpen>(SLOT_CREATE, &info); }));
      const bool fCreated = !fFailed;
      for (int r = 0; fCreated && r < RECORDS; ++r) {
        if (fFailed && host_ == HostKind::STOP) break;
        if (!Ok(Call([&] { return area_->Call<MethodAreaCount>(SLOT_APPEND, 0u); }))) {
          fFailed = true;
          if (host_ == HostKind::STOP) break;
        }
        const auto mark = brelom::ValueMark();
        ValueCell cells[FIELD_COUNT] = {
            {brelom::MakeString(NameOf(r)), TYPE_STRING},
            {static_cast<VrgWord>(static_cast<std::intptr_t>(NumberOf(r))), TYPE_LONG},
            {static_cast<VrgWord>(LogicOf(r) ? 1 : 0), TYPE_LOGIC},
        };
        for (std::uint32_t i = 0; i < FIELD_COUNT; ++i)
          if (!Ok(Call([&] { return area_->Call<MethodValue>(SLOT_PUTVALUE, i, &cells[i]); })))
            fFailed = true;
        brelom::ReleaseValues(mark);
      }
    }
    if (Close() != 0) fFailed = true;
    out_.fWriteFailed = fFailed;
  }

  const Source &src_;
  std::uint64_t nth_;
  bool fFrom_;
  HostKind host_;
  std::string input_, output_;
  host::Area *area_ = nullptr;
  FieldDescriptor fields_[FIELD_COUNT]{};
  Outcome out_;
};

// How many calls of the source a run made.
std::uint64_t CallsOf(const Source &src) {
  return src.fService ? brelom::CallCount(src.service) : host::parent::Calls(src.slot);
}

class FaultScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    host::Driver::Get().Registered();
    input_ = WriteBytes(dir_.File("input.txt"), TableText());
    output_ = dir_.File("output.txt");
  }
  void TearDown() override {
    brelom::ResetFaults();
    host::parent::Reset();
  }

  // One run with the fault armed at call nth (0: no fault).
  Outcome RunOnce(const Source &src, std::uint64_t nth, bool fFrom, HostKind host) {
    std::remove(output_.c_str());
    brelom::ResetFaults();
    host::parent::Reset();
    brelom::ClearRecords();
    if (src.fService && nth > 0) brelom::FailAt(src.service, nth, fFrom);
    live_ = brelom::Allocations().live;
    return Scenario(src, nth, fFrom, host, input_, output_).Run();
  }

  // The checks that hold after every run.
  void CheckAfterRun(const Source &src, std::uint64_t nth, const Outcome &o) {
    EXPECT_EQ(live_, brelom::Allocations().live) << "every RtAlloc has its RtFree";
    EXPECT_TRUE(o.fHandlesClosed) << "hFile is -1 after each close";
    EXPECT_FALSE(o.fSlotHitTwice) << "one method called the failing parent slot twice";

    // Every file opened was closed, and after a failed write nothing more
    // reached that file.
    std::map<VrgHandle, int> open;
    std::map<VrgHandle, bool> writeFailed;
    for (const auto &t : brelom::Transfers()) {
      if (t.kind == brelom::TransferCall::OPEN && t.handle != VRG_NO_FILE) ++open[t.handle];
      if (t.kind == brelom::TransferCall::CLOSE && open[t.handle] > 0) --open[t.handle];
      if (t.kind == brelom::TransferCall::WRITE) {
        EXPECT_FALSE(writeFailed[t.handle]) << "a write after a failed write";
        if (t.result < t.count) writeFailed[t.handle] = true;
      }
      if (t.kind == brelom::TransferCall::CLOSE) writeFailed.erase(t.handle);
    }
    for (const auto &[h, n] : open) EXPECT_EQ(0, n) << "file " << h << " left open";

    // Only the failures of this source were raised, each a complete record.
    for (const auto &r : o.raised) {
      EXPECT_STREQ("VIRGA", r.pszSubSystem);
      EXPECT_EQ(2u, r.ulLevel);
      if (!src.fService) {
        ADD_FAILURE() << "a parent failure raised site " << r.ulSiteCode;
      } else if (src.service == brelom::Service::OPEN) {
        EXPECT_TRUE(r.ulSiteCode == SITE_OPEN || r.ulSiteCode == SITE_CREATE) << r.ulSiteCode;
      } else {
        const bool fRead = src.service == brelom::Service::READ;
        EXPECT_EQ(fRead ? SITE_READ : SITE_WRITE, r.ulSiteCode);
        EXPECT_EQ(fRead ? KIND_READ : KIND_WRITE, r.ulKindCode);
        EXPECT_EQ(1u, r.ulWord12);
      }
    }

    // The failure, once reached, was reported by the method that met it.
    const bool fReached = nth > 0 && CallsOf(src) >= nth;
    if (fReached && !(!src.fService && src.slot == SLOT_CLOSE)) {
      const VrgStatus want = src.fService ? host::ERROR_ANSWER : REFUSED;
      EXPECT_NE(0u, std::count(o.statuses.begin(), o.statuses.end(), want))
          << "no method answered the failure";
      if (src.fService) {
        EXPECT_FALSE(o.raised.empty()) << "no record raised";
      }
    }
    if (nth == 0 || !fReached) {
      EXPECT_TRUE(o.statuses.empty()) << "a failure without a fault";
    }

    // What was read without a report is the file.
    if (!o.fReadFailed) {
      EXPECT_EQ(RECORDS, o.iRecordsRead);
    }
    EXPECT_TRUE(o.fValuesRight) << "a value read differs from the file";

    // The written file is the table, or reported and visibly incomplete.
    const std::string written = ReadBytes(output_);
    const std::string table = TableText();
    if (written != table) {
      EXPECT_TRUE(o.fWriteFailed) << "the written file is short and nothing said so ("
                                  << written.size() << " of " << table.size() << " bytes)";
      EXPECT_EQ(0u, table.compare(0, written.size(), written)) << "the file is not a prefix";
      EXPECT_TRUE(written.empty() || written.back() != '\x1a')
          << "an incomplete file looks complete";
    }
  }

  ScratchDir dir_;
  std::string input_, output_;
  std::uint64_t live_ = 0;
};

class FaultInjection : public FaultScenario, public ::testing::WithParamInterface<Source> {};

// The scenario itself, without faults: it reads and writes the whole
// tables and reaches every source the sweeps below fail, more than once
// where the source is called more than once.
TEST_F(FaultScenario, WithoutFaultsReadsAndWritesEverything) {
  const Source none{"none", true, brelom::Service::OPEN, 0};
  for (HostKind host : {HostKind::STOP, HostKind::CARRY_ON}) {
    const Outcome o = RunOnce(none, 0, false, host);
    CheckAfterRun(none, 0, o);
    EXPECT_FALSE(o.fReadFailed);
    EXPECT_FALSE(o.fWriteFailed);
    EXPECT_EQ(TableText(), ReadBytes(output_));
    EXPECT_EQ(2u, brelom::CallCount(brelom::Service::OPEN));
    EXPECT_LE(4u, brelom::CallCount(brelom::Service::READ));
    EXPECT_LE(4u, brelom::CallCount(brelom::Service::WRITE));
    for (std::uint32_t slot : {SLOT_ADDFIELD, SLOT_SETFIELDEXTENT, SLOT_CLOSE, SLOT_CREATE,
                               SLOT_INFO, SLOT_NEW, SLOT_OPEN, SLOT_STRUCTSIZE})
      EXPECT_LE(1u, host::parent::Calls(slot)) << "slot " << slot << " never called";
  }
}

// Every call index of the source, failing once and failing from then on,
// under both hosts.
TEST_P(FaultInjection, EveryCallIndexFailingIsReportedAndLosesNothing) {
  const Source &src = GetParam();
  for (HostKind host : {HostKind::STOP, HostKind::CARRY_ON}) {
    for (bool fFrom : {false, true}) {
      std::uint64_t nth = 1;
      for (;; ++nth) {
        SCOPED_TRACE(testing::Message()
                     << src.name << (fFrom ? " from call " : " at call ") << nth
                     << (host == HostKind::STOP ? ", host stops" : ", host carries on"));
        const Outcome o = RunOnce(src, nth, fFrom, host);
        CheckAfterRun(src, nth, o);
        if (CallsOf(src) < nth) break;  // the run no longer reached the fault
        if (HasFatalFailure() || nth > 1000) break;
      }
      EXPECT_LT(1u, nth) << "the scenario never calls " << src.name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, FaultInjection,
    ::testing::Values(Source{"RtFileOpen", true, brelom::Service::OPEN, 0},
                      Source{"RtFileRead", true, brelom::Service::READ, 0},
                      Source{"RtFileWrite", true, brelom::Service::WRITE, 0},
                      Source{"AddField", false, brelom::Service::OPEN, SLOT_ADDFIELD},
                      Source{"SetFieldExtent", false, brelom::Service::OPEN, SLOT_SETFIELDEXTENT},
                      Source{"Close", false, brelom::Service::OPEN, SLOT_CLOSE},
                      Source{"Create", false, brelom::Service::OPEN, SLOT_CREATE},
                      Source{"Info", false, brelom::Service::OPEN, SLOT_INFO},
                      Source{"New", false, brelom::Service::OPEN, SLOT_NEW},
                      Source{"Open", false, brelom::Service::OPEN, SLOT_OPEN},
                      Source{"StructSize", false, brelom::Service::OPEN, SLOT_STRUCTSIZE}),
    [](const ::testing::TestParamInfo<Source> &p) { return std::string(p.param.name); });

}  // namespace
