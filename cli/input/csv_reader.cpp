// csv_reader.cpp - the RFC 4180 row parser.

#include "cli/input/csv_reader.h"

#include <cstring>

#include "base/line_ends.h"
#include "base/words.h"
#include "cli/errors.h"
#include "cli/input/record_input.h"

namespace vrgcli {
namespace {

[[noreturn]] void Malformed(std::size_t line) {
  throw InputError(InputMessage(
      line, nullptr, "malformed CSV (a quote inside an unquoted cell, or after a closing one)"));
}

}  // namespace

std::size_t CsvReader::PlainRun(std::string_view s) const {
  const char sep = separator_;
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    const std::uint64_t w = base::LoadWord(s.data() + i);
    if (base::EqualBytes(w, static_cast<std::uint8_t>(sep)) | base::EqualBytes(w, '"') |
        base::EqualBytes(w, '\r') | base::EqualBytes(w, '\n'))
      break;
  }
  while (i < s.size() && s[i] != sep && s[i] != '"' && s[i] != '\r' && s[i] != '\n') ++i;
  return i;
}

bool CsvReader::Next(std::vector<CsvCell> &cells, std::size_t &line) {
  for (;;) {
    switch (Parse(cells, line)) {
      case Outcome::ROW:
        return true;
      case Outcome::END:
        return false;
      case Outcome::MORE:
        More();  // at the end of the input Parse sees eof_ and finishes
    }
  }
}

bool CsvReader::SkipLines(std::uint64_t count) {
  while (count > 0) {
    const std::string_view rest = std::string_view(data_).substr(start_);
    const std::size_t length = base::LineLength(rest);
    const std::size_t end = base::LineEndAt(rest.substr(length), eof_);
    if (end == 0 || end == base::UNDECIDED) {  // no whole line end in what was read
      if (eof_) {
        start_ = data_.size();
        return false;
      }
      More();
      continue;
    }
    start_ += length + end;
    ++line_;
    --count;
  }
  return true;
}

CsvReader::Outcome CsvReader::Parse(std::vector<CsvCell> &cells, std::size_t &rowLine) {
  const char *d = data_.data();
  const std::size_t size = data_.size();
  std::size_t p = start_, line = line_;
  // The line end at p, of one or two bytes; 0 when there is none,
  // UNDECIDED when more bytes must be read to tell.
  const std::string_view all(d, size);
  auto lineEnd = [&](std::size_t at) { return base::LineEndAt(all.substr(at), eof_); };
  // Empty lines are no rows.
  for (;;) {
    const std::size_t n = lineEnd(p);
    if (n == base::UNDECIDED) return Outcome::MORE;
    if (n == 0) break;
    p += n;
    ++line;
  }
  if (p >= size) {
    if (!eof_) return Outcome::MORE;
    start_ = p;
    line_ = line;
    return Outcome::END;
  }
  rowLine = line;
  spanCount_ = 0;
  unquoted_.clear();
  for (;;) {
    if (p < size && d[p] == '"') {
      // Quoted: up to the quote that is not doubled.
      const std::size_t at = unquoted_.size(), opened = line;
      ++p;
      for (;;) {
        const void *q = std::memchr(d + p, '"', size - p);
        const std::size_t end =
            q ? static_cast<std::size_t>(static_cast<const char *>(q) - d) : size;
        // A CR just before the quote (or at the end of the bytes read, to
        // be read again with more) is a line end of its own.
        line += base::LineEndsIn(all.substr(p, end - p));
        unquoted_.append(d + p, end - p);
        if (end == size) {
          if (!eof_) return Outcome::MORE;
          throw InputError(InputMessage(opened, nullptr, "a quoted cell is not closed"));
        }
        if (end + 1 >= size && !eof_) return Outcome::MORE;
        if (end + 1 < size && d[end + 1] == '"') {
          unquoted_ += '"';
          p = end + 2;
          continue;
        }
        p = end + 1;
        break;
      }
      AddSpan(Span{at, unquoted_.size() - at, true});
      if (p < size && d[p] != separator_ && !base::IsLineEndByte(d[p])) Malformed(line);
    } else {
      const std::size_t at = p;
      p += PlainRun(std::string_view(d + p, size - p));
      if (p < size && d[p] == '"') Malformed(line);
      if (p == size && !eof_) return Outcome::MORE;
      AddSpan(Span{at, p - at, false});
    }
    if (p < size && d[p] == separator_) {
      ++p;
      continue;
    }
    const std::size_t n = lineEnd(p);
    if (n == base::UNDECIDED) return Outcome::MORE;
    if (n > 0) ++line;
    p += n;
    break;
  }
  start_ = p;
  line_ = line;
  cells.resize(spanCount_);
  for (std::size_t i = 0; i < spanCount_; ++i) {
    const Span &s = spans_[i];
    cells[i].text = s.quoted ? std::string_view(unquoted_).substr(s.at, s.size)
                             : std::string_view(data_).substr(s.at, s.size);
    cells[i].quoted = s.quoted;
  }
  return Outcome::ROW;
}

}  // namespace vrgcli
