// baselines.h - what the driver is measured against: the system's own
// read and write calls through a 4096-byte buffer (read() and write(), or
// ReadFile and WriteFile on Windows), and a general CSV parser fed the same
// file in 4096-byte chunks.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

constexpr std::size_t CHUNK = 4096;

// read() of CHUNK bytes in a loop with memchr for every LF.  Answers the
// number of LF bytes seen.
std::uint64_t ReadLimit(const std::string &path);

// write() of `bytes` to a new file at `path` in CHUNK-byte blocks.
// Answers the bytes written.
std::uint64_t WriteLimit(const std::string &path, const std::string &bytes);

// libcsv parsing the file in CHUNK-byte pieces with callbacks that only
// count; built where libcsv is (not for Windows), else it counts nothing.
#if defined(VRG_BENCH_LIBCSV)
constexpr bool HAVE_CSV_PEER = true;
#else
constexpr bool HAVE_CSV_PEER = false;
#endif
struct CsvCounts {
  std::uint64_t fields = 0;
  std::uint64_t records = 0;
};
CsvCounts CsvPeer(const std::string &path);

}  // namespace bench
