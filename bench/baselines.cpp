// baselines.cpp - the read and write limits and the libcsv peer.
#include "baselines.h"

#include <csv.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace bench {
namespace {

int OpenOrThrow(const std::string &path, int flags) {
  const int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  return fd;
}

void OnField(void *, std::size_t, void *data) {
  ++static_cast<CsvCounts *>(data)->fields;
}
void OnRecord(int, void *data) {
  ++static_cast<CsvCounts *>(data)->records;
}

}  // namespace

std::uint64_t ReadLimit(const std::string &path) {
  const int fd = OpenOrThrow(path, O_RDONLY);
  unsigned char buf[CHUNK];
  std::uint64_t lines = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buf, CHUNK);
    if (n <= 0) break;
    const unsigned char *p = buf;
    const unsigned char *end = buf + n;
    while ((p = static_cast<const unsigned char *>(std::memchr(p, '\n', end - p))) != nullptr) {
      ++lines;
      ++p;
    }
  }
  ::close(fd);
  return lines;
}

std::uint64_t WriteLimit(const std::string &path, const std::string &bytes) {
  const int fd = OpenOrThrow(path, O_WRONLY | O_CREAT | O_TRUNC);
  std::uint64_t done = 0;
  while (done < bytes.size()) {
    const std::size_t n = bytes.size() - done < CHUNK ? bytes.size() - done : CHUNK;
    const ssize_t w = ::write(fd, bytes.data() + done, n);
    if (w <= 0) break;
    done += static_cast<std::uint64_t>(w);
  }
  ::close(fd);
  return done;
}

CsvCounts CsvPeer(const std::string &path) {
  csv_parser parser;
  if (csv_init(&parser, 0) != 0) throw std::runtime_error("csv_init failed");
  const int fd = OpenOrThrow(path, O_RDONLY);
  CsvCounts counts;
  unsigned char buf[CHUNK];
  for (;;) {
    const ssize_t n = ::read(fd, buf, CHUNK);
    if (n <= 0) break;
    if (csv_parse(&parser, buf, static_cast<std::size_t>(n), OnField, OnRecord, &counts) !=
        static_cast<std::size_t>(n))
      break;
  }
  csv_fini(&parser, OnField, OnRecord, &counts);
  csv_free(&parser);
  ::close(fd);
  return counts;
}

}  // namespace bench
