// raw_lines.cpp - cutting a file into the driver's lines.

#include "cli/lines/raw_lines.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/line_ends.h"
#include "base/words.h"
#include "cli/errors.h"

namespace vrgcli {
namespace {

// A line is kept in the buffer, which grows for it, up to this many bytes;
// a longer one is copied out (up to the most kept) and the buffer reused.
constexpr std::size_t FIRST_BUFFER = 1u << 16;
constexpr std::size_t LINE_IN_BUFFER = 1u << 20;
constexpr std::size_t SOURCE_BESIDE_OFFERS = 1u << 12;

bool EndsRun(char c) {
  return base::IsLineEndByte(c) || c == '\x1A';
}

// The bytes of `p` (`n` of them) before the first CR, LF or 0x1A: words of
// eight bytes with no byte below 0x20 are passed at once.
std::size_t RunLength(const char *p, std::size_t n) {
  std::size_t i = 0;
  for (;;) {
    while (i + 8 <= n && base::ControlBytes(base::LoadWord(p + i)) == 0) i += 8;
    const std::size_t stop = std::min(i + 8, n);
    while (i < stop && !EndsRun(p[i])) ++i;
    if (i < stop || i == n) return i;
  }
}

}  // namespace

RawLineReader::RawLineReader(std::FILE *file, std::size_t maxKept)
    : RawLineReader(
          [file](std::uint64_t, char *into, std::size_t most) {
            const std::size_t got = std::fread(into, 1, most, file);
            if (got == 0 && std::ferror(file))
              throw TableError(std::string("cannot read the file: ") + std::strerror(errno));
            return got;
          },
          ALL, maxKept) {}

RawLineReader::RawLineReader(Source source, std::uint64_t dataLength, std::size_t maxKept)
    : source_(std::move(source)),
      dataLength_(dataLength),
      maxKept_(maxKept),
      buffer_(FIRST_BUFFER) {}

void RawLineReader::Offer(std::uint64_t at, const void *bytes, std::size_t n) {
  offering_ = true;
  const std::uint64_t held = fed_ + (offered_.size() - offeredAt_);
  if (at > held || at + n <= held) return;
  if (offeredAt_ == offered_.size()) offered_.clear(), offeredAt_ = 0;
  const std::size_t skip = static_cast<std::size_t>(held - at);
  offered_.append(static_cast<const char *>(bytes) + skip, n - skip);
}

std::size_t RawLineReader::Take(char *into, std::size_t most) {
  if (offeredAt_ < offered_.size()) {
    const std::size_t n = std::min(most, offered_.size() - offeredAt_);
    std::memcpy(into, offered_.data() + offeredAt_, n);
    offeredAt_ += n;
    if (offeredAt_ == offered_.size()) offered_.clear(), offeredAt_ = 0;
    return n;
  }
  // Once bytes are offered, the source fills only the gaps: a read of its
  // own far ahead would leave the reader ahead of every later offer.
  return source_(fed_, into, offering_ ? std::min(most, SOURCE_BESIDE_OFFERS) : most);
}

bool RawLineReader::Fill(std::size_t keepFrom) {
  const std::size_t kept = len_ - keepFrom;
  std::memmove(buffer_.data(), buffer_.data() + keepFrom, kept);
  pos_ -= keepFrom;
  lineStart_ -= std::min(lineStart_, keepFrom);
  len_ = kept;
  if (buffer_.size() - kept < buffer_.size() / 2) buffer_.resize(buffer_.size() * 2);
  std::size_t room = buffer_.size() - kept;
  if (dataLength_ - fed_ < room) room = static_cast<std::size_t>(dataLength_ - fed_);
  if (room == 0) return false;
  const std::size_t got = Take(buffer_.data() + kept, room);
  len_ += got;
  fed_ += got;
  return got > 0;
}

// The bytes after an end marker: those in the buffer, then the source's to
// its end (past the data's length: they are only counted).
void RawLineReader::CountAfterMarker(RawLine &line) {
  std::uint64_t after = len_ - pos_, lfs = 0;
  for (std::size_t i = pos_; i < len_; ++i) lfs += buffer_[i] == '\n';
  std::vector<char> block(FIRST_BUFFER);
  for (std::uint64_t at = fed_;;) {
    const std::size_t got = source_(at, block.data(), block.size());
    if (got == 0) break;
    at += got;
    after += got;
    for (std::size_t i = 0; i < got; ++i) lfs += block[i] == '\n';
  }
  consumed_ += after;
  line.afterMarker = after;
  line.linesAfterMarker = lfs;
}

bool RawLineReader::Next(RawLine &line) {
  if (done_) return false;
  line = RawLine{};
  lineStart_ = pos_;
  bool copied = false;  // the line is kept in line_, not in the buffer
  std::uint64_t length = 0;
  // Reads more, keeping the line's bytes in the buffer while they fit.
  auto more = [&] {
    if (!copied && pos_ - lineStart_ >= LINE_IN_BUFFER) {
      line_.assign(buffer_.data() + lineStart_, std::min(pos_ - lineStart_, maxKept_));
      copied = true;
    }
    return Fill(copied ? pos_ : lineStart_);
  };
  while (true) {
    if (pos_ == len_ && !more()) {
      done_ = true;
      if (length == 0) return false;  // nothing after the last line end
      line.end = LineEnd::END_OF_FILE;
      break;
    }
    // The run of ordinary bytes up to the next CR, LF or 0x1A in one step.
    const char *start = buffer_.data() + pos_;
    const std::size_t avail = len_ - pos_;
    const std::size_t n = RunLength(start, avail);
    if (copied && line_.size() < maxKept_)
      line_.append(start, std::min(n, maxKept_ - line_.size()));
    length += n;
    pos_ += n;
    consumed_ += n;
    if (n == avail) continue;
    if (buffer_[pos_] != '\x1A') {
      // A CR that ends the buffer waits for the next byte: Fill keeps it.
      std::size_t end = base::LineEndAt(Rest(), false);
      if (end == base::UNDECIDED) {
        const bool complete = !more();
        end = base::LineEndAt(Rest(), complete);
      }
      line.end = end == 2 ? LineEnd::CRLF : buffer_[pos_] == '\n' ? LineEnd::LF : LineEnd::CR;
      pos_ += end;
      consumed_ += end;
    } else {
      // The end marker: the data ends; what follows is only counted.
      ++pos_;
      ++consumed_;
      line.end = LineEnd::MARKER;
      done_ = true;
      CountAfterMarker(line);
      if (length == 0 && line.afterMarker == 0) return false;  // a proper end marker
    }
    break;
  }
  line.number = ++number_;
  line.length = length;
  line.bytes = copied ? std::string_view(line_)
                      : std::string_view(buffer_.data() + lineStart_,
                                         std::min<std::uint64_t>(length, maxKept_));
  return true;
}

}  // namespace vrgcli
