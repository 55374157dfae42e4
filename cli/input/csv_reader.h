// csv_reader.h - RFC 4180 rows from a stream of bytes.
//
// A row is a run of cells separated by the separator (a comma unless
// -d/-t chose another byte, delimiter.h) and ended by a line end; a cell
// is either plain text or enclosed in double quotes, inside which
// separators, line ends and doubled quotes ("") are data.  The reader is
// strict: a quote inside a plain cell, or anything but a separator or a
// line end after a closing quote, is an error, and so is a quoted cell
// still open at the end of the input.  Blanks around a plain cell are part
// of it.  CR LF, LF and CR alone each end a line, and lines are counted
// that way, inside quoted cells too; empty lines are no rows.  The bytes
// are the input's text (input_text.h): a byte order mark is gone already.
//
// Cells are views into the reader's buffer, valid until the next row is
// read: reading a row allocates nothing once the buffer has grown to the
// longest row.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/input/input_buffer.h"

namespace vrgcli {

struct CsvCell {
  std::string_view text;
  bool quoted = false;  // "" is an empty quoted cell, nothing at all an empty plain one
};

class CsvReader : public InputBuffer {
 public:
  // `separator` is no quote, blank or line end (DelimiterByte sees to it).
  CsvReader(InputSource &in, char separator) : InputBuffer(in), separator_(separator) {}

  // The next row into `cells`, with the line it starts on; false at the end
  // of the input.  Throws InputError naming the line of malformed CSV (for
  // a quoted cell left open, the line it opens on).
  bool Next(std::vector<CsvCell> &cells, std::size_t &line);
  // Passes the next `count` lines whatever they hold (the title lines above
  // a header, which a layout's --skip counts); false when the input ends
  // first.
  bool SkipLines(std::uint64_t count);
  // The line the reader has reached (the last line at the end).
  std::size_t Line() const { return line_; }
  // For a piece of an input (record_input.h): its first byte is on `line`.
  void StartAtLine(std::size_t line) { line_ = line; }

 private:
  enum class Outcome { ROW, MORE, END };
  Outcome Parse(std::vector<CsvCell> &cells, std::size_t &line);

  struct Span {
    std::size_t at, size;
    bool quoted;  // at and size count in unquoted_ rather than data_
  };

  // The length of the start of `s` that ends no plain cell: no separator,
  // quote, CR or LF.
  std::size_t PlainRun(std::string_view s) const;

  char separator_;
  std::size_t line_ = 1;  // the line of the byte at start_
  std::string unquoted_;  // the text of the row's quoted cells, "" undone
  // The row's cells so far; the vector only grows, to the widest row.
  void AddSpan(const Span &span) {
    if (spanCount_ == spans_.size()) spans_.push_back(span);
    spans_[spanCount_++] = span;
  }
  std::vector<Span> spans_;
  std::size_t spanCount_ = 0;
};

}  // namespace vrgcli
