// raw_lines.h - the lines of a table file as bytes, cut where the driver's
// reader cuts them, for the commands that look at a file beside (or
// before) the records the driver reads from it.
//
// A line ends at LF, at CR, or at CR LF (base/line_ends.h); the byte 0x1A
// or the end of the data ends the data.  So line N of this reader is the
// line the driver reads as record N.  After an end marker the rest of the
// file is counted, never taken as lines.  Memory stays bounded: a line is
// kept up to MAX_KEPT bytes and only counted beyond that.
//
// The bytes come from a file read in turn, or from a source that reads at
// any offset.  Beside such a source, bytes someone else read (the driver,
// whose reads the host double shows: brelom::WatchReads) may be offered:
// the reader takes those it has not yet got from the offers, and asks the
// source only for the others, so that a file read by both is read once.
// A line that lies whole in the reader's buffer is handed out where it
// lies, not copied.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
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
  static constexpr std::uint64_t ALL = ~std::uint64_t{0};

  // Reads up to `most` bytes of the file from `at` (an offset from the
  // start of the data) into `into`: the bytes read, 0 at the file's end.
  // Throws TableError when the file cannot be read.
  using Source = std::function<std::size_t(std::uint64_t at, char *into, std::size_t most)>;

  // Reads `file` in turn (the caller opened it in binary mode and closes
  // it).  Takes no offers.
  explicit RawLineReader(std::FILE *file, std::size_t maxKept = MAX_KEPT);
  // The lines of the first `dataLength` bytes of `source`; the bytes after
  // an end marker are counted up to the source's end.
  explicit RawLineReader(Source source, std::uint64_t dataLength = ALL,
                         std::size_t maxKept = MAX_KEPT);
  RawLineReader(const RawLineReader &) = delete;
  RawLineReader &operator=(const RawLineReader &) = delete;

  // The `n` bytes of the data from `at` on, read by someone else: taken
  // in place of the source's as far as they go on from the bytes the
  // reader holds; the others are dropped (the source gives them).  Keeps
  // the last line handed out valid.
  void Offer(std::uint64_t at, const void *bytes, std::size_t n);

  // The next line, valid until the next call; false after the last one.
  // Throws TableError when the file cannot be read.
  bool Next(RawLine &line);
  // The lines are numbered on from `linesBefore` + 1: a piece of a file
  // read on its own names its lines as the whole file does.  Before the
  // first Next.
  void NumberFrom(std::uint64_t linesBefore) { number_ = linesBefore; }
  std::uint64_t Bytes() const { return consumed_; }  // bytes taken so far

 private:
  // Moves the bytes from `keepFrom` on to the front and reads after them;
  // false when no more bytes came (the end of the data).
  bool Fill(std::size_t keepFrom);
  std::size_t Take(char *into, std::size_t most);  // from the offers, else the source
  std::string_view Rest() const { return {buffer_.data() + pos_, len_ - pos_}; }
  void CountAfterMarker(RawLine &line);

  Source source_;
  std::uint64_t dataLength_;
  std::size_t maxKept_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0, len_ = 0, lineStart_ = 0;
  std::string line_;       // a line too long to stay in the buffer, as kept
  std::uint64_t fed_ = 0;  // data offset of buffer_[len_]
  std::string offered_;    // offered bytes from fed_ on, not yet taken: [offeredAt_, size)
  std::size_t offeredAt_ = 0;
  bool offering_ = false;  // bytes have been offered: the source fills gaps
  std::uint64_t number_ = 0, consumed_ = 0;
  bool done_ = false;
};

}  // namespace vrgcli
