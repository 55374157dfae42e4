// sniff.h - a layout for a file that comes without one, inferred from its
// lines: the mode and enclosure, title lines to skip, whether the next line
// is a header, and per column a name, a type, a width and decimals.  The
// layout says --header only over a header the readers pass as one
// (cli/table/leading_lines.h); another header is skipped with --skip.
//
// A column is N when every value is a number (sign, digits, one point) a
// number keeps exactly, D when every value is an 8-digit date, L when every
// value is a logical mark (T, F, Y, N), else C; empty values fit every
// type.  Widths are the longest value as `vrg write` stores it (in bytes,
// leading blanks kept), decimals the most seen.  Every decision the file's
// bytes do not settle beyond doubt (blank mode, the header line, lines
// skipped, numbers kept as text, another separator, ...) is said in
// `notes`, with the way to overrule it.  A small file is read whole, a
// large one by a bounded sample, so memory and time stay flat.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/layout/layout.h"

namespace vrgcli {

struct SniffResult {
  Layout layout;
  std::vector<std::string> notes;  // one sentence each, without the file name
  std::uint64_t lines = 0;         // lines looked at
  std::uint64_t bytes = 0;         // bytes read from the file
  std::uint64_t fileSize = 0;
  bool sampled = false;  // the file was too large to read whole
};

// Files up to SNIFF_WHOLE bytes are read whole; larger ones by their first
// SNIFF_HEAD bytes and SNIFF_PIECES pieces of SNIFF_PIECE bytes spread
// evenly over the rest: never more than SNIFF_WHOLE bytes in all.
constexpr std::uint64_t SNIFF_WHOLE = 64u << 20;
constexpr std::uint64_t SNIFF_HEAD = 16u << 20;
constexpr int SNIFF_PIECES = 48;
constexpr std::uint64_t SNIFF_PIECE = 1u << 20;

struct SniffOptions {
  bool noHeader = false;  // line 1 (after any title lines) is data
  bool header = false;    // ... is the header
  // -d/-t: the file is CSV input with this separator (as `vrg write -d`
  // takes it); the layout is that of the table write makes of it.
  std::optional<char> separator;
  std::string shown = "FILE";  // the file as the commands the notes propose name it
  // The bounds of reading (a test may make them small).
  std::uint64_t whole = SNIFF_WHOLE, head = SNIFF_HEAD, piece = SNIFF_PIECE;
  int pieces = SNIFF_PIECES;
  // Processes a large file's pieces are looked at by (cli/parallel/jobs.h
  // Workers); the layout and the notes are those of one.
  unsigned workers = 1;
};

// Throws TableError when the file cannot be read (or, with a separator, is
// no CSV that write would take).
SniffResult SniffFile(const std::string &path, const SniffOptions &options = {});

// The inference itself, fed line by line (the bytes without the line end,
// in file order; `first` only for line 1), or, for CSV input, row by row.
// Keeps only a bounded number of lines and per-column counts.
class Sniffer {
 public:
  explicit Sniffer(const SniffOptions &options = {});
  ~Sniffer();
  void Line(std::string_view bytes, bool first);
  void Row(const std::vector<std::string> &cells, bool first);  // CSV input's cells
  void Marker(std::uint64_t bytesAfter);                        // an end marker with data after it
  void Note(std::string note);                                  // a note of the reading, said first
  SniffResult Finish();

  // Pieces looked at apart: once Settled (the mode chosen and the header
  // candidate fed, by lines), a copy of the sniffer (a worker's) that
  // begins a piece with BeginPiece and is fed its lines gives the counts
  // of that piece alone as PieceCounts; Merge adds them to this sniffer
  // as if it had been fed those lines itself, in the order merged.
  bool Settled() const;
  void BeginPiece();
  std::string PieceCounts() const;
  void Merge(std::string_view pieceCounts);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace vrgcli
