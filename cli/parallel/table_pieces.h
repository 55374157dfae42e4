// table_pieces.h - a table file cut into pieces that each read as a table
// of their own: the cut points, and the number of the line each piece
// starts on.
//
// A line break always ends a record (LF, CR LF, or a CR alone), so a table
// cut after line ends reads piece by piece exactly as it reads whole:
//   - a cut comes after an LF, or after a CR whose next byte is no LF, so a
//     CR LF is never cut;
//   - the data ends at the first 0x1A (the end marker), which the piece
//     holding it ends with, or at the end of the file; nothing after it is
//     cut;
//   - with a count of lines, the data ends after that many line ends.
// Each piece is cut at the first line end at or after `pieceBytes` bytes
// from its start (a line longer than that is one piece), and knows the
// number of lines before it, counted from the file's first line as the
// tool's messages count records, so a piece's messages name the lines a
// whole reading names.
//
// The pieces are found as they are asked for, reading the file once, in
// blocks, through the descriptor's own position (the workers read at their
// offsets and never move it); a failed read throws TableError naming the
// file and the system's reason.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vrgcli::parallel {

struct TablePiece {
  std::uint64_t offset = 0;       // in the file
  std::uint64_t length = 0;       // bytes
  std::uint64_t linesBefore = 0;  // line ends in the file before the piece
  bool endsData = false;          // holds the end marker, the file's end or the last line asked
};

class TablePieces {
 public:
  // The pieces of `fd` (named `file` in messages) from `offset`, the start
  // of a line with `linesBefore` lines before it; after `lines` more line
  // ends at most, when given.
  TablePieces(int fd, std::string file, std::uint64_t offset, std::uint64_t linesBefore,
              std::optional<std::uint64_t> lines, std::uint64_t pieceBytes);

  // The next piece; false when the data has ended (every piece before has
  // been given, the last with endsData).
  bool Next(TablePiece &piece);

 private:
  bool Fill();  // reads the next block; false at the end of the file
  void Seek();

  int fd_;
  std::string file_;
  std::optional<std::uint64_t> linesLeft_;
  std::uint64_t pieceBytes_;
  std::vector<char> block_;
  std::size_t at_ = 0, size_ = 0;  // the block's bytes not yet looked at: [at_, size_)
  std::uint64_t position_;         // the file offset of block_[at_]
  std::uint64_t lines_;            // line ends before position_
  bool sought_ = false, eof_ = false, done_ = false;
  bool crPending_ = false;  // the byte before position_ was a CR (its line end counted)
};

}  // namespace vrgcli::parallel
