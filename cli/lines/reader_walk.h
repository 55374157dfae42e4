// reader_walk.h - the driver reader's rules for one value of a line, walked
// a byte at a time through the reader's five states under the engine's
// names.  This is the outside reading of those rules, written apart from
// engine/reader.cpp so that it can check it: the checker's split of a line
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
// (0: blank mode), for a field `width` bytes wide.
constexpr WalkedValue WalkValue(std::string_view line, std::size_t from, unsigned char enclosure,
                                std::size_t width = NO_WIDTH) {
  const bool blankMode = enclosure == 0;
  const char separator = blankMode ? ' ' : ',';
  WalkedValue v;
  WalkState state = WalkState::FIELD_START;
  std::size_t readFrom = from, readTo = from, stored = 0, closedAt = 0;
  std::size_t i = from;
  auto store = [&] {
    readTo = i + 1;
    if (stored < width) ++stored;
    if (stored == width)
      state = state == WalkState::ENCLOSED ? WalkState::DROP_ENCLOSED : WalkState::WAIT_SEPARATOR;
  };
  for (; i < line.size() && !v.separated; ++i) {
    const char b = line[i];
    switch (state) {
      case WalkState::FIELD_START:
        if (b == '\0' || b == ' ') {
          readFrom = readTo = i + 1;
        } else if (!blankMode && b == static_cast<char>(enclosure)) {
          v.enclosed = true;
          readFrom = readTo = i + 1;
          state = WalkState::ENCLOSED;
        } else if (b == separator) {
          v.separated = true;
        } else {
          readFrom = i;
          state = WalkState::BARE;
          store();
        }
        break;
      case WalkState::ENCLOSED:
      case WalkState::DROP_ENCLOSED:
        if (b == static_cast<char>(enclosure)) {
          v.closed = true;
          closedAt = i + 1;
          state = WalkState::WAIT_SEPARATOR;
        } else if (state == WalkState::ENCLOSED) {
          store();
        } else {
          readTo = i + 1;
        }
        break;
      case WalkState::WAIT_SEPARATOR:
        if (b == separator)
          v.separated = true;
        else if (!v.enclosed)
          readTo = i + 1;
        break;
      case WalkState::BARE:
        if (b == separator)
          v.separated = true;
        else
          store();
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
