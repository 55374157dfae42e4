// table_pieces.cpp - the cut points of a table's pieces, found in one pass.
//
// Most bytes are only counted: the line ends of whole words, eight bytes a
// step, up to the piece's size (a CR is a line end, an LF one unless a CR
// came just before it).  From there the next line end is looked for byte
// by byte, and so are the lines near a count's end.

#include "cli/parallel/table_pieces.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/words.h"
#include "cli/errors.h"
#include "cli/system/system_calls.h"

namespace vrgcli::parallel {
namespace {

constexpr std::size_t BLOCK = 1 << 20;
constexpr char LF = '\n', CR = '\r', END = '\x1A';

}  // namespace

TablePieces::TablePieces(int fd, std::string file, std::uint64_t offset, std::uint64_t linesBefore,
                         std::optional<std::uint64_t> lines, std::uint64_t pieceBytes)
    : fd_(fd),
      file_(std::move(file)),
      linesLeft_(lines),
      pieceBytes_(pieceBytes ? pieceBytes : 1),
      block_(BLOCK),
      position_(offset),
      lines_(linesBefore) {
  if (linesLeft_ && *linesLeft_ == 0) done_ = true;
}

void TablePieces::Seek() {
  sought_ = true;
  if (lseek(fd_, static_cast<off_t>(position_), SEEK_SET) < 0)
    throw TableError(file_ + ": cannot read it: " + std::strerror(errno));
}

bool TablePieces::Fill() {
  if (!sought_) Seek();
  if (eof_) return false;
  for (;;) {
    const ssize_t n = sys::Read(fd_, block_.data(), block_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw TableError(file_ + ": cannot read it: " + std::strerror(errno));
    if (n == 0) {
      eof_ = true;
      return false;
    }
    at_ = 0;
    size_ = static_cast<std::size_t>(n);
    return true;
  }
}

bool TablePieces::Next(TablePiece &piece) {
  if (done_) return false;
  if (at_ == size_ && !Fill()) {
    done_ = true;
    return false;  // the last piece ended at the file's end
  }
  piece = TablePiece{};
  piece.offset = position_;
  piece.linesBefore = lines_;
  const std::uint64_t counted = position_ + pieceBytes_;  // counted only, up to here
  auto take = [&](std::size_t n) {
    at_ += n;
    position_ += n;
  };
  auto endData = [&] {
    done_ = true;
    piece.endsData = true;
    piece.length = position_ - piece.offset;
    return true;
  };

  // Whole words counted, while the piece is short of its size and no count
  // of lines may end within them.
  while (position_ < counted && (at_ < size_ || Fill())) {
    std::size_t n = static_cast<std::size_t>(
        std::min<std::uint64_t>(counted - position_, static_cast<std::uint64_t>(size_ - at_)));
    n &= ~static_cast<std::size_t>(7);
    if (n == 0 || !base::WORDWISE || (linesLeft_ && *linesLeft_ <= n)) break;
    const char *p = block_.data() + at_;
    if (const void *end = std::memchr(p, END, n)) {
      n = static_cast<std::size_t>(static_cast<const char *>(end) - p) &
          ~static_cast<std::size_t>(7);
      if (n == 0) break;
    }
    std::uint64_t found = 0;
    std::uint64_t carry = crPending_ ? 0x80 : 0;
    for (std::size_t i = 0; i < n; i += 8) {
      const std::uint64_t w = base::LoadWord(p + i);
      const std::uint64_t cr = base::EveryEqualByte(w, CR), lf = base::EveryEqualByte(w, LF);
      found += static_cast<std::uint64_t>(base::FlagCount(cr) + base::FlagCount(lf) -
                                          base::FlagCount(lf & (cr << 8 | carry)));
      carry = cr >> 56;
    }
    crPending_ = carry != 0;
    lines_ += found;
    if (linesLeft_) *linesLeft_ -= found;
    take(n);
  }

  // Byte by byte: to the piece's size, then to the line end that ends it.
  for (;;) {
    if (at_ == size_ && !Fill()) return endData();
    const char c = block_[at_];
    if (c == END) {
      take(1);
      return endData();
    }
    take(1);
    bool lineEnd = false;
    if (c == CR) {
      lineEnd = true;
      if ((at_ < size_ || Fill()) && block_[at_] == LF) take(1);  // a CR LF is one line end
      crPending_ = false;
    } else if (c == LF) {
      lineEnd = !crPending_;
      crPending_ = false;
    } else {
      crPending_ = false;
    }
    if (!lineEnd) continue;
    ++lines_;
    if (linesLeft_ && --*linesLeft_ == 0) return endData();
    if (position_ >= counted) break;
  }
  piece.length = position_ - piece.offset;
  if (at_ == size_ && !Fill()) {
    done_ = true;
    piece.endsData = true;
  }
  return true;
}

}  // namespace vrgcli::parallel
