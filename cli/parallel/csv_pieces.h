// csv_pieces.h - where a text input is cut into pieces that readers of
// their own read as one reader reads the whole.
//
// A piece ends at a line end that ends a row: for CSV one outside quoted
// values, told by the parity of the quote bytes since the piece began (a
// doubled quote inside a value keeps it); for JSON lines any line end.  A
// CR LF is never cut: a piece ends after an LF, or after a CR whose next
// byte is not an LF.  A piece is cut at the first such line end at or
// after `chunk` bytes, or sooner, after `lines` line end bytes, so that
// the records of a piece stay few enough for the room its reader has.
// The input's last piece is whatever is left at its end.
//
// The text is malformed CSV in places (a quote inside a plain cell): the
// cuts before the first such place are rows' ends all the same, and the
// piece that holds it is read from a row's start, so its reader fails as
// the one reader would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vrgcli::parallel {

class PieceCutter {
 public:
  // `quotes`: CSV (false: JSON lines); `chunk` and `lines` at least 1.
  PieceCutter(bool quotes, std::uint64_t chunk, std::uint64_t lines)
      : quotes_(quotes), chunk_(chunk), lines_(lines) {}

  // The length of the piece `text` starts with (`text` beginning where the
  // last piece ended, holding every byte read since), or 0 when more bytes
  // must be read to tell; with `atEnd` (no more bytes come) the rest when
  // no cut comes first, 0 only for no text at all.  What was scanned is
  // kept, so a long piece read in many blocks is scanned once.
  std::size_t Cut(std::string_view text, bool atEnd);
  // Whether a piece is being looked into: its first `chunk` bytes (or
  // `lines` line ends) were seen, and every further byte may end it.
  bool Started() const { return started_; }

 private:
  bool quotes_;
  std::uint64_t chunk_, lines_;
  bool started_ = false;  // the place to look from is set: at_, odd_
  std::size_t at_ = 0;    // the next byte to look at
  bool odd_ = false;      // an odd number of quotes before at_
};

}  // namespace vrgcli::parallel
