// raw_lines.h - the lines of a table file as bytes, cut where the driver's
// reader cuts them, for the commands that look at a file beside (or
// before) the records the driver reads from it.
//
// A line ends at LF, at CR, or at CR LF (base/line_ends.h); the byte 0x1A
// or the end of the file ends the data.  So line N of this reader is the line the driver
// reads as record N.  After an end marker the rest of the file is counted,
// never taken as lines.  Memory stays bounded: a line is kept up to
// MAX_KEPT bytes and only counted beyond that.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace vrgcli {

enum class LineEnd { LF, CR, CRLF, MARKER, END_OF_FILE };

struct RawLine {
  std::string_view bytes;  // without its line end
  LineEnd end = LineEnd::LF;
  std::uint64_t number = 0;            // from 1
  std::uint64_t length = 0;            // whole length, also when longer than what was kept
  std::uint64_t afterMarker = 0;       // end MARKER: bytes after the 0x1A
  std::uint64_t linesAfterMarker = 0;  // and how many LF they hold
  bool Kept() const { return length == bytes.size(); }
};

class RawLineReader {
 public:
  static constexpr std::size_t MAX_KEPT = 64u << 20;

  // Reads `file` (the caller opened it in binary mode and closes it).
  explicit RawLineReader(std::FILE *file, std::size_t maxKept = MAX_KEPT);
  RawLineReader(const RawLineReader &) = delete;
  RawLineReader &operator=(const RawLineReader &) = delete;

  // The next line, valid until the next call; false after the last one.
  // Throws TableError when the file cannot be read.
  bool Next(RawLine &line);
  std::uint64_t Bytes() const { return consumed_; }  // bytes taken so far

 private:
  // Moves the bytes not yet taken to the front and reads after them; false
  // when no more bytes came (the end of the file).
  bool Fill();
  std::string_view Rest() const { return {buffer_.data() + pos_, len_ - pos_}; }

  std::FILE *file_;
  std::size_t maxKept_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0, len_ = 0;
  std::string line_;
  std::uint64_t number_ = 0, consumed_ = 0;
  bool done_ = false;
};

}  // namespace vrgcli
