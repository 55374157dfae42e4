// raw_lines.cpp - cutting a file into the driver's lines.

#include "cli/lines/raw_lines.h"

#include <cerrno>
#include <cstring>

#include "cli/errors.h"

namespace vrgcli {

RawLineReader::RawLineReader(std::FILE *file, std::size_t maxKept)
    : file_(file), maxKept_(maxKept), buffer_(1u << 16) {}

bool RawLineReader::Fill() {
  pos_ = 0;
  len_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
  if (len_ == 0 && std::ferror(file_))
    throw TableError(std::string("cannot read the file: ") + std::strerror(errno));
  return len_ > 0;
}

int RawLineReader::Peek() {
  if (pos_ == len_ && !Fill()) return -1;
  return static_cast<unsigned char>(buffer_[pos_]);
}

bool RawLineReader::Next(RawLine &line) {
  if (done_) return false;
  line_.clear();
  line = RawLine{};
  std::uint64_t length = 0;
  while (true) {
    if (pos_ == len_ && !Fill()) {
      done_ = true;
      if (length == 0) return false;  // nothing after the last line end
      line.end = LineEnd::END_OF_FILE;
      break;
    }
    // The run of ordinary bytes up to the next CR, LF or 0x1A in one step.
    const char *start = buffer_.data() + pos_;
    std::size_t n = 0;
    const std::size_t avail = len_ - pos_;
    while (n < avail) {
      const char c = start[n];
      if (c == '\n' || c == '\r' || c == '\x1A') break;
      ++n;
    }
    if (line_.size() < maxKept_) line_.append(start, std::min(n, maxKept_ - line_.size()));
    length += n;
    pos_ += n;
    consumed_ += n;
    if (n == avail) continue;
    const char c = buffer_[pos_++];
    ++consumed_;
    if (c == '\n') {
      line.end = LineEnd::LF;
    } else if (c == '\r') {
      line.end = LineEnd::CR;
      if (Peek() == '\n') {
        ++pos_;
        ++consumed_;
        line.end = LineEnd::CRLF;
      }
    } else {
      // The end marker: the data ends; what follows is only counted.
      line.end = LineEnd::MARKER;
      done_ = true;
      std::uint64_t after = 0, lfs = 0;
      while (pos_ < len_ || Fill()) {
        after += len_ - pos_;
        for (std::size_t i = pos_; i < len_; ++i) lfs += buffer_[i] == '\n';
        pos_ = len_;
      }
      consumed_ += after;
      line.afterMarker = after;
      line.linesAfterMarker = lfs;
      if (length == 0 && after == 0) return false;  // a proper end marker
    }
    break;
  }
  line.number = ++number_;
  line.length = length;
  line.bytes = line_;
  return true;
}

}  // namespace vrgcli
