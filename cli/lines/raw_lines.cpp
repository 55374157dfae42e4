// raw_lines.cpp - cutting a file into the driver's lines.

#include "cli/lines/raw_lines.h"

#include <cerrno>
#include <cstring>

#include "base/line_ends.h"
#include "cli/errors.h"

namespace vrgcli {

RawLineReader::RawLineReader(std::FILE *file, std::size_t maxKept)
    : file_(file), maxKept_(maxKept), buffer_(1u << 16) {}

bool RawLineReader::Fill() {
  const std::size_t kept = len_ - pos_;
  std::memmove(buffer_.data(), buffer_.data() + pos_, kept);
  pos_ = 0;
  const std::size_t got = std::fread(buffer_.data() + kept, 1, buffer_.size() - kept, file_);
  len_ = kept + got;
  if (got == 0 && std::ferror(file_))
    throw TableError(std::string("cannot read the file: ") + std::strerror(errno));
  return got > 0;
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
      if (base::IsLineEndByte(c) || c == '\x1A') break;
      ++n;
    }
    if (line_.size() < maxKept_) line_.append(start, std::min(n, maxKept_ - line_.size()));
    length += n;
    pos_ += n;
    consumed_ += n;
    if (n == avail) continue;
    if (buffer_[pos_] != '\x1A') {
      // A CR that ends the buffer waits for the next byte: Fill keeps it.
      std::size_t end = base::LineEndAt(Rest(), false);
      if (end == base::UNDECIDED) {
        const bool complete = !Fill();
        end = base::LineEndAt(Rest(), complete);
      }
      line.end = end == 2 ? LineEnd::CRLF : buffer_[pos_] == '\n' ? LineEnd::LF : LineEnd::CR;
      pos_ += end;
      consumed_ += end;
    } else {
      // The end marker: the data ends; what follows is only counted.
      ++pos_;
      ++consumed_;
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
