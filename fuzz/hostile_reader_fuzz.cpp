// hostile_reader_fuzz.cpp - fuzz target: the reader over a file service
// that answers as badly as a real one may, against the byte-at-a-time
// reference reading (tests/reference_reader.h).
//
// Input: a mode byte (double quote, apostrophe, blank mode, or the next byte
// as the enclosure); a read byte (bits 0-1: whole reads, reads of lengths
// from a table of eight the input gives (1 to 4096 each), reads of one
// byte, or reads of 1 to 16 bytes; bits 2-3 the fault: none, a failing
// read, a read answering more than asked, a failing seek; bit 4 the fault
// from then on); the read (or rewind) the fault strikes, 1 to 64; the
// passes, 1 to 4, each reading to the end of the table or stopping after a
// number of records before the rewind; the field count (0 to 12) and two
// bytes per field as in fastpath_fuzz; the rest is the table file.
//
// Checks: a read that falls short is no fault at all: every record of
// every pass is the reference's and every pass ends where the reference
// ends.  A failing or over-answering read is reported by the method that
// made it (1110, kind 23) and the table is at its end from there until the
// next rewind; every record before it is the reference's.  A table whose
// first read fails is opened at its end, with the failure reported.  A failing seek
// leaves the table at its end, with the same failure reported, until a
// rewind succeeds.  After close: every buffer given back, the file closed.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/errors.h"
#include "fuzz/byte_source.h"
#include "fuzz/harness.h"
#include "fuzz/layout.h"
#include "host/runtime_control.h"
#include "tests/reference_reader.h"

namespace {

using fuzz::Require;

enum class Fault { NONE, READ_FAILS, READ_OVER, SEEK_FAILS };

struct Plan {
  std::uint32_t uiShape = 0;  // 0 whole, 1 table, 2 one byte, 3 1..16 bytes
  std::uint32_t lengths[8] = {};
  Fault fault = Fault::NONE;
  bool fFromThenOn = false;
  std::uint64_t ulStrike = 0;
  std::vector<std::uint32_t> passes;  // records read before the rewind, 0: to the end
};

// True when a read failure was raised since the last look.
bool TakeReadFailure(host::Table &t) {
  const auto &raised = t.Raised();
  if (raised.empty()) return false;
  for (const auto &r : raised)
    Require(r.ulSiteCode == SITE_READ && r.ulKindCode == KIND_READ, "only read failures raised",
            static_cast<long>(r.ulSiteCode));
  t.area().ClearRaised();
  return true;
}

// The faults of the plan armed so far: was the next read or seek to fail?
bool ReadStruck(const Plan &p) {
  return (p.fault == Fault::READ_FAILS || p.fault == Fault::READ_OVER) &&
         brelom::CallCount(brelom::Service::READ) >= p.ulStrike;
}

// One pass: up to `most` records (0: all) compared with the reference.
// Answers false when the pass met a reported failure.
bool Pass(host::Table &t, const std::string &bytes, const Plan &plan, std::uint32_t most,
          bool fFailedAlready) {
  const WorkArea *wa = t.wa();
  const reference::Layout lay = reference::LayoutOf(t);
  reference::ReferenceReader ref(bytes, lay);
  std::string want;
  bool fFailed = fFailedAlready;
  for (std::size_t ulRecord = 1; ulRecord <= bytes.size() + 1; ++ulRecord) {
    const bool fEof = t.Eof();
    fFailed |= TakeReadFailure(t);
    if (fFailed) {
      Require(ReadStruck(plan) || plan.fault == Fault::SEEK_FAILS,
              "a failure only where one struck");
      Require(fEof, "after a failed read the table is at its end", static_cast<long>(ulRecord));
      // A step at the end may read again (and meet a failing read again).
      const VrgStatus st = t.Skip();
      Require(st == 0 || (st == host::ERROR_ANSWER && ReadStruck(plan)), "a step at the end", st);
      Require(t.Eof(), "and the table stays at its end");
      TakeReadFailure(t);
      return false;
    }
    const bool fHas = ref.Next(want);
    Require(fEof == !fHas, "the end where the reference ends", static_cast<long>(ulRecord));
    if (!fHas) return true;
    fuzz::RequireRecord(wa, want, static_cast<long>(ulRecord));
    if (most != 0 && ulRecord == most) return true;
    const VrgStatus st = t.Skip();
    if (st != 0) {
      Require(st == host::ERROR_ANSWER, "a failed step answers the error method's answer", st);
      fFailed = true;
    }
  }
  Require(false, "the end within one step per byte plus one");
  return true;
}

}  // namespace

void FuzzDriverInput(fuzz::ByteSource &in) {
  const std::string enclosureText = fuzz::DrawEnclosure(in);
  Plan plan;
  const std::uint8_t read = in.Byte();
  plan.uiShape = read & 3;
  if (plan.uiShape == 1)
    for (std::uint32_t &l : plan.lengths) l = 1 + in.Below(vrg::IO_BUFFER_SIZE);
  plan.fault = static_cast<Fault>((read >> 2) & 3);
  plan.fFromThenOn = (read >> 4) & 1;
  plan.ulStrike = 1 + in.Below(64);
  const std::uint32_t uiPasses = 1 + in.Below(4);
  for (std::uint32_t i = 0; i < uiPasses; ++i) plan.passes.push_back(in.Below(8));

  const std::vector<host::Field> fields = fuzz::DrawFields(in);
  const std::string bytes = in.Rest();

  const fuzz::ScratchFile scratch("hostile");
  fuzz::WriteFile(scratch.Path(), bytes);
  brelom::ResetFaults();
  switch (plan.uiShape) {
    case 1:
      brelom::ShapeReads([&plan](std::uint64_t n, std::uint32_t) { return plan.lengths[n % 8]; });
      break;
    case 2:
      brelom::ShapeReads([](std::uint64_t, std::uint32_t) { return 1u; });
      break;
    case 3:
      brelom::ShapeReads([](std::uint64_t n, std::uint32_t) {
        return static_cast<std::uint32_t>(1 + n * 7 % 16);
      });
      break;
    default:
      break;
  }
  if (plan.fault == Fault::READ_FAILS || plan.fault == Fault::READ_OVER)
    brelom::FailAt(brelom::Service::READ, plan.ulStrike, plan.fFromThenOn,
                   plan.fault == Fault::READ_OVER ? brelom::Answer::OVER : brelom::Answer::FAIL);
  if (plan.fault == Fault::SEEK_FAILS)
    brelom::FailAt(brelom::Service::SEEK, plan.ulStrike % 4 + 1, plan.fFromThenOn);

  const std::uint64_t ulLiveBefore = brelom::Allocations().live;
  {
    host::Table t;
    Require(t.Layout(fields) == 0, "layout accepted");
    fuzz::SetEnclosure(t, enclosureText);
    const VrgStatus st = t.Open(scratch.Path(), ".txt");
    bool fFailed = false;
    if (st != 0) {
      Require(st == host::ERROR_ANSWER && ReadStruck(plan), "open fails only at a failing read",
              st);
      fFailed = true;
    }
    // A table whose first read failed is open all the same, at its end.
    {
      for (std::size_t i = 0; i < plan.passes.size(); ++i) {
        Pass(t, bytes, plan, plan.passes[i], fFailed);
        const std::uint64_t ulSeeks = brelom::CallCount(brelom::Service::SEEK);
        const VrgStatus stTop = t.GoTop();
        fFailed = TakeReadFailure(t);
        const bool fSeekStruck = plan.fault == Fault::SEEK_FAILS &&
                                 (ulSeeks + 1 == plan.ulStrike % 4 + 1 ||
                                  (plan.fFromThenOn && ulSeeks + 1 > plan.ulStrike % 4 + 1));
        Require(fFailed == fSeekStruck, "a rewind fails exactly when its seek does");
        Require(stTop == (fFailed ? host::ERROR_ANSWER : 0), "a rewind answers as its seek went",
                stTop);
      }
    }
    Require(t.Close() == 0, "close of an opened table succeeds");
  }
  brelom::ResetFaults();
  Require(brelom::Allocations().live == ulLiveBefore, "every buffer given back");
  Require(brelom::OpenFiles() == 0, "the file closed");
}
