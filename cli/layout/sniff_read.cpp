// sniff_read.cpp - the bytes `vrg sniff` looks at, fed to the Sniffer: a
// small file whole; a large one by its head and pieces spread over the
// rest, each read as one bounded block, so that no more than the stated
// bound is read whatever the lines' lengths, and the sample's figure is
// what was read; a UTF-16 file through its text as UTF-8; and, with a
// separator, the file as the rows of CSV input that `vrg write -d` takes.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>

#include "base/line_ends.h"
#include "base/words.h"
#include "cli/errors.h"
#include "cli/input/csv_reader.h"
#include "cli/input/input_source.h"
#include "cli/layout/sniff.h"
#include "cli/lines/raw_lines.h"
#include "cli/parallel/jobs.h"
#if !defined(_WIN32)
#include "cli/parallel/worker_pool.h"
#endif
#include "cli/progress.h"
#include "cli/text/utf16.h"

namespace vrgcli {
namespace {

std::string Megabytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1 << 20));
  return text;
}

bool SeekTo(std::FILE *f, std::uint64_t offset) {
#ifdef _WIN32
  return _fseeki64(f, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
  return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

std::uint64_t SizeOf(std::FILE *f) {
#ifdef _WIN32
  if (_fseeki64(f, 0, SEEK_END) != 0) return 0;
  const auto size = _ftelli64(f);
#else
  if (fseeko(f, 0, SEEK_END) != 0) return 0;
  const auto size = ftello(f);
#endif
  SeekTo(f, 0);
  return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

// Up to `n` bytes from the file's position into `block`; throws TableError
// when the file cannot be read.
void ReadBlock(std::FILE *f, std::uint64_t n, std::string &block, const std::string &shown) {
  block.resize(n);
  const std::size_t got = std::fread(block.data(), 1, block.size(), f);
  if (got < block.size() && std::ferror(f))
    throw TableError(shown + ": cannot read it: " + std::strerror(errno));
  block.resize(got);
}

// The first CR, LF or 0x1A of `text` from `at`; npos when there is none.
// Eight bytes a step pass where none of them is a control byte.
std::size_t LineEndOrMarker(std::string_view text, std::size_t at) {
  for (; at < text.size(); ++at) {
    while (text.size() - at >= 8 && !base::ControlBytes(base::LoadWord(text.data() + at))) at += 8;
    if (at == text.size()) break;
    const char c = text[at];
    if (base::IsLineEndByte(c) || c == '\x1A') return at;
  }
  return std::string_view::npos;
}

// Feeds the lines of `text` as the table's reader cuts them (base/line_ends.h;
// 0x1A ends the data).  A line the block cuts short (no line end after it
// before the block's end) is fed only when `complete` says the block ends
// where the data does, or when `orCut` and no line was fed.  Answers
// whether an end marker ended the data.
bool FeedText(std::string_view text, bool fromLineOne, bool complete, bool orCut, Sniffer &sniffer,
              std::uint64_t &lines) {
  std::uint64_t fed = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = LineEndOrMarker(text, at);
    if (end == std::string_view::npos) {
      if (complete || (orCut && fed == 0)) {
        sniffer.Line(text.substr(at), fromLineOne && fed == 0);
        ++lines;
      }
      return false;
    }
    const std::string_view line = text.substr(at, end - at);
    if (text[end] == '\x1A') {
      if (!line.empty()) sniffer.Line(line, fromLineOne && fed == 0), ++lines;
      if (end + 1 < text.size()) sniffer.Marker(text.size() - end - 1);
      return true;
    }
    sniffer.Line(line, fromLineOne && fed == 0);
    ++fed, ++lines;
    at = end + base::LineEndAt(text.substr(end));
  }
  return false;
}

// One piece of the sample, read: where it lies, and what of it is lines.
struct SamplePiece {
  bool unread = false;         // the seek failed: the sample ends before it
  std::exception_ptr failure;  // the read failed
  std::uint64_t size = 0;      // bytes read
  bool withinLine = false;     // no line end in it
  std::size_t lines = 0;       // where the lines begin in the block: after the one the seek cut
  bool complete = false;       // the piece ends where the file does
};

// Piece k (1 to options.pieces) of the sample, its bytes in `block`.  The
// rest of a line cut by the seek is no line.
SamplePiece ReadPiece(std::FILE *f, std::uint64_t size, const SniffOptions &options, int k,
                      std::string &block) {
  SamplePiece p;
  const std::uint64_t at = options.head + (size - options.head) / (options.pieces + 1) * k;
  if (!SeekTo(f, at)) {
    p.unread = true;
    return p;
  }
  try {
    ReadBlock(f, std::min(options.piece, size - at), block, options.shown);
  } catch (...) {
    p.failure = std::current_exception();
    return p;
  }
  p.size = block.size();
  p.complete = at + block.size() == size;
  const std::size_t cut = block.find_first_of("\r\n");
  if (cut == std::string::npos) {
    p.withinLine = true;
    return p;
  }
  p.lines = cut + base::LineEndAt(std::string_view(block).substr(cut));
  return p;
}

// The pieces of the sample looked at by `workers` processes: a worker's
// sniffer is the copy of `sniffer` its fork made, so each piece is looked
// at as the lines before it left the mode and the header; the parent reads
// the pieces, a few ahead, and merges what the workers counted in the
// pieces' order, so that the sample ends where one process would end it
// (a seek that fails, a read that fails, an end marker), whatever was read
// past it.  Answers the bytes taken and the pieces within one line.
#if !defined(_WIN32)
std::uint64_t SniffPiecesApart(std::FILE *f, std::uint64_t size, const SniffOptions &options,
                               Sniffer &sniffer, std::uint64_t &lines, int &longLines) {
  parallel::WorkerPool pool(options.workers, [&sniffer](std::string_view job, std::string &result) {
    const bool complete = job[0] != 0;
    job.remove_prefix(1);
    sniffer.BeginPiece();
    std::uint64_t fed = 0;
    const bool marker = FeedText(job, false, complete, false, sniffer, fed);
    result.push_back(marker ? 1 : 0);
    result.append(reinterpret_cast<const char *>(&fed), sizeof fed);
    result += sniffer.PieceCounts();
  });
  std::deque<SamplePiece> read;
  std::string block, result;
  std::uint64_t taken = 0;
  int k = 1;
  bool reading = true;
  const std::size_t inFlight = parallel::InFlight(options.workers);
  for (;;) {
    while (reading && k <= options.pieces && pool.Outstanding() < inFlight) {
      SamplePiece p = ReadPiece(f, size, options, k++, block);
      reading = !p.unread && !p.failure;
      if (reading && !p.withinLine) {
        std::string job(1, p.complete ? 1 : 0);
        job.append(block, p.lines);
        pool.Submit(std::move(job));
      }
      read.push_back(std::move(p));
    }
    if (read.empty()) break;
    const SamplePiece p = std::move(read.front());
    read.pop_front();
    if (p.unread) break;
    if (p.failure) std::rethrow_exception(p.failure);
    taken += p.size;
    if (p.withinLine) {
      ++longLines;
      continue;
    }
    pool.Next(result);
    const bool marker = result[0] != 0;
    std::uint64_t fed;
    std::memcpy(&fed, result.data() + 1, sizeof fed);
    lines += fed;
    sniffer.Merge(std::string_view(result).substr(1 + sizeof fed));
    if (marker) break;
  }
  return taken;
}
#endif

// The head and the pieces of a file larger than options.whole.
std::uint64_t SniffSample(std::FILE *f, std::uint64_t size, const SniffOptions &options,
                          Sniffer &sniffer, std::uint64_t &lines) {
  std::string block;
  ReadBlock(f, std::min(options.head, size), block, options.shown);
  std::uint64_t taken = block.size();
  if (FeedText(block, true, block.size() == size, true, sniffer, lines)) return taken;
  if (!block.empty() && !base::IsLineEndByte(block.back()))
    sniffer.Note("the sample's start (" + Megabytes(block.size()) +
                 ") ends inside a line, which is not looked at");
  int longLines = 0;  // pieces within one line
#if !defined(_WIN32)
  if (options.workers > 1 && sniffer.Settled()) {
    taken += SniffPiecesApart(f, size, options, sniffer, lines, longLines);
  } else
#endif
  {
    for (int k = 1; k <= options.pieces; ++k) {
      SamplePiece p = ReadPiece(f, size, options, k, block);
      if (p.unread) break;
      if (p.failure) std::rethrow_exception(p.failure);
      taken += p.size;
      if (p.withinLine) {
        ++longLines;
        continue;
      }
      const std::string_view rest = std::string_view(block).substr(p.lines);
      if (FeedText(rest, false, p.complete, false, sniffer, lines)) break;
    }
  }
  sniffer.Note("the file is " + Megabytes(size) + "; the layout comes from a sample of " +
               Megabytes(taken) + " (its start and " + std::to_string(options.pieces) +
               " pieces spread over the rest): a longer value elsewhere would be cut, " +
               "so check the table with vrg check");
  if (longLines > 0)
    sniffer.Note(std::to_string(longLines) + " of the pieces lie within one line, longer than a " +
                 "piece (" + Megabytes(options.piece) + "): they add nothing to the sample");
  return taken;
}

// A file with a UTF-16 byte order mark: its text, decoded to UTF-8, up to
// options.whole bytes of the file.
std::uint64_t SniffUtf16(std::FILE *f, std::uint64_t size, const SniffOptions &options,
                         Sniffer &sniffer, std::uint64_t &lines, SniffResult &r) {
  Utf16Decoder decoder;
  std::string block, text;
  std::uint64_t taken = 0;
  bool whole = true;
  while (taken < options.whole) {
    ReadBlock(f, std::min<std::uint64_t>(1u << 20, options.whole - taken), block, options.shown);
    if (block.empty()) break;
    taken += block.size();
    if (!decoder.Feed(block, text)) {
      sniffer.Note("the file is no UTF-16 text from byte " + std::to_string(decoder.ErrorOffset()) +
                   " on; the layout comes from the text before it");
      whole = false;
      break;
    }
  }
  if (whole && taken < size) {
    whole = false;
    r.sampled = true;
    sniffer.Note("the file is " + Megabytes(size) + "; the layout comes from its first " +
                 Megabytes(taken) + ": a longer value elsewhere would be cut, so check the " +
                 "table with vrg check");
  }
  const bool marked = decoder.HadMark();
  sniffer.Note(std::string("the file is UTF-16") + (marked ? " (by its byte order mark)" : "") +
               "; the layout is of its text as UTF-8 and says so (--encoding utf-16)");
  r.layout.utf16 = true;
  FeedText(text, true, whole && decoder.Finish(), true, sniffer, lines);
  return taken;
}

// The file's bytes, at most `limit` of them, as write's CSV reader takes
// its input.
class BoundedFile : public InputSource {
 public:
  BoundedFile(std::FILE *f, std::uint64_t limit, const std::string &shown)
      : InputSource(shown), f_(f), left_(limit), shown_(shown) {}
  bool Cut() const { return cut_; }  // the limit ended the bytes before the file did
  std::uint64_t Taken() const { return taken_; }

  bool Append(std::string &data, std::size_t want) override {
    if (left_ == 0) {
      cut_ = cut_ || std::fgetc(f_) != EOF;
      return false;
    }
    ReadBlock(f_, std::min<std::uint64_t>({left_, want, std::uint64_t{1} << 16}), block_, shown_);
    if (block_.empty()) return false;
    left_ -= block_.size();
    taken_ += block_.size();
    data.append(block_);
    return true;
  }

 private:
  std::FILE *f_;
  std::uint64_t left_, taken_ = 0;
  const std::string &shown_;
  std::string block_;
  bool cut_ = false;
};

// CSV input separated by options.separator, row by row as write reads it,
// up to options.whole bytes; the last row is dropped when the bound cut it.
std::uint64_t SniffCsvRows(std::FILE *f, std::uint64_t size, const SniffOptions &options,
                           Sniffer &sniffer, std::uint64_t &lines, SniffResult &r) {
  const char sep = *options.separator;
  const std::string shown_sep = sep == '\t' ? "-t" : std::string("-d '") + sep + "'";
  sniffer.Note("read as CSV input separated by " +
               (sep == '\t' ? std::string("tabs") : "'" + std::string(1, sep) + "'") +
               ": the layout is that of the table vrg write T --fields @L " + shown_sep + " < " +
               options.shown + " makes");
  BoundedFile bytes(f, options.whole, options.shown);
  CsvReader reader(bytes, sep);
  std::vector<CsvCell> cells;
  std::vector<std::string> pending;
  bool havePending = false, first = true;
  std::size_t line = 0;
  try {
    while (reader.Next(cells, line)) {
      if (havePending) {
        sniffer.Row(pending, first);
        first = false;
        ++lines;
      }
      pending.resize(cells.size());
      for (std::size_t i = 0; i < cells.size(); ++i) pending[i].assign(cells[i].text);
      havePending = true;
    }
  } catch (const InputError &e) {
    if (!bytes.Cut())
      throw TableError(options.shown + ": " + e.what() + ", as vrg write " + shown_sep +
                       " reads it");
  }
  if (havePending && !bytes.Cut()) sniffer.Row(pending, first), ++lines;
  if (bytes.Cut()) {
    r.sampled = true;
    sniffer.Note("the file is " + Megabytes(size) + "; the layout comes from its first " +
                 Megabytes(bytes.Taken()) + ": a longer value elsewhere would be cut");
  }
  return bytes.Taken();
}

}  // namespace

SniffResult SniffFile(const std::string &path, const SniffOptions &options) {
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) throw TableError(path + ": cannot open: " + std::strerror(errno));
  // A folder opens, and fails only at its first read: said as the driver's open says it.
  struct stat st {};
  if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(f);
    throw TableError(path + ": cannot open: " + std::strerror(EISDIR));
  }
  struct Closer {
    std::FILE *f;
    ~Closer() { std::fclose(f); }
  } closer{f};
  const std::uint64_t size = SizeOf(f);
  char start[2] = {0, 0};
  const std::size_t got = std::fread(start, 1, 2, f);
  const bool utf16 = Utf16MarkOf(std::string_view(start, got)) != Utf16Order::NONE;
  SeekTo(f, 0);

  Sniffer sniffer(options);
  SniffResult r;
  Progress progress("sniffed", size);
  std::uint64_t lines = 0, taken = 0;
  if (options.separator) {
    taken = SniffCsvRows(f, size, options, sniffer, lines, r);
  } else if (utf16) {
    taken = SniffUtf16(f, size, options, sniffer, lines, r);
  } else if (size > options.whole) {
    r.sampled = true;
    taken = SniffSample(f, size, options, sniffer, lines);
  } else {
    RawLineReader reader(f);
    RawLine line;
    while (reader.Next(line)) {
      if (line.end == LineEnd::MARKER && line.afterMarker > 0) sniffer.Marker(line.afterMarker);
      if (!(line.end == LineEnd::MARKER && line.length == 0))
        sniffer.Line(line.bytes, line.number == 1);
      progress.Update(++lines, reader.Bytes());
    }
    taken = reader.Bytes();
  }
  progress.Finish(lines, taken);
  SniffResult sniffed = sniffer.Finish();
  sniffed.layout.utf16 = r.layout.utf16;
  sniffed.sampled = r.sampled;
  sniffed.fileSize = size;
  sniffed.bytes = taken;
  return sniffed;
}

}  // namespace vrgcli
