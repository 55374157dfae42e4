// harness.h - what every fuzz target shares: the entry points libFuzzer
// (or the replay main) calls, the check that stops on a broken guarantee,
// and the memory file through which input bytes become a table file.
//
// A target that drives the loaded driver defines only FuzzDriverInput; the
// entry points around it (driver_entry.cpp) prepare the driver first.
//
// A broken check prints what broke and aborts, so libFuzzer keeps the input
// as a crash and the replay main's test fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/byte_source.h"
#include "host/host.h"
#include "host/runtime_control.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *pData, std::size_t ulSize);

// One input of a target that drives the loaded driver, taken apart from
// `in`; called with the driver prepared (see fuzz::Prepare).  Outside the
// namespace, so that a target's own helpers are found as from the entry
// point itself.
void FuzzDriverInput(fuzz::ByteSource &in);

namespace fuzz {

// Stops the run when `fHolds` is false, naming the guarantee.
inline void Require(bool fHolds, const char *pszWhat, long lDetail = 0) {
  if (fHolds) return;
  std::fprintf(stderr, "fuzz check failed: %s (%ld)\n", pszWhat, lDetail);
  std::fflush(stderr);
  std::abort();
}

// Prints `bytes` to stderr under `label`, unprintable bytes as \xNN.
inline void Show(const char *pszLabel, const std::string &bytes) {
  std::fprintf(stderr, "%s (%zu): \"", pszLabel, bytes.size());
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"')
      std::fputc(c, stderr);
    else
      std::fprintf(stderr, "\\x%02X", c);
  }
  std::fprintf(stderr, "\"\n");
}

// Loads and registers the driver once per process and puts the runtime in
// the state every input runs in: files in memory (no file system call per
// input) and no call records kept (memory stays flat over any number of
// inputs; a target counts open files with brelom::OpenFiles).  Called
// before the first input, so that the driver's coverage counters are known
// to libFuzzer from the start.
inline void Prepare() {
  static bool fDone = false;
  if (fDone) return;
  host::Driver::Get().Registered();
  brelom::SetMemoryFiles(true);
  brelom::SetRecording(false);
  fDone = true;
}

// The memory file of one input, for target `tag`, removed when the input is
// done.
class ScratchFile {
 public:
  explicit ScratchFile(const char *pszTag) : path_(std::string("vrg-fuzz-") + pszTag + ".txt") {}
  ~ScratchFile() { brelom::ClearMemoryFiles(); }
  ScratchFile(const ScratchFile &) = delete;
  ScratchFile &operator=(const ScratchFile &) = delete;
  const std::string &Path() const { return path_; }

 private:
  std::string path_;
};

// Makes the memory file `path` hold exactly `bytes`.
inline void WriteFile(const std::string &path, const std::string &bytes) {
  brelom::PutMemoryFile(path, bytes);
}

// The whole memory file; empty when it does not exist.
inline std::string ReadFile(const std::string &path) {
  std::string bytes;
  brelom::GetMemoryFile(path, bytes);
  return bytes;
}

// Stops the run unless the work area's record buffer holds exactly `want`
// (compared in place; both shown when they differ).
inline void RequireRecord(const WorkArea *wa, const std::string &want, long lRecord) {
  const bool fSame =
      want.size() == wa->ulRecordLength && std::memcmp(want.data(), wa->pRecord, want.size()) == 0;
  if (fSame) return;
  Show("reference", want);
  Show("driver", std::string(reinterpret_cast<const char *>(wa->pRecord), wa->ulRecordLength));
  Require(false, "the record the reference reads", lRecord);
}

// True for the bytes no table line can hold: CR, LF and the end marker.
inline bool IsLineBreak(std::uint8_t c) {
  return c == 0x0D || c == 0x0A || c == 0x1A;
}

// Sets the enclosure through information code 6 (the text's first byte
// counts): accepted, or, for a byte no line can hold, refused with 1120 and
// the enclosure left as it was.
inline void SetEnclosure(host::Table &t, const std::string &text) {
  const VrgStatus st = t.SetEnclosure(text);
  if (!IsLineBreak(static_cast<std::uint8_t>(text.empty() ? 0 : text[0]))) {
    Require(st == 0, "an enclosure set", static_cast<long>(st));
    return;
  }
  Require(st == host::ERROR_ANSWER, "a line break refused as enclosure", static_cast<long>(st));
  Require(!t.Raised().empty() && t.Raised().back().ulSiteCode == 1120, "the refusal raised 1120");
  t.area().ClearRaised();
}

// A saved input from the file system, binary; empty when it does not exist.
inline std::string ReadInput(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace fuzz
