// fault_injection_test.cpp - every failure of a host service or of the
// parent driver, at every point of a table's life and under every kind of
// host, is reported, loses nothing silently and leaves nothing behind.
//
// A run makes a work area, reads a table to its end, asks the parent an
// information code, rewinds and reads the table again, closes it, then
// creates a table in the same work area, appends and fills its records and
// closes it.  Scenarios vary that run: enclosure or blank mode, the
// enclosure changed between records, translation on for every transfer, the
// second pass loaded lazily by a value read, a created table of many
// buffers.  Sources of faults: every file service failing and answering
// short (reads short, over and failing; writes failing and short; a failing
// seek; a failing close), null allocations, the conversions' unusual
// answers, and each parent method the driver calls.  For each source the
// run repeats for every call index N, with the Nth call failing alone and
// with every call from the Nth on failing, until a run no longer reaches
// call N.  Three hosts drive it: one that closes a table at its first
// failure, one that carries on with the table as if nothing had happened,
// and one whose error method never returns (it unwinds to the host, which
// then closes the table).
//
// After every run: no RtAlloc block held, no file open, no host value
// alive; a failure was reported by the method that met it (a raised record
// of the right site, or the parent's status), and nothing else was; the
// table read gave exactly the file's records until a failure was reported;
// the written file is the table written, or, when a write failure was
// reported, its whole lines are the table's first records and what follows
// them is the start of the next line, without the end marker; and that file
// opened again holds exactly those records.  Records whose values a
// conversion answered unusually for are left out of the comparisons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "frame/errors.h"
#include "frame/host_records.h"
#include "host/host.h"
#include "host/runtime_control.h"
#include "test_support.h"

namespace {

constexpr VrgStatus REFUSED = host::parent::PARENT_REFUSED;
using brelom::Answer;
using brelom::Service;

// The table's fields; a date field is 8 wide whatever is asked.
const FieldDescriptor FIELDS[] = {
    {0, 0, TYPE_STRING, 10, 0, 0, 0, 0},
    {0, 0, TYPE_FLOAT, 8, 2, 0, 0, 0},
    {0, 0, TYPE_LOGIC, 1, 0, 0, 0, 0},
    {0, 0, TYPE_DATE, 8, 0, 0, 0, 0},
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
std::uint32_t DateOf(int r) {
  return 20240101 + static_cast<std::uint32_t>(r % 28);
}

struct Scenario {
  const char *name;
  bool fBlank;             // blank mode, else the double quote encloses
  bool fChange;            // the apostrophe encloses from the middle record on
  bool fTranslate;         // setting 1 on for every transfer after open or create
  bool fLazy;              // the second pass starts with a value read
  int records;             // records of each table
  std::uint64_t ulStride;  // call indexes tried: every one up to 64, then this far apart
};
void PrintTo(const Scenario &s, std::ostream *os) {
  *os << s.name;
}

// The enclosure of record r's line (0 in blank mode).
char EnclosureOf(const Scenario &s, int r) {
  if (s.fBlank) return 0;
  return s.fChange && r >= s.records / 2 ? '\'' : '"';
}

// Record r's line as the writer writes it.
std::string LineOf(const Scenario &s, int r) {
  const char q = EnclosureOf(s, r);
  const char sep = q ? ',' : ' ';
  char number[16], date[16];
  std::snprintf(number, sizeof number, "%d.00", NumberOf(r));
  std::snprintf(date, sizeof date, "%u", DateOf(r));
  std::string line;
  if (q) line += q;
  line += NameOf(r);
  if (q) line += q;
  return line + sep + number + sep + (LogicOf(r) ? 'T' : 'F') + sep + date + "\r\n";
}

std::string TableText(const Scenario &s, int records) {
  std::string text;
  for (int r = 0; r < records; ++r) text += LineOf(s, r);
  return records ? text + '\x1a' : text;
}

// Where a fault is injected.
struct Source {
  const char *name;
  bool fService;
  Service service;  // fService
  Answer how;
  std::uint32_t slot;  // parent method otherwise
};
void PrintTo(const Source &s, std::ostream *os) {
  *os << s.name;
}
// A source whose calls answering so is no failure at all.
bool IsHarmless(const Source &s) {
  return s.fService &&
         ((s.service == Service::READ && s.how == Answer::SHORT) || s.service == Service::CLOSE);
}

enum class HostKind { STOP, CARRY_ON, UNWIND };
const char *NameOf(HostKind h) {
  return h == HostKind::STOP ? "stops" : h == HostKind::CARRY_ON ? "carries on" : "unwinds";
}

// What one run saw.
struct Outcome {
  std::vector<VrgStatus> statuses;  // every non-zero status a method answered
  std::vector<ErrorRecord> raised;  // every record raised
  bool fReadFailed = false;         // the table read reported a failure
  bool fWriteFailed = false;        // a write of the created table failed (1111)
  bool fCreated = false;            // the created table exists
  int iRecordsRead = 0;             // records of the first pass
  int iRecordsSubmitted = 0;        // records the host put values into
  bool fValuesRight = true;         // every value read was the file's
  bool fHandlesClosed = true;       // each table's hFile was -1 after its close
  bool fSlotHitTwice = false;       // a single method called the armed slot twice
  std::vector<bool> struckRead;     // by record: a conversion answered unusually reading it
  std::vector<bool> struckWritten;  // by record: the same, writing it
};

// Drives one run through the registered driver's method table, the way a
// host does, with one fault armed.
class TableRun {
 public:
  TableRun(const Scenario &sc, const Source &src, std::uint64_t nth, bool fFromThenOn,
           HostKind host, const std::string &input, const std::string &output)
      : sc_(sc),
        src_(src),
        nth_(nth),
        fFrom_(fFromThenOn),
        host_(host),
        input_(input),
        output_(output) {
    out_.struckRead.assign(static_cast<std::size_t>(sc.records) + 1, false);
    out_.struckWritten.assign(static_cast<std::size_t>(sc.records) + 1, false);
  }

  Outcome Go() {
    const MethodTable &registered = host::Driver::Get().Registered();
    WorkArea scratch{};
    std::uint32_t uiSize = 0;
    out_.fReadFailed = true;
    if (!Ok(Call(
            [&] { return SlotAs<MethodFlag>(registered, SLOT_STRUCTSIZE)(&scratch, &uiSize); })))
      return out_;
    host::Area area(registered, 0, uiSize);
    area_ = &area;
    if (Ok(Call([&] { return area_->Call<MethodArea>(SLOT_NEW); }))) {
      ReadTable();
      WriteTable();
    }
    brelom::SetSetting1(false);
    out_.raised = area_->Raised();
    return out_;
  }

 private:
  // Calls one method of the driver with the fault armed or healed as the
  // call index demands, and notes a non-zero answer.  Under the unwinding
  // host a raise ends the call there; its answer counts as the error
  // method's.
  VrgStatus Call(const std::function<VrgStatus()> &method) {
    std::uint64_t before = 0;
    if (!src_.fService) {
      before = host::parent::Calls(src_.slot);
      const bool fArm = nth_ > 0 && (fFrom_ ? before + 1 >= nth_ : before + 1 == nth_);
      host::parent::FailSlot(src_.slot, fArm ? REFUSED : 0);
    }
    const std::uint64_t ulConversions = brelom::CallCount(Service::CONVERT);
    VrgStatus st = 0;
    if (host_ == HostKind::UNWIND && area_) {
      if (area_->Unwinding([&] { st = method(); })) st = host::ERROR_ANSWER;
    } else {
      st = method();
    }
    if (src_.fService && src_.service == Service::CONVERT && StruckSince(ulConversions))
      (writing_ ? out_.struckWritten : out_.struckRead)[static_cast<std::size_t>(record_)] = true;
    if (!src_.fService) {
      const std::uint64_t after = host::parent::Calls(src_.slot);
      if (!fFrom_ && before < nth_ && after >= nth_ && after > before + 1)
        out_.fSlotHitTwice = true;
      if (!fFrom_ && after >= nth_) host::parent::FailSlot(src_.slot, 0);
    }
    if (st != 0) out_.statuses.push_back(st);
    return st;
  }
  static bool Ok(VrgStatus st) { return st == 0; }
  bool Stops() const { return host_ != HostKind::CARRY_ON; }

  // True when the armed call index lies among the calls made since `before`.
  bool StruckSince(std::uint64_t before) const {
    const std::uint64_t now = brelom::CallCount(src_.service);
    return nth_ != 0 && now >= nth_ && (fFrom_ || before < nth_);
  }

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

  void SetEnclosure(char c) {
    const char text[2] = {c ? c : 'b', 0};
    ValueCell cell{reinterpret_cast<VrgWord>(text), TYPE_STRING};
    Call([&] { return area_->Call<MethodValue>(SLOT_INFO, INFO_SETENCLOSURE, &cell); });
  }

  VrgStatus Close() {
    const VrgStatus st = Call([&] { return area_->Call<MethodArea>(SLOT_CLOSE); });
    if (area_->wa()->hFile != VRG_NO_FILE && area_->wa()->hFile != 0) out_.fHandlesClosed = false;
    return st;
  }

  // Reads the fields of the current record and compares them with record r.
  bool ReadRecord(int r, bool &fFailed) {
    record_ = r;
    const auto mark = brelom::ValueMark();
    bool fRight = true;
    for (std::uint32_t i = 0; i < FIELD_COUNT && !fFailed; ++i) {
      ValueCell cell{};
      if (!Ok(Call([&] { return area_->Call<MethodValue>(SLOT_GETVALUE, i, &cell); }))) {
        fFailed = true;
        break;
      }
      if (i == 0)
        fRight &= cell.uiType == TYPE_STRING && brelom::StringOf(cell.ulValue) == NameOf(r) + "  ";
      if (i == 1) {
        const double d = cell.uiType == TYPE_LONG
                             ? static_cast<double>(static_cast<std::int32_t>(cell.ulValue))
                             : brelom::FloatOf(cell.ulValue);
        fRight &= d == NumberOf(r);
      }
      if (i == 2) fRight &= (cell.ulValue != 0) == LogicOf(r);
      if (i == 3) fRight &= brelom::DateOf(cell.ulValue) == DateOf(r);
    }
    brelom::ReleaseValues(mark);
    return fRight || out_.struckRead[static_cast<std::size_t>(r)];
  }

  bool AtEnd(bool &fFailed) {
    std::uint32_t fEof = 0;
    if (!Ok(Call([&] { return area_->Call<MethodFlag>(SLOT_EOF, &fEof); }))) fFailed = true;
    return fEof != 0;
  }

  // Steps through the table from the current record, comparing each with
  // the file's; answers how many there were.  With fValuesFirst the first
  // record is loaded by its value reads before the end is asked.
  int ReadPass(bool &fFailed, bool fValuesFirst) {
    int r = 0;
    for (; r <= sc_.records; ++r) {
      bool fStep = false;
      if (fValuesFirst && r == 0) {
        const bool fRight = ReadRecord(r, fStep);
        if (!fStep && !fFailed) out_.fValuesRight &= fRight;
      }
      const bool fEnd = AtEnd(fStep);
      if (!fStep && !fEnd && !(fValuesFirst && r == 0)) {
        const bool fRight = ReadRecord(r, fStep);
        if (!fStep && !fFailed) out_.fValuesRight &= fRight;
      }
      fFailed |= fStep;
      if (fEnd || (fStep && Stops())) break;
      if (sc_.fChange && r + 1 == sc_.records / 2) SetEnclosure('\'');
      if (!Ok(Call([&] { return area_->Call<MethodSkip>(SLOT_SKIP, 1); }))) {
        fFailed = true;
        if (Stops()) return r + 1;
      }
    }
    return r;
  }

  void ReadTable() {
    bool fFailed = !Layout();
    if (!fFailed) {
      SetEnclosure(sc_.fBlank ? 0 : '"');  // the work area keeps the last table's
      OpenInfo info{};
      std::snprintf(info.szFileName, sizeof info.szFileName, "%s", input_.c_str());
      fFailed = !Ok(Call([&] { return area_->Call<MethodOpen>(SLOT_OPEN, &info); }));
      // No host reads a table whose open failed.
      if (!fFailed) {
        if (sc_.fTranslate) brelom::SetSetting1(true);
        out_.iRecordsRead = ReadPass(fFailed, false);
        if (!fFailed || !Stops()) {
          ValueCell cell{};
          if (!Ok(Call([&] { return area_->Call<MethodValue>(SLOT_INFO, 2u, &cell); })))
            fFailed = true;
        }
        if (!fFailed || !Stops()) {
          if (sc_.fChange) SetEnclosure('"');
          if (!Ok(Call([&] { return area_->Call<MethodArea>(SLOT_GOTOP); }))) fFailed = true;
        }
        if (!fFailed || !Stops()) ReadPass(fFailed, sc_.fLazy);
        brelom::SetSetting1(false);
      }
    }
    Close();
    out_.fReadFailed = fFailed;
  }

  void WriteTable() {
    writing_ = true;
    bool fFailed = !Layout();
    if (!fFailed) {
      SetEnclosure(sc_.fBlank ? 0 : '"');  // the work area keeps the last table's
      OpenInfo info{};
      std::snprintf(info.szFileName, sizeof info.szFileName, "%s", output_.c_str());
      fFailed = !Ok(Call([&] { return area_->Call<MethodOpen>(SLOT_CREATE, &info); }));
      out_.fCreated = !fFailed;
      if (sc_.fTranslate) brelom::SetSetting1(true);
      for (int r = 0; out_.fCreated && r < sc_.records; ++r) {
        if (fFailed && Stops()) break;
        record_ = r > 0 ? r - 1 : 0;  // the append writes the record before
        if (sc_.fChange && r == sc_.records / 2 + 1) SetEnclosure('\'');
        if (!Ok(Call([&] { return area_->Call<MethodAreaCount>(SLOT_APPEND, 0u); }))) {
          fFailed = true;
          if (Stops()) break;
        }
        record_ = r;
        const auto mark = brelom::ValueMark();
        ValueCell cells[FIELD_COUNT] = {
            {brelom::MakeString(NameOf(r)), TYPE_STRING},
            {static_cast<VrgWord>(static_cast<std::intptr_t>(NumberOf(r))), TYPE_LONG},
            {static_cast<VrgWord>(LogicOf(r) ? 1 : 0), TYPE_LOGIC},
            {brelom::MakeDate(DateOf(r)), TYPE_DATE},
        };
        out_.iRecordsSubmitted = r + 1;
        for (std::uint32_t i = 0; i < FIELD_COUNT; ++i) {
          if (!Ok(Call([&] { return area_->Call<MethodValue>(SLOT_PUTVALUE, i, &cells[i]); }))) {
            fFailed = true;
            if (Stops()) break;
          }
        }
        brelom::ReleaseValues(mark);
      }
      record_ = out_.iRecordsSubmitted > 0 ? out_.iRecordsSubmitted - 1 : 0;
    }
    Close();
    brelom::SetSetting1(false);
    for (const auto &r : area_->Raised()) out_.fWriteFailed |= r.ulSiteCode == SITE_WRITE;
  }

  const Scenario &sc_;
  const Source &src_;
  std::uint64_t nth_;
  bool fFrom_;
  HostKind host_;
  std::string input_, output_;
  host::Area *area_ = nullptr;
  FieldDescriptor fields_[FIELD_COUNT]{};
  int record_ = 0;        // the record the calls are about
  bool writing_ = false;  // of the created table
  Outcome out_;
};

// How many calls of the source a run made.
std::uint64_t CallsOf(const Source &src) {
  return src.fService ? brelom::CallCount(src.service) : host::parent::Calls(src.slot);
}

// The records a failure of the source may raise, each whole.
std::vector<testsupport::Raise> MayRaise(const Source &src) {
  if (!src.fService || IsHarmless(src)) return {};
  const testsupport::Raise open{SITE_OPEN, KIND_NONE, 1}, create{SITE_CREATE, KIND_NONE, 1};
  switch (src.service) {
    case Service::OPEN:
      return {open, create};
    case Service::READ:
    case Service::SEEK:
      return {{SITE_READ, KIND_READ, 1}};
    case Service::WRITE:
      return {{SITE_WRITE, KIND_WRITE, 1}};
    case Service::ALLOC:
      return {open, create, {SITE_TYPE, KIND_TYPE}};
    case Service::CONVERT:
      return {{SITE_OVERFLOW, KIND_OVERFLOW, 0, TYPE_LONG}};  // the host puts numbers as LONG
    default:
      return {};
  }
}

class FaultScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    host::Driver::Get().Registered();
    brelom::SetMemoryFiles(true);
  }
  void TearDown() override {
    brelom::ResetFaults();
    host::parent::Reset();
    brelom::SetMemoryFiles(false);
    brelom::ClearMemoryFiles();
  }

  // One run with the fault armed at call nth (0: no fault).
  Outcome RunOnce(const Scenario &sc, const Source &src, std::uint64_t nth, bool fFrom,
                  HostKind host) {
    brelom::ClearMemoryFiles();
    brelom::PutMemoryFile(INPUT, TableText(sc, sc.records));
    brelom::ResetFaults();
    host::parent::Reset();
    brelom::ClearRecords();
    if (src.fService && nth > 0) brelom::FailAt(src.service, nth, fFrom, src.how);
    live_ = brelom::Allocations().live;
    values_ = brelom::LiveValues();
    Outcome o = TableRun(sc, src, nth, fFrom, host, INPUT, OUTPUT).Go();
    calls_ = CallsOf(src);
    reached_ = nth > 0 && calls_ >= nth;
    brelom::ResetFaults();
    host::parent::Reset();
    return o;
  }

  // The records the file holds, read back without faults: fRight false when
  // one of the first `whole` differs from the table's (records a conversion
  // struck left out; a record after them is a cut line).
  int ReadBack(const Scenario &sc, const Outcome &o, int whole, bool &fRight) {
    host::Table t;
    fRight = true;
    std::vector<host::Field> fields;
    for (const auto &f : FIELDS) fields.push_back({"F", f.uiType, f.uiLen, f.uiDec});
    if (t.Layout(fields) != 0) return -1;
    if (sc.fBlank) t.SetEnclosure("b");
    if (t.Open(OUTPUT) != 0) return -1;
    int r = 0;
    for (; !t.Eof() && r <= sc.records; ++r) {
      const host::ValueScope values;  // the record's values, held together
      host::Value name, number, logic, date;
      t.GetKept(0, name);
      t.GetKept(1, number);
      t.GetKept(2, logic);
      t.GetKept(3, date);
      const double d = number.type == TYPE_LONG ? number.l : number.d;
      const bool fSame = name.s == NameOf(r) + "  " && d == NumberOf(r) &&
                         (logic.l != 0) == LogicOf(r) && date.date == DateOf(r);
      if (!fSame && r < whole && !o.struckWritten[static_cast<std::size_t>(r)]) fRight = false;
      if (sc.fChange && r + 1 == sc.records / 2) t.SetEnclosure("'");
      t.Skip();
    }
    t.Close();
    return r;
  }

  // The checks that hold after every run.
  void CheckAfterRun(const Scenario &sc, const Source &src, const Outcome &o) {
    EXPECT_EQ(live_, brelom::Allocations().live) << "every RtAlloc has its RtFree";
    EXPECT_EQ(0u, brelom::OpenFiles()) << "a file left open";
    EXPECT_EQ(values_, brelom::LiveValues()) << "a host value left alive";
    EXPECT_TRUE(o.fHandlesClosed) << "hFile is -1 after each close";
    EXPECT_FALSE(o.fSlotHitTwice) << "one method called the failing parent slot twice";

    const std::vector<testsupport::Raise> allowed = MayRaise(src);
    for (const auto &r : o.raised) {
      const auto same = std::find_if(allowed.begin(), allowed.end(), [&](const auto &w) {
        return w.site == r.ulSiteCode && w.kind == r.ulKindCode;
      });
      if (same == allowed.end()) {
        ADD_FAILURE() << src.name << " raised site " << r.ulSiteCode << " kind " << r.ulKindCode;
        continue;
      }
      testsupport::ExpectRaised({r}, {*same});
    }
    // The failure, once reached, was reported by the method that met it;
    // a harmless answer is no failure.
    const bool fMustReport = !IsHarmless(src) &&
                             !(src.fService && src.service == Service::CONVERT) &&
                             !(!src.fService && src.slot == SLOT_CLOSE);
    if (reached_ && fMustReport) {
      const VrgStatus want = src.fService ? host::ERROR_ANSWER : REFUSED;
      EXPECT_NE(0, std::count(o.statuses.begin(), o.statuses.end(), want))
          << "no method answered the failure";
      if (src.fService) {
        EXPECT_FALSE(o.raised.empty()) << "no record raised";
      }
    }
    if (!reached_ || IsHarmless(src)) {
      EXPECT_TRUE(o.statuses.empty()) << "a failure without a fault";
    }

    // What was read without a report is the file.
    if (!o.fReadFailed) {
      EXPECT_EQ(sc.records, o.iRecordsRead);
    }
    EXPECT_TRUE(o.fValuesRight) << "a value read differs from the file";

    // The written file: the table written, or, after a reported write
    // failure, whole lines of the table and the start of the next line.
    if (!o.fCreated) return;
    std::string written;
    brelom::GetMemoryFile(OUTPUT, written);
    const int submitted = o.iRecordsSubmitted;
    std::size_t at = 0;
    int lines = 0;
    for (; lines < submitted; ++lines) {
      const std::string want = LineOf(sc, lines);
      const std::size_t end = written.find("\r\n", at);
      if (end == std::string::npos) break;
      const std::string got = written.substr(at, end + 2 - at);
      if (!o.struckWritten[static_cast<std::size_t>(lines)]) {
        EXPECT_EQ(want, got) << "line " << lines;
      }
      at = end + 2;
    }
    const std::string rest = written.substr(at);
    if (!o.fWriteFailed) {
      EXPECT_EQ(submitted, lines) << "a record written was lost";
      EXPECT_EQ(submitted ? "\x1a" : "", rest) << "the end of a complete file";
    } else {
      EXPECT_TRUE(rest.empty() || rest.back() != '\x1a') << "an incomplete file looks complete";
      EXPECT_LE(rest.size(), LineOf(sc, lines).size());
      if (lines < submitted && !o.struckWritten[static_cast<std::size_t>(lines)]) {
        EXPECT_EQ(0u, LineOf(sc, lines).compare(0, rest.size(), rest)) << "a line cut, not changed";
      }
    }
    bool fRight = true;
    const int back = ReadBack(sc, o, lines, fRight);
    EXPECT_TRUE(fRight) << "a record read back differs from the one written";
    if (rest.empty()) {
      EXPECT_EQ(lines, back) << "the reopened table holds the records written";
    } else {
      EXPECT_TRUE(back == lines || back == lines + 1) << back << " records read back of " << lines;
    }
  }

  static constexpr const char *INPUT = "fault-input.txt";
  static constexpr const char *OUTPUT = "fault-output.txt";
  std::uint64_t live_ = 0;
  std::size_t values_ = 0;
  bool reached_ = false;
  std::uint64_t calls_ = 0;  // calls of the source in the last run
};

const Scenario SCENARIOS[] = {
    {"enclosure_mode", false, false, false, false, 400, 1},
    {"blank_mode", true, false, false, false, 400, 1},
    {"enclosure_change", false, true, false, false, 400, 1},
    {"translated", false, false, true, false, 400, 1},
    {"lazy_second_pass", false, false, false, true, 400, 1},
    {"many_buffers", false, false, false, false, 2000, 7},
};

const Source SOURCES[] = {
    {"RtFileOpen", true, Service::OPEN, Answer::FAIL, 0},
    {"RtFileRead_failing", true, Service::READ, Answer::FAIL, 0},
    {"RtFileRead_short", true, Service::READ, Answer::SHORT, 0},
    {"RtFileRead_over", true, Service::READ, Answer::OVER, 0},
    {"RtFileWrite_failing", true, Service::WRITE, Answer::FAIL, 0},
    {"RtFileWrite_short", true, Service::WRITE, Answer::SHORT, 0},
    {"RtFileSeek", true, Service::SEEK, Answer::FAIL, 0},
    {"RtFileClose", true, Service::CLOSE, Answer::FAIL, 0},
    {"RtAlloc", true, Service::ALLOC, Answer::FAIL, 0},
    {"conversions", true, Service::CONVERT, Answer::FAIL, 0},
    {"AddField", false, Service::OPEN, Answer::FAIL, SLOT_ADDFIELD},
    {"SetFieldExtent", false, Service::OPEN, Answer::FAIL, SLOT_SETFIELDEXTENT},
    {"Close", false, Service::OPEN, Answer::FAIL, SLOT_CLOSE},
    {"Create", false, Service::OPEN, Answer::FAIL, SLOT_CREATE},
    {"Info", false, Service::OPEN, Answer::FAIL, SLOT_INFO},
    {"New", false, Service::OPEN, Answer::FAIL, SLOT_NEW},
    {"Open", false, Service::OPEN, Answer::FAIL, SLOT_OPEN},
    {"StructSize", false, Service::OPEN, Answer::FAIL, SLOT_STRUCTSIZE},
};

// The run itself, without faults, in every scenario and under every host:
// it reads and writes the whole tables and reaches every source the sweeps
// below fail, more than once where the source is called more than once.
TEST_F(FaultScenario, WithoutFaultsReadsAndWritesEverything) {
  const Source none{"none", true, Service::OPEN, Answer::FAIL, 0};
  for (const Scenario &sc : SCENARIOS) {
    for (HostKind host : {HostKind::STOP, HostKind::CARRY_ON, HostKind::UNWIND}) {
      SCOPED_TRACE(testing::Message() << sc.name << ", host " << NameOf(host));
      const Outcome o = RunOnce(sc, none, 0, false, host);
      CheckAfterRun(sc, none, o);
      EXPECT_FALSE(o.fReadFailed);
      EXPECT_FALSE(o.fWriteFailed);
      std::string written;
      brelom::GetMemoryFile(OUTPUT, written);
      EXPECT_EQ(TableText(sc, sc.records), written);
    }
  }
  for (const Source &src : SOURCES) {
    RunOnce(SCENARIOS[0], src, 0, false, HostKind::STOP);
    EXPECT_LE(src.fService && src.service == Service::OPEN ? 2u : 1u, calls_)
        << src.name << " is never called";
  }
}

class FaultInjection : public FaultScenario,
                       public ::testing::WithParamInterface<std::tuple<Scenario, Source>> {};

// Every call index of the source, failing once and failing from then on,
// under the three hosts.
TEST_P(FaultInjection, EveryCallIndexFailingIsReportedAndLosesNothing) {
  const Scenario &sc = std::get<0>(GetParam());
  const Source &src = std::get<1>(GetParam());
  for (HostKind host : {HostKind::STOP, HostKind::CARRY_ON, HostKind::UNWIND}) {
    for (bool fFrom : {false, true}) {
      std::uint64_t nth = 1;
      for (;; nth += nth < 64 ? 1 : sc.ulStride * (1 + nth / 64)) {
        SCOPED_TRACE(testing::Message() << src.name << (fFrom ? " from call " : " at call ") << nth
                                        << ", host " << NameOf(host));
        const Outcome o = RunOnce(sc, src, nth, fFrom, host);
        CheckAfterRun(sc, src, o);
        if (!reached_ || HasFailure() || nth > 100000) break;
      }
      EXPECT_LT(1u, nth) << "the run never calls " << src.name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultInjection,
                         ::testing::Combine(::testing::ValuesIn(SCENARIOS),
                                            ::testing::ValuesIn(SOURCES)),
                         [](const ::testing::TestParamInfo<std::tuple<Scenario, Source>> &p) {
                           return std::string(std::get<0>(p.param).name) + "_" +
                                  std::get<1>(p.param).name;
                         });

}  // namespace
