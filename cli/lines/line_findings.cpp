// line_findings.cpp - splitting a line into values and the findings on them.

#include "cli/lines/line_findings.h"

#include <charconv>
#include <cstdio>

#include "base/trim.h"
#include "base/utf8.h"
#include "base/words.h"
#include "cli/input/input_values.h"
#include "cli/lines/reader_walk.h"
#include "cli/output/number_text.h"
#include "cli/text/shown.h"
#include "engine/logical_marks.h"
#include "host/value_text.h"

namespace vrgcli {
namespace {

constexpr char COMMA = ',';

bool Digits(std::string_view s, unsigned &value) {
  value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return !s.empty();
}

std::string Plural(std::uint64_t n, const char *one, const char *many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The significant digits every decimal number of at most this many keeps
// through the host's number (a double): its shortest form gives them back.
// The same count input values are held to.
constexpr std::size_t HOST_DIGITS = MAX_SIGNIFICANT_DIGITS;

// The digits of `t` (IsNumberText form) from its first non-zero digit to
// its last one.
std::size_t SignificantDigits(std::string_view t) {
  const std::size_t first = t.find_first_of("123456789");
  if (first == std::string_view::npos) return 0;
  const std::size_t last = t.find_last_of("123456789");
  const std::string_view run = t.substr(first, last - first + 1);
  return run.size() - (run.find('.') == std::string_view::npos ? 0 : 1);
}

// The text `read` would print for `t` (IsNumberText form) in a field of
// `dec` decimals if the host's number held every digit: rounded half away
// from zero on the digits themselves, at least one integer digit, `dec`
// decimals, no sign on a zero.  Only for the rare number with more digits
// than HOST_DIGITS, so it may allocate.
std::string ExactText(std::string_view t, std::uint32_t dec) {
  const bool negative = t[0] == '-';
  if (t[0] == '-' || t[0] == '+') t.remove_prefix(1);
  const std::size_t point = std::min(t.find('.'), t.size());
  const std::string_view fraction = point < t.size() ? t.substr(point + 1) : std::string_view();
  std::string digits(t.substr(0, point));  // the number times 10^dec, as an integer
  bool up = false;
  if (fraction.size() > dec) {
    digits.append(fraction.substr(0, dec));
    up = fraction[dec] >= '5';
  } else {
    digits.append(fraction);
    digits.append(dec - fraction.size(), '0');
  }
  std::size_t i = digits.size();
  for (; up && i > 0; --i) {
    if (digits[i - 1] != '9') {
      ++digits[i - 1];
      break;
    }
    digits[i - 1] = '0';
  }
  if (up && i == 0) digits.insert(digits.begin(), '1');
  // Leading zeros go, but for one integer digit and the decimals.
  std::size_t zeros = 0;
  while (zeros < digits.size() && digits[zeros] == '0' && digits.size() - zeros > dec + 1) ++zeros;
  digits.erase(0, zeros);
  if (digits.size() < dec + 1) digits.insert(0, dec + 1 - digits.size(), '0');
  const bool zero = digits.find_first_not_of('0') == std::string::npos;
  std::string out = negative && !zero ? "-" : "";
  out.append(digits, 0, digits.size() - dec);
  if (dec > 0) out.append(".").append(digits, digits.size() - dec);
  return out;
}

// Whether `t` is number text (IsNumberText) and, when it is, the number
// it stands for as the host reads it (brelom::NumberOfText), in one pass:
// a text of at most MAX_EXACT digits is an exact integer scaled by one
// division by an exact power of ten, correctly rounded as the host's
// reading is; a longer one is read by the host's reading itself.
bool NumberText(std::string_view t, double &value) {
  constexpr int MAX_EXACT = 15;  // integers below 10^15 are exact doubles
  static constexpr double POW10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  std::size_t i = 0;
  const bool negative = i < t.size() && t[i] == '-';
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::uint64_t mantissa = 0;
  int digits = 0, fraction = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++digits)
    mantissa = mantissa * 10 + static_cast<unsigned>(t[i] - '0');
  if (i < t.size() && t[i] == '.') {
    for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++digits, ++fraction)
      mantissa = mantissa * 10 + static_cast<unsigned>(t[i] - '0');
  }
  if (digits == 0 || i != t.size()) return false;
  if (digits > MAX_EXACT) {
    value = 0;
    brelom::NumberOfText(t, value);
    return true;
  }
  const double v = static_cast<double>(mantissa) / POW10[fraction];
  value = negative ? -v : v;
  return true;
}

// Whether every byte of `s` is below 0x80, a character of every set a
// table may have: eight bytes a step.
bool AllBelow0x80(std::string_view s) {
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8)
    if (base::LoadWord(s.data() + i) & base::HIGH_BITS) return false;
  for (; i < s.size(); ++i)
    if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
  return true;
}

// The pads before a value, in words: "2 blanks", "1 NUL", "3 blanks and NULs".
std::string PadsInWords(std::string_view lead) {
  const bool blank = lead.find(' ') != std::string_view::npos;
  const bool nul = lead.find('\0') != std::string_view::npos;
  return Plural(lead.size(), blank ? (nul ? "" : "blank") : "NUL",
                blank ? (nul ? "blanks and NULs" : "blanks") : "NULs");
}

// The writer's reading of an enclosed value the reader closed at an
// enclosure doubled as an escape: the value goes on, an enclosure for
// each pair, to the first enclosure that is not doubled, and the bytes
// after that are dropped up to the comma.  `v` holds the reader's value;
// answers where the writer's value ends, as WalkedValue::end does.
std::size_t ReadEscaped(std::string_view line, char e, const WalkedValue &w, LineValue &v) {
  const std::size_t n = line.size();
  v.doubled = true;
  v.text.append(w.read);
  std::size_t k = w.end - w.dropped.size();  // the second enclosure of the pair
  std::size_t close = std::string_view::npos;
  while (close == std::string_view::npos) {
    v.text += e;
    const std::size_t j = line.find(e, k + 1);
    if (j == std::string_view::npos) {
      v.text.append(line.substr(k + 1));
      v.unclosed = true;
      break;
    }
    v.text.append(line.substr(k + 1, j - k - 1));
    if (j + 1 < n && line[j + 1] == e)
      k = j + 1;
    else
      close = j;
  }
  // The reader waits for a comma from its own close: one before the
  // writer's close moves it on.
  const std::size_t end = v.unclosed ? n : close;
  v.doubledShifts = w.separated && w.end < end;
  if (v.unclosed) return n;
  const std::size_t sep = std::min(line.find(COMMA, close + 1), n);
  v.dropped = base::Trim(line.substr(close + 1, sep - close - 1), base::PADS);
  v.text.append(v.dropped);
  return sep;
}

// The internal split: `values` refilled in place (its values' storage
// reused), each value's text made only when `texts`, else only for a value
// whose doubled enclosure the writer meant as an escape.
void SplitInto(std::string_view line, unsigned char enclosure, std::vector<LineValue> &values,
               bool texts);

class Scanner {
 public:
  Scanner(const RawLine &line, const LineRules &rules, LineFindings &scan)
      : line_(line), rules_(rules), scan_(scan) {
    // The values are kept until SplitInto overwrites them, reusing their
    // storage; a line that is not split has none.
    scan_.findings.clear();
    scan_.endsInsideEnclosure = false;
  }

  void Add(FindingKind kind, int field, std::string why) {
    scan_.findings.push_back(Finding{kind, field, std::move(why)});
  }

  std::string Show(std::string_view bytes) const { return Shown(bytes, rules_.encoding); }

  void Value(int f, LineValue &v) {
    const FieldSpec &field = rules_.fields[f];
    if (v.unclosed) {
      switch (line_.end) {
        case LineEnd::MARKER:
          Add(FindingKind::BREAK_IN_ENCLOSURE, f,
              "the end marker (0x1A) comes inside the enclosure: the data ends there");
          break;
        case LineEnd::END_OF_FILE:
          Add(FindingKind::BREAK_IN_ENCLOSURE, f, "the file ends inside the enclosure");
          break;
        default:
          Add(FindingKind::BREAK_IN_ENCLOSURE, f,
              "the line ends inside the enclosure: a value cannot span lines, so what follows "
              "on the next line is read as a record of its own");
      }
      return;
    }
    if (v.doubled) {
      std::string why = Show(v.text) + " holds a doubled enclosure, an escape this format does " +
                        "not know: the value ends at the first enclosure";
      if (v.doubledShifts)
        why +=
            ", and the comma after it starts the next value, so the values "
            "after it move one field on";
      Add(FindingKind::DOUBLED_ENCLOSURE, f, why);
      return;
    }
    if (!v.dropped.empty()) {
      Add(FindingKind::AFTER_ENCLOSURE, f,
          Show(v.dropped) + " after the closing enclosure is dropped");
      return;
    }
    switch (field.kind) {
      case 'N':
        return Number(f, field, v);
      case 'D':
        return Date(f, v.read);
      case 'L':
        return Logical(f, v.read);
      default:
        if (!v.enclosed) Leading(f, v.lead, v.read);
        return Character(f, field, v.read);
    }
  }

  // The pads the reader skips before an unenclosed character value (never
  // before an enclosed one: there they stand outside the value).  In blank
  // mode blanks separate and no value holds one, so there only NULs belong
  // to a value.  A value of blanks alone is a blank value; NULs, which the
  // field keeps after a byte, are data before it too.
  void Leading(int f, std::string_view lead, std::string_view read) {
    if (lead.empty()) return;
    const bool nul = lead.find('\0') != std::string_view::npos;
    if (!nul && (read.empty() || rules_.enclosure == 0)) return;
    std::string value(lead);
    value.append(base::TrimRight(read));
    Add(FindingKind::LEADING_BLANKS, f,
        Show(value) + " begins with " + PadsInWords(lead) + ", which the reader drops");
  }

  void Cut(int f, const FieldSpec &field, std::string_view s) {
    Add(FindingKind::CUT, f,
        Show(s) + " is " + Plural(s.size(), "byte", "bytes") + ", the field holds " +
            std::to_string(field.width));
  }

  void Character(int f, const FieldSpec &field, std::string_view read) {
    const std::string_view s = base::TrimRight(read);
    const std::size_t bad = AllBelow0x80(s) ? Encoding::ALL : rules_.encoding.FirstInvalid(s);
    if (bad != Encoding::ALL) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(s[bad]));
      Add(FindingKind::ENCODING, f,
          Show(s) + " holds the byte " + hex + " (at byte " + std::to_string(bad + 1) +
              "), which is not " + (rules_.encoding.IsUtf8() ? "valid " : "a character of ") +
              CharsetName(rules_.encoding.charset()));
      return;
    }
    if (s.size() <= field.width) return;
    if (rules_.encoding.IsUtf8() &&
        base::IsUtf8Continuation(static_cast<unsigned char>(s[field.width]))) {
      std::size_t start = field.width;
      while (start > 0 && base::IsUtf8Continuation(static_cast<unsigned char>(s[start]))) --start;
      Add(FindingKind::SPLIT_CHARACTER, f,
          Show(s) + " is " + Plural(s.size(), "byte", "bytes") + ", the field holds " +
              std::to_string(field.width) + ": the cut falls inside the character " +
              CharacterShown(s.substr(start)));
      return;
    }
    Cut(f, field, s);
  }

  void Number(int f, const FieldSpec &field, LineValue &v) {
    const std::string_view read = v.read;
    const std::string_view t = base::Trim(read, base::PADS);
    if (t.empty()) return;
    if (!NumberText(t, v.number)) {
      Add(FindingKind::NUMBER, f, Show(t) + " is not a number");
      return;
    }
    v.numeric = true;
    const std::string_view s = base::TrimRight(read);
    if (s.size() > field.width) return Cut(f, field, s);
    // The host reads a number's text up to its first NUL.  One inside the
    // digits fails IsNumberText, so only the pads before them (an enclosed
    // value keeps those) may hold one.
    if (t.data() != read.data() &&
        read.substr(0, static_cast<std::size_t>(t.data() - read.data())).find('\0') !=
            std::string_view::npos) {
      Add(FindingKind::NUMBER, f,
          Show(s) +
              " holds a NUL before its digits, and the host reads a number only up to a "
              "NUL");
      return;
    }
    if (t.size() > HOST_DIGITS && SignificantDigits(t) > HOST_DIGITS) {
      // The host's number may not hold all the digits: what read prints
      // against the digits themselves, rounded as the field says.
      double d = 0;
      brelom::NumberOfText(t, d);
      char text[MAX_NUMBER_TEXT];
      const std::string_view printed(text, WriteFloat(text, d, field.decimals) - text);
      if (printed != ExactText(t, field.decimals)) {
        Add(FindingKind::PRECISION, f,
            Show(t) + " has " + std::to_string(SignificantDigits(t)) +
                " significant digits, more than the host's number holds (" +
                std::to_string(HOST_DIGITS) + ")");
        return;
      }
    }
    const std::size_t point = t.find('.');
    const std::size_t decimals = point == std::string_view::npos ? 0 : t.size() - point - 1;
    if (decimals > field.decimals)
      Add(FindingKind::DECIMALS, f,
          Show(t) + " has " + Plural(decimals, "decimal", "decimals") + ", the field " +
              std::to_string(field.decimals) + ": it is read back rounded");
  }

  void Date(int f, std::string_view read) {
    const std::string_view s = base::TrimRight(read);
    if (base::Trim(s, base::PADS).empty() || IsDateText(s)) return;
    if (IsIsoDateText(base::Trim(s, base::PADS))) {
      Add(FindingKind::DATE, f,
          Show(s) + " is an ISO date (YYYY-MM-DD); a date field holds YYYYMMDD");
    } else if (s.size() > 8 && IsDateText(s.substr(0, 8))) {
      Add(FindingKind::CUT, f,
          Show(s) + " is " + Plural(s.size(), "byte", "bytes") + ", a date field holds 8");
    } else {
      Add(FindingKind::DATE, f, Show(s) + " is not a date (YYYYMMDD)");
    }
  }

  void Logical(int f, std::string_view read) {
    const std::string_view t = base::Trim(read, base::PADS);
    const std::string_view s = base::TrimRight(read);
    if (t.empty() || (IsLogicalMark(t) && s.size() == 1)) return;
    Add(FindingKind::LOGICAL, f, Show(s) + " is not a logical mark (T, F, Y or N)");
  }

  // A count finding: "5 values, the table has 3 fields: the last 2 values
  // are dropped".  `one` and `many` name the `difference` values or fields
  // with their verb, `outcome` what becomes of them.
  void Mismatch(int count, int fields, int difference, const char *one, const char *many,
                const char *outcome) {
    Add(FindingKind::COUNT, -1,
        Plural(count, "value", "values") + ", the table has " + Plural(fields, "field", "fields") +
            ": the last " + (difference == 1 ? std::string(one) : Plural(difference, "", many)) +
            " " + outcome);
  }

  void Run(const LineContext &context) {
    Split(context);
    if (!split_) scan_.values.clear();
  }

  void Split(const LineContext &context) {
    if (!line_.Kept()) {
      Add(FindingKind::LONG_LINE, -1,
          "the line is " + std::to_string(line_.length) + " bytes, more than check looks at");
      return;
    }
    std::string_view bytes = line_.bytes;
    const unsigned char e = rules_.enclosure;
    if (DroppedAtTheEnd()) {
      const char *after =
          line_.end == LineEnd::MARKER ? "the end marker 0x1A follows it" : "the file ends";
      Add(FindingKind::DROPPED_LINE, -1,
          std::string("the line has no line end (") + after +
              ") and reads as blank: the reader takes it for the end of the data and reads no "
              "record from it");
      AfterMarker();
      return;
    }
    if (context.continues && e != 0) {
      // The writer's value goes on to the first enclosure; a line without
      // one is the value's inside, and the line after it goes on with it.
      const std::size_t close = bytes.find(static_cast<char>(e));
      if (close == std::string_view::npos) {
        Add(FindingKind::BREAK_IN_ENCLOSURE, -1,
            "the line goes on with a value a line before left open, and the value goes on past "
            "it; it is read as a record of its own");
        scan_.endsInsideEnclosure = true;
        return;
      }
      Add(FindingKind::BREAK_IN_ENCLOSURE, -1,
          "the line goes on with a value the line before left open; it is read as a record of "
          "its own");
      SplitInto(bytes.substr(close + 1), e, scan_.values, false);
      scan_.endsInsideEnclosure = !scan_.values.empty() && scan_.values.back().unclosed;
      scan_.values.clear();
      return;
    }
    if (context.first && bytes.starts_with("\xEF\xBB\xBF")) {
      Add(FindingKind::BYTE_ORDER_MARK, 0,
          "a byte order mark (EF BB BF) begins the file; the first field holds it as data");
      bytes.remove_prefix(3);
    }
    SplitInto(bytes, e, scan_.values, false);
    split_ = true;
    const int fields = static_cast<int>(rules_.fields.size());
    const int count = static_cast<int>(scan_.values.size());
    for (int f = 0; f < count && f < fields; ++f) Value(f, scan_.values[f]);
    if (!scan_.values.empty() && scan_.values.back().unclosed) scan_.endsInsideEnclosure = true;

    // A value left open, or an end marker inside the line, is the reason
    // for whatever values the line then lacks.
    const bool cutShort =
        scan_.endsInsideEnclosure || (line_.end == LineEnd::MARKER && line_.afterMarker > 0);
    if (count > fields) {
      Mismatch(count, fields, count - fields, "value is", "values are", "dropped");
    } else if (count < fields && e != 0 && !cutShort) {
      // In blank mode a line simply ends before the fields it leaves blank.
      Mismatch(count, fields, fields - count, "field reads", "fields read", "as blank");
    }
    AfterMarker();
    return;
  }

  // A last line the reader reads no record from: the data ends (the file,
  // or an end marker) before its line end, and nothing of its first value
  // was taken in: only pads, an empty enclosure and what may follow it.
  bool DroppedAtTheEnd() const {
    if (line_.length == 0 || (line_.end != LineEnd::END_OF_FILE && line_.end != LineEnd::MARKER))
      return false;
    const WalkedValue w = WalkValue(line_.bytes, 0, rules_.enclosure);
    return w.read.empty() && !w.separated;
  }

  void AfterMarker() {
    if (line_.end != LineEnd::MARKER || line_.afterMarker == 0) return;
    std::string why = "an end marker (0x1A) ends the data here: the " +
                      Plural(line_.afterMarker, "byte", "bytes") + " after it";
    if (line_.linesAfterMarker > 0)
      why += " (" + Plural(line_.linesAfterMarker, "line", "lines") + ")";
    Add(FindingKind::AFTER_END_MARKER, -1, why + " are never read");
  }

 private:
  const RawLine &line_;
  const LineRules &rules_;
  LineFindings &scan_;
  bool split_ = false;  // scan_.values are this line's
};

}  // namespace

const char *KindName(FindingKind kind) {
  switch (kind) {
    case FindingKind::COUNT:
      return "count";
    case FindingKind::CUT:
      return "cut";
    case FindingKind::LEADING_BLANKS:
      return "leading-blanks";
    case FindingKind::SPLIT_CHARACTER:
      return "split-character";
    case FindingKind::NUMBER:
      return "number";
    case FindingKind::DECIMALS:
      return "decimals";
    case FindingKind::PRECISION:
      return "precision";
    case FindingKind::DATE:
      return "date";
    case FindingKind::LOGICAL:
      return "logical";
    case FindingKind::DOUBLED_ENCLOSURE:
      return "doubled-enclosure";
    case FindingKind::AFTER_ENCLOSURE:
      return "after-enclosure";
    case FindingKind::BREAK_IN_ENCLOSURE:
      return "break-in-enclosure";
    case FindingKind::BYTE_ORDER_MARK:
      return "byte-order-mark";
    case FindingKind::AFTER_END_MARKER:
      return "after-end-marker";
    case FindingKind::ENCODING:
      return "encoding";
    case FindingKind::LONG_LINE:
      return "long-line";
    case FindingKind::SKIPPED_RECORD:
      return "skipped-record";
    case FindingKind::DROPPED_LINE:
      return "dropped-line";
    case FindingKind::DIFFERS:
      return "differs";
  }
  return "unknown";
}

namespace {

// The values are the reader's (cli/lines/reader_walk.h), value after
// value, but that an enclosure doubled as an escape is read as its writer
// meant it.
void SplitInto(std::string_view line, unsigned char enclosure, std::vector<LineValue> &values,
               bool texts) {
  const char e = static_cast<char>(enclosure);
  // The values of the line before are overwritten where they stand, so
  // that their texts' storage is reused line after line.
  std::vector<LineValue> &kept = values;
  std::size_t count = 0;
  for (std::size_t i = 0;;) {
    const WalkedValue w = WalkValue(line, i, enclosure);
    if (enclosure == 0 && w.read.empty()) break;  // blanks to the end of the line
    if (count == kept.size()) kept.emplace_back();
    LineValue &v = kept[count++];
    v.text.clear();
    v.read = w.read;
    v.enclosed = w.enclosed;
    v.doubled = v.doubledShifts = v.unclosed = v.numeric = false;
    v.dropped = {};
    // The reader skipped the pads from i to the value (to its enclosure).
    v.lead =
        std::string_view(line.data() + i, static_cast<std::size_t>(w.read.data() - line.data()) -
                                              i - (w.enclosed ? 1 : 0));
    std::size_t end = w.end;
    if (w.closed && w.dropped.starts_with(e)) {
      end = ReadEscaped(line, e, w, v);
    } else {
      v.unclosed = w.enclosed && !w.closed;
      v.dropped = base::Trim(w.dropped, base::PADS);
      if (texts) v.text.assign(w.read).append(v.dropped);
    }
    if (end >= line.size()) break;
    i = end + 1;  // past the separator; a value follows it, if only an empty one
  }
  kept.resize(count);
}

}  // namespace

std::vector<LineValue> SplitLine(std::string_view line, unsigned char enclosure) {
  std::vector<LineValue> values;
  values.reserve(16);
  SplitInto(line, enclosure, values, true);
  return values;
}

void SplitLineInto(std::string_view line, unsigned char enclosure, std::vector<LineValue> &values) {
  SplitInto(line, enclosure, values, false);
}

LineFindings FindingsOf(const RawLine &line, const LineRules &rules, const LineContext &context) {
  LineFindings scan;
  FindingsOf(line, rules, context, scan);
  return scan;
}

void FindingsOf(const RawLine &line, const LineRules &rules, const LineContext &context,
                LineFindings &scan) {
  Scanner(line, rules, scan).Run(context);
}

// A value left open, or closed by the writer past a comma the reader moves
// on at, splits the rest of the line otherwise than the reader.
bool OthersStayInPlace(const LineFindings &scan) {
  for (const Finding &f : scan.findings) {
    if (f.field < 0) return false;
    if (static_cast<std::size_t>(f.field) >= scan.values.size()) continue;
    const LineValue &v = scan.values[f.field];
    if (v.unclosed || v.doubledShifts) return false;
  }
  return true;
}

bool Named(const LineFindings &scan, int field) {
  for (const Finding &f : scan.findings)
    if (f.field == field) return true;
  return false;
}

namespace {

// The number a text of IsNumberText form stands for, read as the host
// reads it: 0 for a number beyond a double's range.
double NumberOf(std::string_view t) {
  double d = 0;
  brelom::NumberOfText(t, d);
  return d;
}

}  // namespace

bool HoldsLineValue(const FieldSpec &field, std::string_view read, const host::Value &v) {
  const std::string_view t = base::Trim(read, base::PADS);
  switch (field.kind) {
    case 'N': {
      const double got = v.type == TYPE_LONG ? static_cast<double>(v.l) : v.d;
      return got == (t.empty() ? 0.0 : NumberOf(t));
    }
    case 'D': {
      unsigned ymd = 0;
      if (!t.empty()) std::from_chars(t.data(), t.data() + t.size(), ymd);
      return v.date == ymd;
    }
    case 'L': {
      const bool mark = !t.empty() && vrg::IsTrueMark(static_cast<unsigned char>(t[0]));
      return (v.l != 0) == mark;
    }
    default: {
      const std::string_view want = base::TrimRight(read);
      const std::string_view got = base::TrimRight(v.s);
      return got == want;
    }
  }
}

bool HoldsLineValue(const FieldSpec &field, const LineValue &value, const host::Value &v) {
  if (field.kind != 'N' || !value.numeric) return HoldsLineValue(field, value.read, v);
  return (v.type == TYPE_LONG ? static_cast<double>(v.l) : v.d) == value.number;
}

bool IsNumberText(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  }
  return digits > 0 && i == t.size();
}

bool IsDateText(std::string_view t) {
  unsigned y, m, d;
  return t.size() == 8 && Digits(t.substr(0, 4), y) && Digits(t.substr(4, 2), m) &&
         Digits(t.substr(6, 2), d) && brelom::IsCalendarDay(y, m, d);
}

bool IsIsoDateText(std::string_view t) {
  unsigned y, m, d;
  return t.size() == 10 && t[4] == '-' && t[7] == '-' && Digits(t.substr(0, 4), y) &&
         Digits(t.substr(5, 2), m) && Digits(t.substr(8, 2), d) && brelom::IsCalendarDay(y, m, d);
}

bool IsLogicalMark(std::string_view t) {
  if (t.size() != 1) return false;
  const auto c = static_cast<unsigned char>(t[0]);
  return vrg::IsTrueMark(c) || vrg::IsFalseMark(c);
}

}  // namespace vrgcli
