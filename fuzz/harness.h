// harness.h - what every fuzz target shares: the entry points libFuzzer
// (or the replay main) calls, the check that stops on a broken guarantee,
// and the scratch file through which input bytes become a table file.
//
// A broken check prints what broke and aborts, so libFuzzer keeps the input
// as a crash and the replay main's test fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#if defined(_WIN32)
#include <process.h>
#else
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#endif

#include "host/host.h"
#include "host/runtime_control.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *pData, std::size_t ulSize);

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

// No input of any target writes more than a few megabytes.  A driver that
// writes without end must not fill the disk: past this size every write
// falls short (the size-limit signal ignored), which the targets report.
constexpr std::uint64_t MAX_FILE_BYTES = 64ull << 20;

inline void LimitFileSize() {
#if !defined(_WIN32)
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit lim{};
  if (getrlimit(RLIMIT_FSIZE, &lim) == 0 &&
      (lim.rlim_cur == RLIM_INFINITY || lim.rlim_cur > MAX_FILE_BYTES)) {
    lim.rlim_cur = static_cast<rlim_t>(MAX_FILE_BYTES);
    setrlimit(RLIMIT_FSIZE, &lim);
  }
#endif
}

// Loads and registers the driver once per process and limits the size of
// the files it may write.  Called before the first input, so that the
// driver's coverage counters are known to libFuzzer from the start.
inline void Prepare() {
  static bool fDone = false;
  if (fDone) return;
  LimitFileSize();
  host::Driver::Get().Registered();
  fDone = true;
}

// A file of this process under the temporary directory, for target `tag`.
inline std::string ScratchPath(const char *pszTag) {
#if defined(_WIN32)
  const long lPid = _getpid();
#else
  const long lPid = static_cast<long>(getpid());
#endif
  const std::string leaf = std::string("vrg-fuzz-") + pszTag + "-" + std::to_string(lPid) + ".txt";
  return (std::filesystem::temp_directory_path() / leaf).string();
}

// The scratch file of one input, removed when the input is done (left in
// place when a check aborts, to be looked at).
class ScratchFile {
 public:
  explicit ScratchFile(const char *pszTag) : path_(ScratchPath(pszTag)) {}
  ~ScratchFile() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  ScratchFile(const ScratchFile &) = delete;
  ScratchFile &operator=(const ScratchFile &) = delete;
  const std::string &Path() const { return path_; }

 private:
  std::string path_;
};

// Writes exactly `bytes` to `path`, binary.
inline void WriteFile(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  Require(static_cast<bool>(out), "scratch file written");
}

// The whole file, binary; empty when it does not exist.
inline std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace fuzz
