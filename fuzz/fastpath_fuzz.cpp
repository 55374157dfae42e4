// fastpath_fuzz.cpp - fuzz target: the reader, with whatever runs of bytes
// it stores, drops or skips in one step, against a plain byte-at-a-time
// reading of the same rules.
//
// The byte-at-a-time reading is the one the fast-path test uses
// (tests/reference_reader.h), so this target and that test can never
// disagree about the rules.
//
// Input: a mode byte (double quote, apostrophe, blank mode, or the next
// byte as the enclosure), the field count (0 to 12) and two bytes per field
// (type, width 0 to 64, or up to 5000 for a field wider than the buffer);
// the rest is the table file.  After the open and after every step the
// record buffer must be the reference's record, and both must reach the
// end of the table together.
#include "fuzz/byte_source.h"
#include "fuzz/harness.h"
#include "fuzz/layout.h"
#include "tests/reference_reader.h"

namespace {

// Reads the table of `bytes` through the driver and compares each record.
void CompareWithReference(const std::string &bytes, const std::vector<host::Field> &fields,
                          const std::string &enclosureText) {
  const fuzz::ScratchFile scratch("fastpath");
  const std::string &path = scratch.Path();
  fuzz::WriteFile(path, bytes);
  host::Table t;
  fuzz::Require(t.Layout(fields) == 0, "layout accepted");
  fuzz::SetEnclosure(t, enclosureText);
  fuzz::Require(t.Open(path, ".txt") == 0, "a readable file opens");

  const WorkArea *wa = t.wa();
  const reference::Layout lay = reference::LayoutOf(t);
  reference::ReferenceReader ref(bytes, lay);
  std::string want;
  for (std::size_t ulRecord = 1; ulRecord <= bytes.size() + 1; ++ulRecord) {
    const bool fHas = ref.Next(want);
    fuzz::Require(t.Eof() == !fHas, "the end where the reference ends",
                  static_cast<long>(ulRecord));
    if (!fHas) break;
    fuzz::RequireRecord(wa, want, static_cast<long>(ulRecord));
    fuzz::Require(t.Skip() == 0, "a step succeeds");
  }
  fuzz::Require(t.Eof(), "the end within one step per byte plus one");
  fuzz::Require(t.Close() == 0, "close of an opened table succeeds");
}

}  // namespace

void FuzzDriverInput(fuzz::ByteSource &in) {
  const std::string enclosureText = fuzz::DrawEnclosure(in);
  const std::vector<host::Field> fields = fuzz::DrawFields(in);
  CompareWithReference(in.Rest(), fields, enclosureText);
}
