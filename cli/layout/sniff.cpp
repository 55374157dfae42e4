// sniff.cpp - inferring a layout: the separator and the enclosure from the
// first lines, title lines above the header, then the counts of every
// column over all lines looked at.
//
// Finish turns the counts into a layout in phases, in this order: the
// dialect (separator, enclosure, number of fields), the header line, the
// names, per column its widths, its type and the notes on its values, and
// last the notes on the whole file.  Where the file does not settle a
// decision beyond doubt, the phase that makes it says so in a note.

#include "cli/layout/sniff.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <type_traits>
#include <unordered_set>

#include "base/trim.h"
#include "base/utf8.h"
#include "base/words.h"
#include "cli/input/input_values.h"
#include "cli/lines/line_findings.h"
#include "cli/table/leading_lines.h"
#include "cli/text/encoding.h"

namespace vrgcli {
namespace {

constexpr std::size_t MODE_LINES = 1000;      // lines the mode is chosen from
constexpr std::size_t MODE_BYTES = 4u << 20;  // ... and at most these bytes of them
constexpr std::size_t MAX_COLUMNS = 4096;
constexpr std::size_t MAX_TITLE_LINES = 20;  // lines above the header that may be skipped

std::string Column(std::size_t i, const std::string &name) {
  return "column " + std::to_string(i + 1) + " (" + name + ")";
}

std::string Count(std::uint64_t n, const char *one, const char *many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A number with an exponent: [+-]digits[.digits](e|E)[+-]digits.
bool IsExponentText(std::string_view t) {
  const std::size_t e = t.find_first_of("eE");
  if (e == std::string_view::npos || e == 0 || !IsNumberText(t.substr(0, e))) return false;
  std::string_view x = t.substr(e + 1);
  if (!x.empty() && (x[0] == '+' || x[0] == '-')) x.remove_prefix(1);
  return !x.empty() && x.find_first_not_of("0123456789") == std::string_view::npos;
}

// The blanks before a bare value that the reader drops (its field start
// skips blanks and NULs): the pads the split found before `read`, which
// run from the comma before it.
std::size_t LeadingBlanks(const LineValue &v) {
  return v.enclosed || v.read.empty() ? 0 : v.lead.size();
}

// The value as its writer meant it (LineValue::text as SplitLine makes
// it), without a copy where the line holds it in one piece: the bytes
// read, unless bytes after the closing enclosure or an undone escape join
// them, which are then made in `scratch`.
std::string_view TextOf(const LineValue &v, std::string &scratch) {
  if (v.doubled) return v.text;
  if (v.dropped.empty()) return v.read;
  scratch.assign(v.read).append(v.dropped);
  return scratch;
}

// Whether `t` is one of the words true, false, yes, no in any case of its
// ASCII letters.
bool IsLogicalWord(std::string_view t) {
  if (t.size() < 2 || t.size() > 5) return false;
  char lower[5];
  for (std::size_t i = 0; i < t.size(); ++i)
    lower[i] = static_cast<char>(t[i] >= 'A' && t[i] <= 'Z' ? t[i] - 'A' + 'a' : t[i]);
  const std::string_view l(lower, t.size());
  return l == "true" || l == "false" || l == "yes" || l == "no";
}

// The figures of a number of IsNumberText form ([+-]digits[.digits]) in
// one pass: the length of its sign and integer digits, its decimals, its
// significant digits (its digits but the leading and trailing zeros, as
// many as a number must keep) and whether a zero leads two
// integer digits or more.  Answers false, the figures unset, when `t` is
// no number text.
struct NumberFigures {
  std::size_t intChars = 0;
  std::uint32_t decimals = 0;
  std::size_t significant = 0;
  bool leadingZero = false;
};
bool NumberFiguresOf(std::string_view t, NumberFigures &f) {
  const std::size_t n = t.size();
  std::size_t i = 0;
  if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
  const std::size_t digitsFrom = i;
  // Significant digits: from the first non-zero one to the last, the point
  // aside; counted as the digits up to the last non-zero one, less those
  // before the first.
  std::size_t seen = 0, firstNonZero = 0, lastNonZero = 0;
  bool nonZero = false;
  for (; i < n && t[i] >= '0' && t[i] <= '9'; ++i) {
    ++seen;
    if (t[i] != '0') {
      if (!nonZero) firstNonZero = seen, nonZero = true;
      lastNonZero = seen;
    }
  }
  const std::size_t intChars = i;
  const std::size_t intDigits = seen;
  bool point = false;
  if (i < n && t[i] == '.') {
    point = true;
    for (++i; i < n && t[i] >= '0' && t[i] <= '9'; ++i) {
      ++seen;
      if (t[i] != '0') {
        if (!nonZero) firstNonZero = seen, nonZero = true;
        lastNonZero = seen;
      }
    }
  }
  if (seen == 0 || i != n) return false;
  f.intChars = intChars;
  f.decimals = point ? static_cast<std::uint32_t>(n - intChars - 1) : 0;
  f.significant = nonZero ? lastNonZero - firstNonZero + 1 : 0;
  f.leadingZero = intDigits > 1 && t[digitsFrom] == '0';
  return true;
}

// What is known of one column.
struct ColumnStats {
  std::uint64_t values = 0, empty = 0;
  std::size_t longest = 0;  // bytes as write stores the value: trailing blanks aside
  bool numbers = true, dates = true, isoDates = true, marks = true, words = true;
  std::uint32_t decimals = 0;   // most seen
  std::size_t integerPart = 0;  // longest sign and integer digits
  std::size_t numberChars = 0;  // longest number, blanks aside
  std::size_t significant = 0;  // most significant digits of a number
  bool leadingZero = false;     // "007"
  std::uint64_t exponents = 0;  // numbers written with an exponent
  std::uint64_t doubled = 0, dropped = 0, unclosed = 0, leadingBlanks = 0;
  std::uint64_t enclosureBytes = 0, lineBreaks = 0;  // CSV cells write refuses

  // `v` says how the value stands in its line, `value` is its text
  // (LineValue::text); `leading`: blanks before the value that the reader
  // drops and write keeps.  A type's test is made only while every value
  // before fitted it, and the figures of numbers only while the column
  // may be numeric: once a type is out, nothing the layout says depends
  // on them.
  void Add(const LineValue &v, std::string_view value, std::size_t leading) {
    ++values;
    if (v.doubled) ++doubled;
    if (!v.dropped.empty()) ++dropped;
    if (v.unclosed) ++unclosed;
    const std::string_view text = base::TrimRight(value);
    const std::string_view t = base::Trim(text, base::PADS);
    if (t.empty()) {
      ++empty;
      return;
    }
    if (leading > 0) ++leadingBlanks;
    longest = std::max(longest, leading + text.size());
    if (numbers) {
      NumberFigures f;
      if (NumberFiguresOf(t, f)) {
        integerPart = std::max(integerPart, f.intChars);
        numberChars = std::max(numberChars, t.size());
        decimals = std::max(decimals, f.decimals);
        leadingZero = leadingZero || f.leadingZero;
        significant = std::max(significant, f.significant);
      } else if (IsExponentText(t)) {
        ++exponents;
      } else {
        numbers = false;
      }
    }
    if (dates && !(t.size() == 8 && IsDateText(t))) dates = false;
    if (isoDates && !(t.size() == 10 && IsIsoDateText(t))) isoDates = false;
    if (marks && !(t.size() == 1 && IsLogicalMark(t))) marks = false;
    if (words && !IsLogicalWord(t)) words = false;
  }
  bool Typed() const { return values > empty; }

  // Adds the stats of the values after this column's: a type holds if it
  // held for both, and a figure is the larger (those of a type out are
  // not looked at).
  void Merge(const ColumnStats &o) {
    values += o.values, empty += o.empty;
    longest = std::max(longest, o.longest);
    numbers = numbers && o.numbers, dates = dates && o.dates, isoDates = isoDates && o.isoDates;
    marks = marks && o.marks, words = words && o.words;
    decimals = std::max(decimals, o.decimals);
    integerPart = std::max(integerPart, o.integerPart);
    numberChars = std::max(numberChars, o.numberChars);
    significant = std::max(significant, o.significant);
    leadingZero = leadingZero || o.leadingZero;
    exponents += o.exponents, doubled += o.doubled, dropped += o.dropped;
    unclosed += o.unclosed, leadingBlanks += o.leadingBlanks;
    enclosureBytes += o.enclosureBytes, lineBreaks += o.lineBreaks;
  }
};
static_assert(std::is_trivially_copyable_v<ColumnStats>);

// How well a way of splitting fits the first lines: the most common number
// of values and the share of lines that have it.
struct Fit {
  std::size_t count = 0;
  double share = 0;
  std::size_t most = 0;           // the largest number of values
  double mostShare = 0;           // the share of lines that have that many
  std::size_t spanning = 0;       // records that go on past their line
  std::size_t firstSpanning = 0;  // the index in the sample of the first one's line
  bool Holds() const { return count >= 2 && share >= 0.9; }
  bool Everywhere() const { return count >= 2 && share >= 1.0; }
};

// Lines that say nothing of the dialect: blank ones and comment lines.
bool SaysNothing(std::string_view line) {
  const std::string_view t = base::Trim(line, base::BLANKS_AND_TABS);
  return t.empty() || t[0] == '#';
}

Fit FitOf(const std::map<std::size_t, std::size_t> &seen) {
  Fit fit;
  std::size_t used = 0;
  for (const auto &[n, lines] : seen) used += lines, fit.most = std::max(fit.most, n);
  if (used == 0) return fit;
  for (const auto &[n, lines] : seen) {
    const double share = static_cast<double>(lines) / static_cast<double>(used);
    if (share > fit.share) fit.share = share, fit.count = n;
    if (n == fit.most) fit.mostShare = share;
  }
  return fit;
}

// The fit of the sample's lines from `from` on.
template <typename Count>
Fit Measure(const std::vector<std::string> &sample, Count count, std::size_t from = 0) {
  std::map<std::size_t, std::size_t> seen;
  for (std::size_t i = from; i < sample.size(); ++i) {
    if (!SaysNothing(sample[i])) ++seen[count(sample[i])];
  }
  return FitOf(seen);
}

// Lines read as CSV input reads them: a value that opens with one of
// `quotes` runs to the same quote closing it (a doubled one is data), over
// line ends too.
struct QuotedRecords {
  char sep;
  std::string_view quotes;
  char open = 0;           // the quote of a value left open by the line before
  std::size_t values = 1;  // of the record so far

  // Reads one more line of the record; answers whether the record ends
  // with it.
  bool Line(std::string_view line) {
    bool fieldStart = !open;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (open) {
        if (c == open) {
          if (i + 1 < line.size() && line[i + 1] == open) {
            ++i;
          } else {
            open = 0;
          }
        }
      } else if (c == sep) {
        ++values;
        fieldStart = true;
        continue;
      } else if (fieldStart && quotes.find(c) != std::string_view::npos) {
        open = c;
      }
      fieldStart = false;
    }
    return !open;
  }
};

// How a file separated by `sep` splits, read by QuotedRecords: a record
// that goes on past its line counts once, and is counted in `spanning`.
Fit MeasureSeparated(const std::vector<std::string> &sample, char sep,
                     std::string_view quotes = "\"'") {
  std::map<std::size_t, std::size_t> seen;
  QuotedRecords records{sep, quotes};
  std::size_t spanning = 0, firstSpanning = 0, recordStart = 0;
  for (std::size_t at = 0; at < sample.size(); ++at) {
    const std::string &line = sample[at];
    if (!records.open && SaysNothing(line)) continue;
    if (!records.open) recordStart = at;
    if (records.Line(line)) {
      ++seen[records.values];
      records.values = 1;
      if (at > recordStart && spanning++ == 0) firstSpanning = recordStart;
    }
  }
  Fit fit = FitOf(seen);
  fit.spanning = spanning;
  fit.firstSpanning = firstSpanning;
  return fit;
}

// The lines of the sample the comma-separated record at `from` takes when
// its values quoted with `quote` run over line ends, and its values: one
// line when it ends there or does not end within the sample.
std::size_t RecordSpan(const std::vector<std::string> &sample, std::size_t from, char quote,
                       std::size_t &values) {
  QuotedRecords record{',', std::string_view(&quote, 1)};
  for (std::size_t at = from; at < sample.size() && at <= from + MAX_TITLE_LINES; ++at) {
    if (record.Line(sample[at])) {
      values = record.values;
      return at - from + 1;
    }
  }
  values = 0;
  return 1;
}

// Whether a value split at blanks begins or ends with an enclosure byte:
// then blanks are inside values, and blank mode would cut them.
bool EnclosureAtAnEdge(const std::vector<std::string> &sample) {
  for (const std::string &line : sample) {
    for (const LineValue &v : SplitLine(line, 0)) {
      const std::string_view r = v.read;
      if (r.empty()) continue;
      for (const char q : {'"', '\''})
        if (r.front() == q || r.back() == q) return true;
    }
  }
  return false;
}

// Whether header cells look like names: none empty, none a number or
// starting with a digit, each making a name (not "---"), no two alike once
// folded.
bool LookLikeNames(const std::vector<LineValue> &cells) {
  std::unordered_set<std::string> seen;
  for (const LineValue &v : cells) {
    const std::string_view cell = base::Trim(v.text, base::PADS);
    if (cell.empty() || IsNumberText(cell) || (cell[0] >= '0' && cell[0] <= '9') ||
        NameFromHeader(cell, "").empty() || !seen.insert(FoldedName(cell)).second)
      return false;
  }
  return !cells.empty();
}

struct OtherSeparator {
  char c;
  const char *name;
  const char *option;  // as the proposed commands give it
};
constexpr OtherSeparator OTHER_SEPARATORS[] = {{'\t', "tab", "-t"},
                                               {';', "semicolon", "-d ';'"},
                                               {'|', "pipe", "-d '|'"},
                                               {':', "colon", "-d ':'"}};

// Whether the sample's colons may separate values: not when every one is
// part of a time of day (a digit on both sides) or of an address ("://").
bool ColonsMaySeparate(const std::vector<std::string> &sample) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (const std::string &line : sample) {
    for (std::size_t i = line.find(':'); i != std::string::npos; i = line.find(':', i + 1)) {
      const bool time = i > 0 && i + 1 < line.size() && digit(line[i - 1]) && digit(line[i + 1]);
      const bool address = line.compare(i, 3, "://") == 0;
      if (!time && !address) return true;
    }
  }
  return false;
}

}  // namespace

struct Sniffer::State {
  SniffOptions options;
  std::vector<std::string> firstLines;              // until the mode is chosen
  std::vector<std::vector<std::string>> firstRows;  // CSV input, until the fields are
  std::size_t firstBytes = 0;
  bool modeChosen = false;
  bool lineOne = false;     // firstLines begins with line 1
  bool wholeLines = false;  // no separator this format knows: a line is one value
  bool rows = false;        // CSV input with another separator, fed by Row
  unsigned char enclosure = '"';
  std::size_t fields = 0;            // laid out
  std::size_t fileFields = 0;        // the file's own number of values, before the cut
  std::size_t skip = 0;              // title lines above the header or the first record
  std::vector<ColumnStats> columns;  // from the line after the header candidate on
  std::vector<LineValue> header;     // the header candidate, held apart
  std::vector<std::size_t> headerLeading;
  std::string headerBytes;
  bool haveHeaderLine = false;
  std::size_t headerSpan = 1;  // lines the header candidate takes (a quoted value over line ends)
  std::string headerRefused;   // why a --header line could not pass the header
  bool bom = false;
  std::map<std::size_t, std::uint64_t> counts;  // values per line, the header's aside
  std::uint64_t *lastCount = nullptr;           // counts' entry of the last line fed
  std::size_t lastCountOf = 0;                  // ... and its number of values
  std::vector<LineValue> split;                 // the values of the line fed, storage reused
  std::string scratch;                          // a value's text made of two pieces
  std::uint64_t lines = 0, bytes = 0, markerBytes = 0;
  bool utf8 = true, c1 = false;  // valid UTF-8; bytes 0x80 to 0x9F seen
  std::uint64_t firstNotUtf8 = 0;
  std::vector<std::string> readNotes;  // of the reading, said first
  std::vector<std::string> notes;

  void ChooseMode();
  Fit CommaFit();
  bool BlankModeHolds(const Fit &comma);
  std::size_t TitleLines() const;
  void Feed(std::string_view bytesOfLine, bool first);
  void CountValues(std::size_t n);
  void FeedRow(const std::vector<std::string> &cells, bool first);

  // Chooses the mode from the lines (or rows) held so far, then feeds them.
  void ChooseModeAndFeedHeld() {
    if (rows) {
      modeChosen = true;
      std::map<std::size_t, std::size_t> seen;
      for (const auto &row : firstRows) ++seen[row.size()];
      fileFields = std::max<std::size_t>(FitOf(seen).count, 1);
      fields = std::min(fileFields, MAX_COLUMNS);
      std::vector<std::vector<std::string>> held;
      held.swap(firstRows);
      for (std::size_t i = 0; i < held.size(); ++i) FeedRow(held[i], lineOne && i == 0);
      return;
    }
    ChooseMode();
    skip = TitleLines();
    if (skip == 1)
      notes.push_back("line 1 holds " +
                      Count(SplitLine(firstLines[0], enclosure).size(), "value", "values") +
                      ", not the layout's " + std::to_string(fileFields) +
                      " (a title above the table); the layout skips it (--skip 1): if it is " +
                      "data, edit the layout's --skip line away");
    if (skip > 1)
      notes.push_back("the first " + std::to_string(skip) + " lines do not hold the layout's " +
                      std::to_string(fileFields) +
                      " values (a title above the table); the layout skips them (--skip " +
                      std::to_string(skip) + "): if they are data, edit the layout's --skip line");
    if (lineOne && !wholeLines && enclosure != 0 && skip < firstLines.size()) {
      std::size_t values = 0;
      headerSpan = RecordSpan(firstLines, skip, static_cast<char>(enclosure), values);
      if (values != fileFields) headerSpan = 1;
    }
    std::vector<std::string> held;
    held.swap(firstLines);
    std::size_t from = skip;
    if (headerSpan > 1) {
      std::string joined = held[skip];
      for (std::size_t i = skip + 1; i < skip + headerSpan; ++i) joined += "\n" + held[i];
      Feed(joined, true);
      from += headerSpan;
    }
    for (std::size_t i = from; i < held.size(); ++i) Feed(held[i], lineOne && i == skip);
  }

  // The phases of Finish, in their order.
  void SettleDialect();
  bool SettleHeader();
  std::string HeaderRefusal() const;
  std::vector<std::string> ColumnNames(bool isHeader) const;
  void AddFileNotes(bool isHeader, SniffResult &r) const;

  // Whether the line's bytes are UTF-8, and any of them 0x80 to 0x9F;
  // ASCII passes eight bytes a step.
  void Encoding(std::string_view b) {
    for (std::size_t i = 0; i < b.size();) {
      if (b.size() - i >= 8 && !(base::LoadWord(b.data() + i) & base::HIGH_BITS)) {
        i += 8;
        continue;
      }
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

// The separator and the enclosure, from the lines held: another separator
// when it splits nine lines in ten alike and commas do not split them into
// as many values, else commas when they do so (CommaFit), else blank mode
// when BlankModeHolds, else one comma-separated value or more.
void Sniffer::State::ChooseMode() {
  modeChosen = true;
  const Fit comma = CommaFit();
  const Fit quote =
      Measure(firstLines, [](const std::string &l) { return SplitLine(l, '\'').size(); });
  for (const OtherSeparator &o : OTHER_SEPARATORS) {
    if (o.c == ':' && !ColonsMaySeparate(firstLines)) continue;
    const Fit f = MeasureSeparated(firstLines, o.c);
    if (f.Holds() && (!comma.Holds() || f.count > comma.count)) {
      notes.push_back(std::string("the file looks ") + o.name +
                      "-separated; a table separates by commas or blanks, so the layout is " +
                      "one character field as wide as the longest line (a comma in a line " +
                      "still ends it); to make a table of it: vrg sniff " + o.option + " " +
                      options.shown + " > L, then vrg write T --fields @L " + o.option + " < " +
                      options.shown);
      enclosure = '"';
      fields = fileFields = 1;
      wholeLines = true;
      return;
    }
  }
  if (comma.Holds()) {
    // The enclosure the values use: the double quote unless they are
    // enclosed in single quotes instead.
    std::size_t dq = 0, sq = 0;
    for (const std::string &l : firstLines) {
      for (const LineValue &v : SplitLine(l, '"')) dq += v.enclosed;
      for (const LineValue &v : SplitLine(l, '\'')) sq += v.enclosed;
    }
    enclosure = sq > dq && quote.count == comma.count ? '\'' : '"';
    fileFields = comma.count;
  } else if (BlankModeHolds(comma)) {
    enclosure = 0;
  } else {
    enclosure = '"';
    fileFields = std::max<std::size_t>(comma.count, 1);
  }
  fields = std::min(fileFields, MAX_COLUMNS);
}

// How commas split the lines held, each line by itself as the table's
// reader cuts them.  When that fits no number of values, two readings more
// are tried, so that neither a file whose quoted values hold line breaks
// nor one with a few title lines above its records passes for one value a
// line:
//   - records: a value that opens with the double quote runs over line
//     ends to its closing one; when the records so read fit, they are the
//     file's, and the values that go on past their line are said (the
//     table cannot hold them: each of their lines is read as a record);
//   - title lines: the lines from one of the first MAX_TITLE_LINES on fit,
//     and every line above holds one value, as a title does, not a row
//     (those are what TitleLines then skips, and says).
Fit Sniffer::State::CommaFit() {
  auto count = [](const std::string &l) { return SplitLine(l, '"').size(); };
  const Fit each = Measure(firstLines, count);
  if (each.Holds()) return each;
  const Fit records = MeasureSeparated(firstLines, ',', "\"");
  if (records.Holds() && records.spanning > 0) {
    notes.push_back(
        Count(records.spanning, "record holds", "records hold") +
        " a line break inside a quoted value (the first at line " +
        std::to_string(records.firstSpanning + 1) +
        "): a table value cannot span lines, so vrg read takes each of their lines as a " +
        "record of its own, and vrg check names them; the layout is that of the records");
    return records;
  }
  const std::size_t most = std::min(MAX_TITLE_LINES, firstLines.size());
  for (std::size_t k = 1; k < firstLines.size() && k <= most; ++k) {
    if (count(firstLines[k - 1]) != 1) break;
    const Fit fit = Measure(firstLines, count, k);
    if (fit.Holds() && count(firstLines[k]) == fit.count) return fit;
  }
  return each;
}

// Blank mode only on strong evidence, and the lines after the first give
// it: the first line may be a header, and a header's names may hold blanks
// (one value "Dividend Yield" splits in two), so it is no evidence.  Those
// lines split at blanks into two values or more, at least half of them into
// as many as the most any does, and none into more than line 1 does; line
// 1 splits into that many too (a line with fewer leaves the last fields
// blank, as a blank-mode table writes empty last fields).  So a file of
// two lines is read in blank mode only when both split alike, and a file
// of one line never is.  No value may begin or end with an enclosure byte
// (a blank inside one would split it), and no comma, tab, semicolon, pipe
// or colon reading may fit as well.
bool Sniffer::State::BlankModeHolds(const Fit &comma) {
  std::size_t firstCount = 0;
  std::map<std::size_t, std::size_t> seen;  // values per line, the first line's aside
  for (const std::string &l : firstLines) {
    if (SaysNothing(l)) continue;
    const std::size_t n = SplitLine(l, 0).size();
    if (firstCount == 0) {
      firstCount = n;
    } else {
      ++seen[n];
    }
  }
  const Fit blank = FitOf(seen);
  if (blank.most < 2 || blank.mostShare < 0.5 || firstCount != blank.most) return false;
  if (comma.count >= 2 && comma.share >= blank.mostShare) return false;
  for (const char c : {'\t', ';', '|', ':'}) {
    const Fit f = MeasureSeparated(firstLines, c);
    if (f.count >= 2 && f.share >= blank.mostShare && (c != ':' || f.count >= blank.most))
      return false;
  }
  if (EnclosureAtAnEdge(firstLines)) return false;
  fileFields = blank.most;
  notes.push_back(
      "read in blank mode: every line splits at blanks into " + std::to_string(blank.most) +
      " values" +
      (blank.mostShare < 1 ? std::string(" or fewer (the last fields left blank)") : "") +
      ", and commas do not split them; for one value per line edit the layout's " +
      "--blank line away");
  return true;
}

// Title lines: the lines above the first one that holds the layout's number
// of values, when there are a few of them and nine lines in ten from there
// on hold that number; but a line 1 of names alone is a header (with
// another count, which SettleHeader says).
std::size_t Sniffer::State::TitleLines() const {
  if (!lineOne || wholeLines || enclosure == 0 || fileFields < 2) return 0;
  // A line 1 whose quoted values run on over the next lines to make a
  // record of the layout's count is the header candidate, not titles.
  std::size_t values = 0;
  if (RecordSpan(firstLines, 0, static_cast<char>(enclosure), values) > 1 && values == fileFields)
    return 0;
  auto count = [&](const std::string &l) { return SplitLine(l, enclosure).size(); };
  std::size_t k = 0;
  while (k < firstLines.size() && k <= MAX_TITLE_LINES && count(firstLines[k]) != fileFields) ++k;
  if (k == 0 || k > MAX_TITLE_LINES || k >= firstLines.size()) return 0;
  // One line of names above is a header with another count, not a title,
  // unless the line below it, of the layout's count, is one of names too:
  // then that is the header and the line above it a title ("Sales export,
  // Q3" above "id,name,city,...").
  if (k == 1) {
    const std::vector<LineValue> cells = SplitLine(firstLines[0], enclosure);
    if (cells.size() > 1 && LookLikeNames(cells) &&
        !LookLikeNames(SplitLine(firstLines[1], enclosure)))
      return 0;
  }
  std::size_t used = 0, fit = 0;
  for (std::size_t i = k; i < firstLines.size(); ++i) {
    if (SaysNothing(firstLines[i])) continue;
    ++used;
    fit += count(firstLines[i]) == fileFields;
  }
  return fit * 10 >= used * 9 ? k : 0;
}

// A line after the mode is chosen: the header candidate kept, any other
// line's values counted.  Line after line reuses the split's storage, and
// a value is looked at where the line holds it: nothing is allocated for
// a line once the longest has been seen.
void Sniffer::State::Feed(std::string_view bytesOfLine, bool first) {
  if (first) {
    headerBytes.assign(bytesOfLine);
    if (wholeLines) {
      header.assign(1, LineValue{});
      header.back().text = headerBytes;
      header.back().read = headerBytes;
    } else {
      header = SplitLine(headerBytes, enclosure);
      if (enclosure == 0 && header.empty()) return;  // a blank line in blank mode says nothing
    }
    for (const LineValue &v : header)
      headerLeading.push_back(wholeLines || enclosure == 0 ? 0 : LeadingBlanks(v));
    haveHeaderLine = true;
    return;
  }
  if (columns.size() < fields) columns.resize(fields);
  if (wholeLines) {
    CountValues(1);
    columns[0].Add(LineValue{}, bytesOfLine, 0);
    return;
  }
  SplitLineInto(bytesOfLine, enclosure, split);
  if (enclosure == 0 && split.empty()) return;  // a blank line in blank mode says nothing
  CountValues(split.size());
  const std::size_t n = std::min(split.size(), fields);
  for (std::size_t i = 0; i < n; ++i) {
    const LineValue &v = split[i];
    columns[i].Add(v, TextOf(v, scratch), enclosure == 0 ? 0 : LeadingBlanks(v));
  }
}

// One more line of `n` values in `counts`; a run of lines alike (the
// common case) finds its count where the line before left it.
void Sniffer::State::CountValues(std::size_t n) {
  if (!lastCount || lastCountOf != n) {
    lastCount = &counts[n];
    lastCountOf = n;
  }
  ++*lastCount;
}

// A row of CSV input: each cell as write stores it, blanks kept; what write
// refuses of a cell is counted.
void Sniffer::State::FeedRow(const std::vector<std::string> &cells, bool first) {
  if (first) {
    header.assign(cells.size(), LineValue{});
    for (std::size_t i = 0; i < cells.size(); ++i) header[i].text = cells[i];
    headerLeading.assign(header.size(), 0);
    haveHeaderLine = true;
    return;
  }
  CountValues(cells.size());
  if (columns.size() < fields) columns.resize(fields);
  for (std::size_t i = 0; i < cells.size() && i < fields; ++i) {
    ColumnStats &c = columns[i];
    c.Add(LineValue{}, cells[i], 0);
    const std::string &t = cells[i];
    if (t.find('"') != std::string::npos) ++c.enclosureBytes;
    if (t.find_first_of("\r\n\x1A") != std::string::npos) ++c.lineBreaks;
  }
}

Sniffer::Sniffer(const SniffOptions &options) : s_(std::make_unique<State>()) {
  s_->options = options;
  s_->rows = options.separator.has_value();
}
Sniffer::~Sniffer() = default;

void Sniffer::Line(std::string_view bytes, bool first) {
  State &s = *s_;
  ++s.lines;
  s.bytes += bytes.size() + 1;
  if (first && bytes.starts_with("\xEF\xBB\xBF")) {
    s.bom = true;
    bytes.remove_prefix(3);
  }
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

void Sniffer::Row(const std::vector<std::string> &cells, bool first) {
  State &s = *s_;
  ++s.lines;
  for (const std::string &c : cells) {
    s.bytes += c.size() + 1;
    s.Encoding(c);
  }
  if (!s.modeChosen) {
    if (first) s.lineOne = true;
    s.firstRows.push_back(cells);
    for (const std::string &c : cells) s.firstBytes += c.size();
    if (s.firstRows.size() < MODE_LINES && s.firstBytes < MODE_BYTES) return;
    s.ChooseModeAndFeedHeld();
    return;
  }
  s.FeedRow(cells, first);
}

bool Sniffer::Settled() const {
  return s_->modeChosen && !s_->rows;
}

// The counts a piece's lines add: lines, bytes, the encoding's findings
// (the first line not UTF-8 as the piece's own number), an end marker,
// lines per count of values and the columns.  What the mode and the header
// candidate settled stays as the copy found it.
void Sniffer::BeginPiece() {
  State &s = *s_;
  s.lines = s.bytes = s.markerBytes = s.firstNotUtf8 = 0;
  s.utf8 = true, s.c1 = false;
  s.counts.clear();
  s.lastCount = nullptr;
  s.columns.assign(s.fields, ColumnStats{});
}

namespace {

template <typename T>
void Put(std::string &out, const T &v) {
  out.append(reinterpret_cast<const char *>(&v), sizeof v);
}

template <typename T>
T Take(std::string_view &in) {
  T v;
  std::memcpy(&v, in.data(), sizeof v);
  in.remove_prefix(sizeof v);
  return v;
}

}  // namespace

// The bytes of a piece's counts, for the process that forked the one that
// made them (the same program: its stats as they lie in memory).
std::string Sniffer::PieceCounts() const {
  const State &s = *s_;
  std::string out;
  Put(out, s.lines), Put(out, s.bytes), Put(out, s.markerBytes), Put(out, s.firstNotUtf8);
  Put(out, s.utf8), Put(out, s.c1);
  Put(out, static_cast<std::uint64_t>(s.counts.size()));
  for (const auto &[n, count] : s.counts) Put(out, static_cast<std::uint64_t>(n)), Put(out, count);
  Put(out, static_cast<std::uint64_t>(s.columns.size()));
  for (const ColumnStats &c : s.columns) Put(out, c);
  return out;
}

void Sniffer::Merge(std::string_view in) {
  State &s = *s_;
  const auto lines = Take<std::uint64_t>(in), bytes = Take<std::uint64_t>(in);
  const auto markerBytes = Take<std::uint64_t>(in), firstNotUtf8 = Take<std::uint64_t>(in);
  const bool utf8 = Take<bool>(in), c1 = Take<bool>(in);
  if (!utf8 && s.utf8) s.firstNotUtf8 = s.lines + firstNotUtf8;
  s.utf8 = s.utf8 && utf8, s.c1 = s.c1 || c1;
  s.lines += lines, s.bytes += bytes;
  if (markerBytes > 0) s.markerBytes = markerBytes;
  for (auto n = Take<std::uint64_t>(in); n > 0; --n) {
    const auto values = Take<std::uint64_t>(in);
    s.counts[values] += Take<std::uint64_t>(in);
  }
  const auto columns = Take<std::uint64_t>(in);
  if (s.columns.size() < columns) s.columns.resize(columns);
  for (std::uint64_t i = 0; i < columns; ++i) s.columns[i].Merge(Take<ColumnStats>(in));
}

void Sniffer::Marker(std::uint64_t bytesAfter) {
  s_->markerBytes = bytesAfter;
}

void Sniffer::Note(std::string note) {
  s_->readNotes.push_back(std::move(note));
}

// The dialect: the separator and the enclosure, chosen now if the file had
// fewer lines than they are chosen from, and the number of fields.
void Sniffer::State::SettleDialect() {
  if (!modeChosen) ChooseModeAndFeedHeld();
  if (fields == 0) fields = fileFields = 1;
  if (lines == 0) notes.push_back("the file holds no line: the layout is one character field");
  columns.resize(fields);
}

// The header: is the line after the title lines one?  Each typed column
// votes: a header cell that is no value of the column's type says yes, one
// that is says no.  Without a vote, the line is a header when its cells
// look like names, and that is said as the guess it is.  A candidate that
// is no header is counted as values of its columns.
bool Sniffer::State::SettleHeader() {
  bool isHeader = false;
  bool dataLines = false;
  for (const ColumnStats &c : columns) dataLines = dataLines || c.values > 0;
  const std::string line = (rows ? "row " : "line ") + std::to_string(skip + 1);
  const std::string refusal = haveHeaderLine && !rows ? HeaderRefusal() : "";
  if (haveHeaderLine && dataLines && !options.noHeader) {
    int votes = 0;
    const bool names = header.size() == fields && LookLikeNames(header);
    for (std::size_t i = 0; i < header.size() && i < fields; ++i) {
      const ColumnStats &c = columns[i];
      const std::string_view cell = base::Trim(header[i].text, base::PADS);
      if (!c.Typed()) continue;
      bool fits = true;
      if (c.marks) {
        fits = IsLogicalMark(cell);
      } else if (c.dates) {
        fits = IsDateText(cell);
      } else if (c.numbers) {
        fits = IsNumberText(cell) || IsExponentText(cell);
      } else if (c.isoDates) {
        fits = IsIsoDateText(cell);
      } else {
        continue;
      }
      if (!cell.empty()) votes += fits ? -1 : 1;
    }
    isHeader = options.header || votes > 0 || (votes == 0 && names);
    const std::string data = rows ? "give --no-header to vrg sniff and to vrg write"
                             : refusal.empty()
                                 ? "give --no-header or edit the layout's --header line away"
                                 : "give --no-header";
    if (votes == 0 && isHeader && !options.header && !wholeLines)
      notes.push_back(line + " is taken as the header, a guess: its values look like names, " +
                      "but no column's type sets it apart from the data; if it is data, " + data);
    if (votes == 0 && !isHeader && !wholeLines)
      notes.push_back(
          line + " is taken as data, a guess: no column's type sets it apart " +
          "from the data, and its values do not all look like names; if it is " +
          "the header, give --header" +
          (rows ? std::string(" to vrg sniff") : " or add a --header line to the layout"));
    if (isHeader && header.size() != fileFields)
      notes.push_back(line + ", taken as the header, has " +
                      Count(header.size(), "value", "values") + " and the data " +
                      std::to_string(fileFields) + "; the names " +
                      (header.size() < fileFields ? "past its values are FIELDn"
                                                  : "past the data's are dropped") +
                      "; if it is data, " + data);
  }
  if (haveHeaderLine && options.header) isHeader = true;
  if (isHeader && !refusal.empty()) {
    headerRefused = refusal;
    const std::string which = headerSpan > 1 ? "lines " + std::to_string(skip + 1) + " to " +
                                                   std::to_string(skip + headerSpan)
                                             : line;
    notes.push_back(which + ", the header, cannot be a --header line (" + refusal +
                    "); the layout skips " + (headerSpan > 1 ? "them" : "it") + " (--skip " +
                    std::to_string(skip + headerSpan) + ") and names the fields from " +
                    (headerSpan > 1 ? "them" : "it"));
  }
  if (haveHeaderLine && !dataLines && !options.header && !options.noHeader && !wholeLines)
    notes.push_back(line + " is the only line, taken as data; if it is the header, give " +
                    (rows ? std::string("--header to vrg sniff")
                          : "--header or add a --header line to the layout"));
  if (haveHeaderLine && !isHeader) {
    ++counts[header.size()];
    for (std::size_t i = 0; i < header.size() && i < fields; ++i)
      columns[i].Add(header[i], header[i].text, headerLeading[i]);
    if (rows)
      notes.push_back(line + " is data: the fields are named FIELDn, and vrg write takes the " +
                      "file by position with --no-header");
  }
  return isHeader;
}

// Why the header candidate cannot be a --header line, or "" when it can:
// its values run over more lines than the one a --header line passes, or
// it does not name the fields it names as the readers' rule for a header
// line asks (cli/table/leading_lines.h: a value empty, a name twice, a cell
// that makes no name or not the one it gave).
std::string Sniffer::State::HeaderRefusal() const {
  if (headerSpan > 1) return "a quoted name in it holds a line break";
  std::vector<FieldSpec> named;
  for (const std::string &name : ColumnNames(true)) named.push_back(FieldSpec{name, 'C', 1, 0});
  std::vector<std::string> cells;
  for (const LineValue &v : header) cells.push_back(v.text);
  static const vrgcli::Encoding shownAsUtf8(Charset::UTF8);
  return NotNaming(cells, named, shownAsUtf8);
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
                          {c.numberChars, c.integerPart + (c.decimals ? c.decimals + 1 : 0),
                           c.decimals ? c.decimals + 2 : 1}))};
}

// The type of a column with its width and decimals: the narrowest type
// every value fits, else C.  Values that fit a type this format cannot keep
// them in as they are (numbers with leading zeros, an exponent, more digits
// than a number keeps or too long, ISO dates, logical words) stay C, with a
// note.
FieldSpec TypedField(const ColumnStats &c, const ColumnWidths &widths, const std::string &name,
                     const std::string &where, std::vector<std::string> &notes) {
  FieldSpec f{name, 'C', widths.character, 0};
  const std::string asC = "read as C " + std::to_string(f.width);
  if (!c.Typed()) {
    // Empty throughout: a character field of one byte.
  } else if (c.marks) {
    f.kind = 'L', f.width = 1;
  } else if (c.dates) {
    f.kind = 'D', f.width = 8;
  } else if (c.numbers && c.leadingZero) {
    notes.push_back(where + " holds numbers with leading zeros; " + asC + " so that they are kept");
  } else if (c.numbers && c.exponents) {
    notes.push_back(where + " holds numbers with an exponent (" +
                    Count(c.exponents, "value", "values") +
                    "), which a numeric field does not read; " + asC + " so that they are kept");
  } else if (c.numbers && c.significant > MAX_SIGNIFICANT_DIGITS) {
    notes.push_back(where + " holds numbers of up to " + std::to_string(c.significant) +
                    " significant digits, more than the " + std::to_string(MAX_SIGNIFICANT_DIGITS) +
                    " a number keeps; " + asC + " so that every digit is kept");
  } else if (c.numbers && widths.number > MAX_NUMBER_WIDTH) {
    notes.push_back(where + " holds numbers of up to " + std::to_string(widths.number) +
                    " characters, more than a numeric field holds (" +
                    std::to_string(MAX_NUMBER_WIDTH) + "); " + asC);
  } else if (c.numbers) {
    f.kind = 'N', f.width = widths.number, f.decimals = c.decimals;
  } else if (c.isoDates) {
    notes.push_back(where + " holds ISO dates (YYYY-MM-DD); " + asC);
  } else if (c.words) {
    notes.push_back(where + " holds the words true/false or yes/no; a logical field " +
                    "holds one mark (T, F, Y, N): " + asC);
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
// than their writer meant, or that write refuses.
void AddValueNotes(const ColumnStats &c, const FieldSpec &f, const std::string &where,
                   std::vector<std::string> &notes) {
  if (c.doubled)
    notes.push_back(where + " holds doubled enclosures (an escape this format does not know " +
                    "in " + Count(c.doubled, "value", "values") + "): they are cut there");
  if (c.unclosed)
    notes.push_back(where + " holds values that go on past their line (" +
                    std::to_string(c.unclosed) + "): a value cannot span lines");
  if (c.dropped)
    notes.push_back(where + " has bytes after a closing enclosure (" +
                    Count(c.dropped, "value", "values") + "): they are dropped");
  if (c.leadingBlanks && f.kind == 'C')
    notes.push_back(where + " has values with leading blanks (" +
                    Count(c.leadingBlanks, "value", "values") +
                    "): vrg read drops blanks before an unenclosed value, vrg write keeps "
                    "them (the table encloses the value), and the width holds them");
  if (c.enclosureBytes)
    notes.push_back(where + " holds the double quote (" +
                    Count(c.enclosureBytes, "value", "values") +
                    "), which ends a table value: vrg write refuses them unless --enclosure "
                    "gives another byte");
  if (c.lineBreaks)
    notes.push_back(where + " holds line breaks (" + Count(c.lineBreaks, "value", "values") +
                    "), which a table line cannot store: vrg write refuses them");
}

}  // namespace

// The refinements of the whole file: lines with another number of values
// (the header aside), columns past the most a layout has, a byte order
// mark, data after an end marker, and a character set other than UTF-8,
// which the layout then names.
void Sniffer::State::AddFileNotes(bool isHeader, SniffResult &r) const {
  if (fileFields > fields)
    r.notes.push_back("the file has " + std::to_string(fileFields) +
                      " columns; the layout lays out only the first " + std::to_string(fields) +
                      ", the most a table has");
  std::uint64_t other = 0;
  for (const auto &[n, count] : counts) {
    if (enclosure != 0 ? n != fileFields : n > fileFields) other += count;
  }
  if (other > 0 && fileFields > 1)
    r.notes.push_back(std::string(rows ? Count(other, "row has ", "rows have ")
                                       : Count(other, "line has ", "lines have ")) +
                      (enclosure != 0 ? "another number of values than " : "more values than ") +
                      std::to_string(fileFields) +
                      (rows ? "; vrg write refuses such rows" : "; vrg check names them"));
  if (bom && !isHeader && skip == 0)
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
  r.notes = s.readNotes;
  r.notes.insert(r.notes.end(), s.notes.begin(), s.notes.end());
  r.lines = s.lines;
  r.bytes = s.bytes;
  r.layout.enclosure = s.enclosure;
  // A table write makes has no header line; a header a --header line
  // cannot pass is skipped.
  r.layout.header = header && !s.rows && s.headerRefused.empty();
  const std::size_t skip = s.skip + (s.headerRefused.empty() ? 0 : s.headerSpan);
  if (skip > 0) r.layout.skip = skip;
  const std::vector<std::string> names = s.ColumnNames(header);
  for (std::size_t i = 0; i < s.fields; ++i) {
    const ColumnStats &c = s.columns[i];
    const std::string where = Column(i, names[i]);
    FieldSpec f = TypedField(c, WidthsOf(c), names[i], where, r.notes);
    CutToCharacterWidth(f, where, r.notes);
    AddValueNotes(c, f, where, r.notes);
    r.layout.fields.push_back(std::move(f));
  }
  s.AddFileNotes(header, r);
  return r;
}

}  // namespace vrgcli
