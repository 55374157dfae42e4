// sniff.h - a layout for a file that comes without one, inferred from its
// lines: the mode and enclosure, whether line 1 is a header, and per column
// a name, a type, a width and decimals.
//
// A column is N when every value is a number (sign, digits, one point), D
// when every value is an 8-digit date, L when every value is a logical mark
// (T, F, Y, N), else C; empty values fit every type.  Widths are the
// longest value seen (in bytes), decimals the most seen.  What the layout
// cannot fit (ISO dates, numbers with leading zeros, tab separators,
// doubled enclosures, ...) is said in `notes`.  A small file is read
// whole, a large one by a bounded sample, so memory and time stay flat.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/layout/layout.h"

namespace vrgcli {

struct SniffResult {
  Layout layout;
  std::vector<std::string> notes;  // one sentence each, without the file name
  std::uint64_t lines = 0;         // lines looked at
  std::uint64_t bytes = 0;         // bytes looked at
  std::uint64_t fileSize = 0;
  bool sampled = false;  // the file was too large to read whole
};

// Files up to SNIFF_WHOLE bytes are read whole; larger ones by their first
// SNIFF_HEAD bytes and SNIFF_PIECES pieces of SNIFF_PIECE bytes spread
// evenly over the rest.
constexpr std::uint64_t SNIFF_WHOLE = 64u << 20;
constexpr std::uint64_t SNIFF_HEAD = 16u << 20;
constexpr int SNIFF_PIECES = 48;
constexpr std::uint64_t SNIFF_PIECE = 1u << 20;

// Throws TableError when the file cannot be read.
SniffResult SniffFile(const std::string &path);

// The inference itself, fed line by line (the bytes without the line end,
// in file order; `first` only for line 1).  Keeps only a bounded number of
// lines and per-column counts.
class Sniffer {
 public:
  Sniffer();
  ~Sniffer();
  void Line(std::string_view bytes, bool first);
  void Marker(std::uint64_t bytesAfter);  // an end marker with data after it
  SniffResult Finish();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace vrgcli
