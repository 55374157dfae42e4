// sniff.cpp - inferring a layout: the separator and the enclosure from the
// first lines, then the counts of every column over all lines looked at;
// and the lines looked at, the whole file or a sample of a large one.
//
// Finish turns the counts into a layout in phases, in this order: the
// dialect (separator, enclosure, number of fields), the header line, the
// names, per column its widths, its type and the notes on its values, and
// last the notes on the whole file.

#include "cli/layout/sniff.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_set>

#include "base/trim.h"
#include "base/utf8.h"
#include "cli/errors.h"
#include "cli/lines/line_findings.h"
#include "cli/lines/raw_lines.h"
#include "cli/progress.h"

namespace vrgcli {
namespace {

constexpr std::size_t MODE_LINES = 1000;      // lines the mode is chosen from
constexpr std::size_t MODE_BYTES = 4u << 20;  // ... and at most these bytes of them
constexpr std::size_t MAX_COLUMNS = 4096;

std::string Column(std::size_t i, const std::string &name) {
  return "column " + std::to_string(i + 1) + " (" + name + ")";
}

std::string Megabytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1 << 20));
  return text;
}

// What is known of one column.
struct ColumnStats {
  std::uint64_t values = 0, empty = 0;
  std::size_t longest = 0;  // bytes, trailing blanks aside
  bool numbers = true, dates = true, isoDates = true, marks = true, words = true;
  std::uint32_t decimals = 0;   // most seen
  std::size_t integerPart = 0;  // longest sign and integer digits
  bool leadingZero = false;     // "007"
  std::uint64_t doubled = 0, dropped = 0, unclosed = 0;

  void Add(const LineValue &v) {
    ++values;
    if (v.doubled) ++doubled;
    if (!v.dropped.empty()) ++dropped;
    if (v.unclosed) ++unclosed;
    const std::string_view text = base::TrimRight(v.text);
    longest = std::max(longest, text.size());
    const std::string_view t = base::Trim(text, base::PADS);
    if (t.empty()) {
      ++empty;
      return;
    }
    if (IsNumberText(t)) {
      const std::size_t point = t.find('.');
      const std::size_t intChars = point == std::string_view::npos ? t.size() : point;
      integerPart = std::max(integerPart, intChars);
      if (point != std::string_view::npos)
        decimals = std::max(decimals, static_cast<std::uint32_t>(t.size() - point - 1));
      const std::size_t digits = (t[0] == '-' || t[0] == '+') ? 1 : 0;
      if (intChars > digits + 1 && t[digits] == '0') leadingZero = true;
    } else {
      numbers = false;
    }
    if (!IsDateText(t)) dates = false;
    if (!IsIsoDateText(t)) isoDates = false;
    if (!IsLogicalMark(t)) marks = false;
    std::string lower;
    for (char c : t) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower != "true" && lower != "false" && lower != "yes" && lower != "no") words = false;
  }
  bool Typed() const { return values > empty; }
};

// How well a way of splitting fits the first lines: the most common number
// of values and the share of lines that have it.
struct Fit {
  std::size_t count = 0;
  double share = 0;
  std::size_t most = 0;  // the largest number of values
};

template <typename Count>
Fit Measure(const std::vector<std::string> &sample, Count count) {
  std::map<std::size_t, std::size_t> seen;
  Fit fit;
  std::size_t used = 0;
  for (const std::string &line : sample) {
    if (base::Trim(line, base::PADS).empty()) continue;
    const std::size_t n = count(line);
    ++seen[n];
    fit.most = std::max(fit.most, n);
    ++used;
  }
  if (used == 0) return fit;
  for (const auto &[n, lines] : seen) {
    const double share = static_cast<double>(lines) / static_cast<double>(used);
    if (share > fit.share) fit.share = share, fit.count = n;
  }
  return fit;
}

std::size_t Occurrences(const std::string &line, char c) {
  return static_cast<std::size_t>(std::count(line.begin(), line.end(), c)) + 1;
}

}  // namespace

struct Sniffer::State {
  std::vector<std::string> firstLines;  // until the mode is chosen
  std::size_t firstBytes = 0;
  bool modeChosen = false;
  bool lineOne = false;     // firstLines begins with line 1
  bool wholeLines = false;  // no separator this format knows: a line is one value
  unsigned char enclosure = '"';
  std::size_t fields = 0;
  std::vector<ColumnStats> columns;  // from line 2 on
  std::vector<LineValue> header;     // line 1, held apart
  std::string headerBytes;
  bool haveHeaderLine = false;
  bool bom = false;
  std::map<std::size_t, std::uint64_t> counts;  // values per line
  std::uint64_t lines = 0, bytes = 0, markerBytes = 0;
  bool utf8 = true, c1 = false;  // valid UTF-8; bytes 0x80 to 0x9F seen
  std::uint64_t firstNotUtf8 = 0;
  std::vector<std::string> notes;

  void ChooseMode() {
    modeChosen = true;
    const Fit comma =
        Measure(firstLines, [](const std::string &l) { return SplitLine(l, '"').size(); });
    const Fit quote =
        Measure(firstLines, [](const std::string &l) { return SplitLine(l, '\'').size(); });
    const Fit blank =
        Measure(firstLines, [](const std::string &l) { return SplitLine(l, 0).size(); });
    struct Other {
      char c;
      const char *name;
    };
    for (const Other o : {Other{'\t', "tab"}, Other{';', "semicolon"}, Other{'|', "pipe"}}) {
      const Fit f = Measure(firstLines, [&](const std::string &l) { return Occurrences(l, o.c); });
      if (f.count >= 2 && f.share >= 0.9 &&
          (comma.count < 2 || comma.share < 0.9 || f.count > comma.count)) {
        notes.push_back(std::string("the file looks ") + o.name +
                        "-separated; this format separates by commas or blanks: the layout " +
                        "is one character field as wide as the longest line (a comma in a " +
                        "line still ends it)");
        enclosure = '"';
        fields = 1;
        wholeLines = true;
        return;
      }
    }
    if (comma.count >= 2 && comma.share >= 0.9) {
      // The enclosure the values use: the double quote unless they are
      // enclosed in single quotes instead.
      std::size_t dq = 0, sq = 0;
      for (const std::string &l : firstLines) {
        for (const LineValue &v : SplitLine(l, '"')) dq += v.enclosed;
        for (const LineValue &v : SplitLine(l, '\'')) sq += v.enclosed;
      }
      enclosure = sq > dq && quote.count == comma.count ? '\'' : '"';
      fields = comma.count;
    } else if (blank.count >= 2 && blank.share >= 0.5) {
      enclosure = 0;
      fields = blank.most;
    } else {
      enclosure = '"';
      fields = std::max<std::size_t>(comma.count, 1);
    }
    fields = std::min(fields, MAX_COLUMNS);
  }

  void Feed(std::string_view bytesOfLine, bool first) {
    if (first && bytesOfLine.starts_with("\xEF\xBB\xBF")) {
      bom = true;
      bytesOfLine.remove_prefix(3);
    }
    std::vector<LineValue> values;
    if (wholeLines) {
      values.emplace_back();
      values.back().text.assign(bytesOfLine);
      values.back().read = bytesOfLine;
    } else {
      values = SplitLine(bytesOfLine, enclosure);
    }
    if (enclosure == 0 && values.empty()) return;  // a blank line in blank mode says nothing
    ++counts[values.size()];
    if (first) {
      headerBytes.assign(bytesOfLine);
      header = wholeLines ? values : SplitLine(headerBytes, enclosure);
      haveHeaderLine = true;
      return;
    }
    if (columns.size() < fields) columns.resize(fields);
    for (std::size_t i = 0; i < values.size() && i < fields; ++i) columns[i].Add(values[i]);
  }

  // Chooses the mode from the lines held so far, then feeds them.
  void ChooseModeAndFeedHeld() {
    ChooseMode();
    std::vector<std::string> held;
    held.swap(firstLines);
    for (std::size_t i = 0; i < held.size(); ++i) Feed(held[i], lineOne && i == 0);
  }

  // The phases of Finish, in their order.
  void SettleDialect();
  bool SettleHeader();
  std::vector<std::string> ColumnNames(bool isHeader) const;
  void AddFileNotes(bool isHeader, SniffResult &r) const;

  void Encoding(std::string_view b) {
    for (std::size_t i = 0; i < b.size();) {
      const auto c = static_cast<unsigned char>(b[i]);
      if (c < 0x80) {
        ++i;
        continue;
      }
      if (c < 0xA0) c1 = true;
      const std::size_t n = base::Utf8SequenceAt(b.substr(i));
      if (n == 0) {
        if (utf8) firstNotUtf8 = lines;
        utf8 = false;
        ++i;
      } else {
        i += n;
      }
    }
  }
};

Sniffer::Sniffer() : s_(std::make_unique<State>()) {}
Sniffer::~Sniffer() = default;

void Sniffer::Line(std::string_view bytes, bool first) {
  State &s = *s_;
  ++s.lines;
  s.bytes += bytes.size() + 1;
  s.Encoding(bytes);
  if (!s.modeChosen) {
    if (first) s.lineOne = true;
    s.firstLines.emplace_back(bytes);
    s.firstBytes += bytes.size();
    if (s.firstLines.size() < MODE_LINES && s.firstBytes < MODE_BYTES) return;
    s.ChooseModeAndFeedHeld();
    return;
  }
  s.Feed(bytes, first);
}

void Sniffer::Marker(std::uint64_t bytesAfter) {
  s_->markerBytes = bytesAfter;
}

// The dialect: the separator and the enclosure, chosen now if the file had
// fewer lines than they are chosen from, and the number of fields.
void Sniffer::State::SettleDialect() {
  if (!modeChosen) ChooseModeAndFeedHeld();
  if (fields == 0) fields = 1;
  if (lines == 0) notes.push_back("the file holds no line: the layout is one character field");
  columns.resize(fields);
}

// The header: is line 1 one?  Each typed column votes: a header cell that
// is no value of the column's type says yes, one that is says no.  Without
// a vote, line 1 is a header when its cells look like names.  A line 1 that
// is no header is counted as values of its columns.
bool Sniffer::State::SettleHeader() {
  bool isHeader = false;
  bool dataLines = false;
  for (const ColumnStats &c : columns) dataLines = dataLines || c.values > 0;
  if (haveHeaderLine && dataLines) {
    int votes = 0;
    bool names = header.size() == fields;
    std::unordered_set<std::string> seen;
    for (std::size_t i = 0; i < header.size() && i < fields; ++i) {
      const ColumnStats &c = columns[i];
      const std::string_view cell = base::Trim(header[i].text, base::PADS);
      if (cell.empty() || IsNumberText(cell) || (cell[0] >= '0' && cell[0] <= '9') ||
          !seen.insert(FoldedName(cell)).second)
        names = false;
      if (!c.Typed()) continue;
      bool fits = true;
      if (c.marks) {
        fits = IsLogicalMark(cell);
      } else if (c.dates) {
        fits = IsDateText(cell);
      } else if (c.numbers) {
        fits = IsNumberText(cell);
      } else if (c.isoDates) {
        fits = IsIsoDateText(cell);
      } else {
        continue;
      }
      if (!cell.empty()) votes += fits ? -1 : 1;
    }
    isHeader = votes > 0 || (votes == 0 && names);
  }
  if (haveHeaderLine && !isHeader) {
    for (std::size_t i = 0; i < header.size() && i < fields; ++i) columns[i].Add(header[i]);
  }
  return isHeader;
}

// The names: the header's cells as names, else FIELDn; each kept apart from
// the names before it.
std::vector<std::string> Sniffer::State::ColumnNames(bool isHeader) const {
  std::vector<std::string> names;
  std::unordered_set<std::string> used;
  for (std::size_t i = 0; i < fields; ++i) {
    const std::string fallback = "FIELD" + std::to_string(i + 1);
    std::string name =
        isHeader && i < header.size() ? NameFromHeader(header[i].text, fallback) : fallback;
    const std::string base = name;
    for (int n = 2; !used.insert(UpperName(name)).second; ++n)
      name = base + "_" + std::to_string(n);
    names.push_back(name);
  }
  return names;
}

namespace {

// The widths a column's values need: as characters (at least 1), and as
// numbers, with room for the most decimals seen and a digit before them.
struct ColumnWidths {
  std::uint32_t character;
  std::uint32_t number;
};

ColumnWidths WidthsOf(const ColumnStats &c) {
  return ColumnWidths{static_cast<std::uint32_t>(std::max<std::size_t>(c.longest, 1)),
                      static_cast<std::uint32_t>(std::max<std::size_t>(
                          {c.longest, c.integerPart + (c.decimals ? c.decimals + 1 : 0),
                           c.decimals ? c.decimals + 2 : 1}))};
}

// The type of a column with its width and decimals: the narrowest type
// every value fits, else C.  Values that fit a type this format cannot keep
// them in as they are (numbers with leading zeros or too long, ISO dates,
// logical words) stay C, with a note.
FieldSpec TypedField(const ColumnStats &c, const ColumnWidths &widths, const std::string &name,
                     const std::string &where, std::vector<std::string> &notes) {
  FieldSpec f{name, 'C', widths.character, 0};
  if (!c.Typed()) {
    // Empty throughout: a character field of one byte.
  } else if (c.marks) {
    f.kind = 'L', f.width = 1;
  } else if (c.dates) {
    f.kind = 'D', f.width = 8;
  } else if (c.numbers && c.leadingZero) {
    notes.push_back(where + " holds numbers with leading zeros; read as C " +
                    std::to_string(f.width) + " so that they are kept");
  } else if (c.numbers && widths.number > MAX_NUMBER_WIDTH) {
    notes.push_back(where + " holds numbers of up to " + std::to_string(widths.number) +
                    " characters, more than a numeric field holds (" +
                    std::to_string(MAX_NUMBER_WIDTH) + "); read as C " + std::to_string(f.width));
  } else if (c.numbers) {
    f.kind = 'N', f.width = widths.number, f.decimals = c.decimals;
  } else if (c.isoDates) {
    notes.push_back(where + " holds ISO dates (YYYY-MM-DD); read as C " + std::to_string(f.width));
  } else if (c.words) {
    notes.push_back(where + " holds the words true/false or yes/no; a logical field " +
                    "holds one mark (T, F, Y, N): read as C " + std::to_string(f.width));
  }
  return f;
}

// A character field no wider than a character field can be.
void CutToCharacterWidth(FieldSpec &f, const std::string &where, std::vector<std::string> &notes) {
  if (f.kind != 'C' || f.width <= MAX_CHAR_WIDTH) return;
  notes.push_back(where + " holds values of up to " + std::to_string(f.width) +
                  " bytes, more than a character field holds; read as C " +
                  std::to_string(MAX_CHAR_WIDTH) + ", the rest is cut");
  f.width = MAX_CHAR_WIDTH;
}

// What the column's values hold that the driver's reader takes otherwise
// than their writer meant.
void AddValueNotes(const ColumnStats &c, const std::string &where,
                   std::vector<std::string> &notes) {
  if (c.doubled)
    notes.push_back(where + " holds doubled enclosures (an escape this format does not know " +
                    "in " + std::to_string(c.doubled) + (c.doubled == 1 ? " value" : " values") +
                    "): they are cut there");
  if (c.unclosed)
    notes.push_back(where + " holds values that go on past their line (" +
                    std::to_string(c.unclosed) + "): a value cannot span lines");
  if (c.dropped)
    notes.push_back(where + " has bytes after a closing enclosure (" + std::to_string(c.dropped) +
                    (c.dropped == 1 ? " value" : " values") + "): they are dropped");
}

}  // namespace

// The refinements of the whole file: lines with another number of values,
// a byte order mark, data after an end marker, and a character set other
// than UTF-8, which the layout then names.
void Sniffer::State::AddFileNotes(bool isHeader, SniffResult &r) const {
  std::uint64_t other = 0;
  for (const auto &[n, count] : counts) {
    if (enclosure != 0 ? n != fields : n > fields) other += count;
  }
  if (other > 0 && fields > 1)
    r.notes.push_back(std::to_string(other) + (other == 1 ? " line has " : " lines have ") +
                      (enclosure != 0 ? "another number of values than " : "more values than ") +
                      std::to_string(fields) + "; vrg check names them");
  if (bom && !isHeader)
    r.notes.push_back("the file begins with a byte order mark, which the first field of record " +
                      std::string("1 holds as data"));
  if (markerBytes > 0)
    r.notes.push_back("an end marker (0x1A) is followed by " + std::to_string(markerBytes) +
                      " more bytes, which are never read");
  if (!utf8) {
    r.layout.charset = c1 ? Charset::CP1252 : Charset::LATIN1;
    r.notes.push_back("the file is not UTF-8 (line " + std::to_string(firstNotUtf8) +
                      "); its bytes are taken as " + CharsetName(*r.layout.charset) +
                      ", a guess: a file from DOS may be cp437 or cp850");
  }
}

SniffResult Sniffer::Finish() {
  State &s = *s_;
  s.SettleDialect();
  const bool header = s.SettleHeader();

  SniffResult r;
  r.notes = s.notes;
  r.lines = s.lines;
  r.bytes = s.bytes;
  r.layout.enclosure = s.enclosure;
  r.layout.header = header;
  const std::vector<std::string> names = s.ColumnNames(header);
  for (std::size_t i = 0; i < s.fields; ++i) {
    const ColumnStats &c = s.columns[i];
    const std::string where = Column(i, names[i]);
    FieldSpec f = TypedField(c, WidthsOf(c), names[i], where, r.notes);
    CutToCharacterWidth(f, where, r.notes);
    AddValueNotes(c, where, r.notes);
    r.layout.fields.push_back(std::move(f));
  }
  s.AddFileNotes(header, r);
  return r;
}

namespace {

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

}  // namespace

SniffResult SniffFile(const std::string &path) {
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) throw TableError(path + ": cannot open it: " + std::strerror(errno));
  struct Closer {
    std::FILE *f;
    ~Closer() { std::fclose(f); }
  } closer{f};
  const std::uint64_t size = SizeOf(f);
  const bool sampled = size > SNIFF_WHOLE;

  Sniffer sniffer;
  Progress progress("sniffed");
  std::uint64_t lines = 0, taken = 0;
  bool ended = false;  // an end marker ends the data
  {
    RawLineReader reader(f);
    RawLine line;
    while ((!sampled || reader.Bytes() < SNIFF_HEAD) && reader.Next(line)) {
      if (line.end == LineEnd::MARKER && line.afterMarker > 0) sniffer.Marker(line.afterMarker);
      if (line.end == LineEnd::MARKER) ended = true;
      if (!(line.end == LineEnd::MARKER && line.length == 0))
        sniffer.Line(line.bytes, line.number == 1);
      progress.Update(++lines, reader.Bytes());
    }
    taken = reader.Bytes();
  }
  if (sampled && !ended) {
    for (int k = 1; k <= SNIFF_PIECES; ++k) {
      const std::uint64_t at = SNIFF_HEAD + (size - SNIFF_HEAD) / (SNIFF_PIECES + 1) * k;
      if (!SeekTo(f, at)) break;
      RawLineReader reader(f);
      RawLine line;
      if (!reader.Next(line)) break;  // the rest of a line cut by the seek
      while (reader.Bytes() < SNIFF_PIECE && reader.Next(line)) {
        if (line.end == LineEnd::MARKER) {
          ended = true;
          break;
        }
        sniffer.Line(line.bytes, false);
        progress.Update(++lines, taken + reader.Bytes());
      }
      taken += reader.Bytes();
      if (ended) break;
    }
  }
  progress.Finish(lines, taken);
  SniffResult r = sniffer.Finish();
  r.fileSize = size;
  r.sampled = sampled;
  if (sampled)
    r.notes.insert(r.notes.begin(),
                   "the file is " + Megabytes(size) + "; the layout comes from a sample of " +
                       Megabytes(taken) + " (its start and " + std::to_string(SNIFF_PIECES) +
                       " pieces spread over the rest): a longer value elsewhere would be cut, " +
                       "so check the table with vrg check");
  return r;
}

}  // namespace vrgcli
