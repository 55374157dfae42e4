// baselines.cpp - the read and write limits and the libcsv peer.
//
// The limits use the system's own calls: read() and write() on POSIX
// systems, ReadFile and WriteFile on Windows (under Wine, Wine's).  The
// libcsv peer is built where libcsv is (VRG_BENCH_LIBCSV).
#include "baselines.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif
#if defined(VRG_BENCH_LIBCSV)
#include <csv.h>
#endif

#include <cstring>
#include <stdexcept>

namespace bench {
namespace {

#if defined(_WIN32)
// A file of the system's own: opened for reading, or created for writing.
class SystemFile {
 public:
  SystemFile(const std::string &path, bool fWrite) {
    h_ = CreateFileA(path.c_str(), fWrite ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ, nullptr,
                     fWrite ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h_ == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
  }
  ~SystemFile() { CloseHandle(h_); }
  // Copying is disabled because the destructor closes the handle: a second copy would close it
  // again.
  SystemFile(const SystemFile &) = delete;
  SystemFile &operator=(const SystemFile &) = delete;
  long Read(void *p, std::size_t n) {
    DWORD got = 0;
    // Answers as POSIX read() does: the bytes read, 0 at the end of the file, -1 on failure, so
    // the loops below need no platform cases.
    return ReadFile(h_, p, static_cast<DWORD>(n), &got, nullptr) ? static_cast<long>(got) : -1;
  }
  long Write(const void *p, std::size_t n) {
    DWORD put = 0;
    return WriteFile(h_, p, static_cast<DWORD>(n), &put, nullptr) ? static_cast<long>(put) : -1;
  }

 private:
  HANDLE h_;
};
#else
// The same interface over a POSIX descriptor, so the measuring functions compile unchanged against
// either class.
class SystemFile {
 public:
  SystemFile(const std::string &path, bool fWrite) {
    // An existing file is emptied first; the mode 0644, less the umask, applies only when the call
    // creates the file.
    fd_ = ::open(path.c_str(), fWrite ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY, 0644);
    if (fd_ < 0) throw std::runtime_error("cannot open " + path);
  }
  ~SystemFile() { ::close(fd_); }
  SystemFile(const SystemFile &) = delete;
  SystemFile &operator=(const SystemFile &) = delete;
  long Read(void *p, std::size_t n) { return static_cast<long>(::read(fd_, p, n)); }
  long Write(const void *p, std::size_t n) { return static_cast<long>(::write(fd_, p, n)); }

 private:
  int fd_;
};
#endif

#if defined(VRG_BENCH_LIBCSV)
// `data` is the CsvCounts that CsvPeer hands to csv_parse and csv_fini; the field's bytes are
// ignored.
void OnField(void *, std::size_t, void *data) {
  ++static_cast<CsvCounts *>(data)->fields;
}
void OnRecord(int, void *data) {
  ++static_cast<CsvCounts *>(data)->records;
}
#endif

}  // namespace

std::uint64_t ReadLimit(const std::string &path) {
  SystemFile file(path, false);
  unsigned char buf[CHUNK];
  std::uint64_t lines = 0;
  for (;;) {
    const long n = file.Read(buf, CHUNK);
    if (n <= 0) break;
    const unsigned char *p = buf;
    const unsigned char *end = buf + n;
    // When an LF is the last byte read, p has moved to end, so memchr searches zero bytes and
    // answers null, which ends the scan.
    while ((p = static_cast<const unsigned char *>(std::memchr(p, '\n', end - p))) != nullptr) {
      ++lines;
      ++p;
    }
  }
  return lines;
}

std::uint64_t WriteLimit(const std::string &path, const std::string &bytes) {
  SystemFile file(path, true);
  std::uint64_t done = 0;
  while (done < bytes.size()) {
    // The last block may be short: 10000 bytes go out as 4096, 4096 and 1808.
    const std::size_t n = bytes.size() - done < CHUNK ? bytes.size() - done : CHUNK;
    const long w = file.Write(bytes.data() + done, n);
    if (w <= 0) break;
    // Advances by what was accepted, not by n, so after a partial write the next block starts at
    // the first unwritten byte.
    done += static_cast<std::uint64_t>(w);
  }
  // Less than bytes.size() when a write failed, which is how the caller notices.
  return done;
}

#if defined(VRG_BENCH_LIBCSV)
CsvCounts CsvPeer(const std::string &path) {
  csv_parser parser;
  if (csv_init(&parser, 0) != 0) throw std::runtime_error("csv_init failed");
  SystemFile file(path, false);
  CsvCounts counts;
  unsigned char buf[CHUNK];
  for (;;) {
    const long n = file.Read(buf, CHUNK);
    if (n <= 0) break;
    // csv_parse answers how many bytes it processed; fewer than it was given means a parse error,
    // and counting stops there.
    if (csv_parse(&parser, buf, static_cast<std::size_t>(n), OnField, OnRecord, &counts) !=
        static_cast<std::size_t>(n))
      break;
  }
  // Must come before counts is returned: a last record with no line end after it is reported only
  // here, through the same callbacks.
  csv_fini(&parser, OnField, OnRecord, &counts);
  csv_free(&parser);
  return counts;
}
#else
CsvCounts CsvPeer(const std::string &) {
  return CsvCounts{};
}
#endif

}  // namespace bench
