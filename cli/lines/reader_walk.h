// reader_walk.h - the driver reader's rules for one value of a line, walked
// through the reader's five states under the engine's names.  This is the
// outside reading of those rules, written apart from engine/reader.cpp so
// that it can check it: the checker's split of a line
// (cli/lines/line_findings.cpp) and the tests' reference reading
// (tests/reference_reader.h) are both built on it.
//
// A line is its bytes up to (not with) its CR, LF or end marker 0x1A.  The
// separator is the comma in enclosure mode and the blank in blank mode.
// From where a value may start:
//
//   state             byte          action
//   FIELD_START       blank, NUL    skipped
//                     enclosure     ENCLOSED (enclosure mode only)
//                     separator     the value is empty and ends here
//                     other         BARE, the byte stored
//   ENCLOSED          enclosure     WAIT_SEPARATOR: the value is closed
//                     other         stored
//   DROP_ENCLOSED     enclosure     WAIT_SEPARATOR: the value is closed
//                     other         cut
//   WAIT_SEPARATOR    separator     the value ends here
//                     other         dropped after the closing enclosure,
//                                   or cut from a bare value
//   BARE              separator     the value ends here
//                     other         stored
//
// A stored byte that fills the field's width moves ENCLOSED to
// DROP_ENCLOSED and BARE to WAIT_SEPARATOR; a width of 0 is full before
// any byte.  The end of the line ends the value in any state.  In blank
// mode FIELD_START skips the separator itself, so a value there is empty
// only at the end of the line.  Pure, header-only, no allocation.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace vrgcli {

enum class WalkState { FIELD_START, ENCLOSED, DROP_ENCLOSED, WAIT_SEPARATOR, BARE };

// One value as the reader takes it.
struct WalkedValue {
  std::string_view read;     // the value's bytes, before the cut (inside the enclosure)
  std::string_view stored;   // those the field holds: `read` cut to the width
  std::string_view dropped;  // after the closing enclosure, up to the separator
  bool enclosed = false;     // opened with the enclosure
  bool closed = false;       // ... and closed on the line
  std::size_t end = 0;       // the separator that ends it, or the line's length
  bool separated = false;    // a separator ends it, so a value follows
};

constexpr std::size_t NO_WIDTH = static_cast<std::size_t>(-1);

// The value of `line` that may start at `from`, in the mode of `enclosure`
// (0: blank mode), for a field `width` bytes wide.  The bytes a state takes
// without leaving it (those before the next enclosure in ENCLOSED and
// DROP_ENCLOSED, before the next separator in BARE and WAIT_SEPARATOR) are
// taken as one run found by a search, then the byte that ends the run meets
// the same transitions as above; a run that fills the width moves to the
// state the table names, which meets that byte as its predecessor would.
[[gnu::always_inline]] constexpr WalkedValue WalkValue(std::string_view line, std::size_t from,
                                                       unsigned char enclosure,
                                                       std::size_t width = NO_WIDTH) {
  const bool blankMode = enclosure == 0;
  const char separator = blankMode ? ' ' : ',';
  const char enclosing = static_cast<char>(enclosure);
  WalkedValue v;
  WalkState state = WalkState::FIELD_START;
  std::size_t readFrom = from, readTo = from, stored = 0, closedAt = 0;
  std::size_t i = from;
  // The bytes from i up to the next `stop` (or the line's end): read, and
  // stored while the width has room.
  auto run = [&](char stop) __attribute__((always_inline)) {
    std::size_t j = line.find(stop, i);
    if (j == std::string_view::npos) j = line.size();
    if (j > i) {
      readTo = j;
      stored = std::min(width, stored + (j - i));
    }
    i = j;
  };
  while (i < line.size() && !v.separated) {
    const char b = line[i];
    switch (state) {
      case WalkState::FIELD_START:
        if (b == '\0' || b == ' ') {
          readFrom = readTo = ++i;
        } else if (!blankMode && b == enclosing) {
          v.enclosed = true;
          readFrom = readTo = ++i;
          state = WalkState::ENCLOSED;
        } else if (b == separator) {
          v.separated = true;
          ++i;
        } else {
          readFrom = i;  // the run of BARE takes this byte
          state = WalkState::BARE;
        }
        break;
      case WalkState::ENCLOSED:
      case WalkState::DROP_ENCLOSED:
        if (b == enclosing) {
          v.closed = true;
          closedAt = ++i;
          state = WalkState::WAIT_SEPARATOR;
        } else {
          run(enclosing);
          if (stored == width) state = WalkState::DROP_ENCLOSED;
        }
        break;
      case WalkState::WAIT_SEPARATOR:
        if (b == separator) {
          v.separated = true;
          ++i;
        } else if (v.enclosed) {
          i = std::min(line.find(separator, i), line.size());  // dropped
        } else {
          run(separator);  // cut from a bare value: read, the width full
        }
        break;
      case WalkState::BARE:
        if (b == separator) {
          v.separated = true;
          ++i;
        } else {
          run(separator);
          if (stored == width) state = WalkState::WAIT_SEPARATOR;
        }
        break;
    }
  }
  v.end = v.separated ? i - 1 : line.size();
  v.read = line.substr(readFrom, readTo - readFrom);
  v.stored = v.read.substr(0, stored);
  if (v.closed) v.dropped = line.substr(closedAt, v.end - closedAt);
  return v;
}

}  // namespace vrgcli
