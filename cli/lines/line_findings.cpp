// line_findings.cpp - splitting a line into values and the findings on them.

#include "cli/lines/line_findings.h"

#include <charconv>
#include <cstdio>

#include "base/trim.h"
#include "base/utf8.h"
#include "cli/text/shown.h"
#include "engine/logical_marks.h"
#include "host/value_text.h"

namespace vrgcli {
namespace {

constexpr char COMMA = ',';

bool IsPad(char c) {
  return c == ' ' || c == '\0';
}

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

// Splits an enclosure-mode line.
std::vector<LineValue> SplitEnclosed(std::string_view line, char e) {
  std::vector<LineValue> values;
  values.reserve(16);
  const std::size_t n = line.size();
  std::size_t i = 0;
  while (true) {
    while (i < n && IsPad(line[i])) ++i;
    LineValue v;
    if (i < n && line[i] == e) {
      v.enclosed = true;
      const std::size_t open = ++i;
      const std::size_t firstClose = line.find(e, open);
      v.read = line.substr(open, (firstClose == std::string_view::npos ? n : firstClose) - open);
      std::size_t k = open;
      std::size_t close = std::string_view::npos;
      while (true) {
        const std::size_t j = line.find(e, k);
        if (j == std::string_view::npos) {
          v.text.append(line.substr(k));
          v.unclosed = true;
          break;
        }
        v.text.append(line.substr(k, j - k));
        if (j + 1 < n && line[j + 1] == e) {
          v.doubled = true;
          v.text += e;
          k = j + 2;
          continue;
        }
        close = j;
        break;
      }
      if (v.doubled) {
        // The reader closed the value at its first enclosure and waits for
        // a comma from there: one before the intended close moves it on.
        const std::size_t end = close == std::string_view::npos ? n : close;
        const std::size_t comma = line.find(COMMA, firstClose + 1);
        v.doubledShifts = comma != std::string_view::npos && comma < end;
      }
      if (v.unclosed) {
        i = n;
      } else {
        i = close + 1;
        const std::size_t sep = std::min(line.find(COMMA, i), n);
        std::string_view after = line.substr(i, sep - i);
        after = base::Trim(after, base::PADS);
        v.dropped = after;
        v.text.append(after);
        i = sep;
      }
    } else {
      const std::size_t sep = std::min(line.find(COMMA, i), n);
      v.read = line.substr(i, sep - i);
      v.text = std::string(v.read);
      i = sep;
    }
    values.push_back(std::move(v));
    if (i >= n) break;
    ++i;  // the comma; a value follows it, if only an empty one
  }
  return values;
}

std::vector<LineValue> SplitBlank(std::string_view line) {
  std::vector<LineValue> values;
  values.reserve(16);
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (true) {
    while (i < n && IsPad(line[i])) ++i;
    if (i == n) break;
    const std::size_t sep = std::min(line.find(' ', i), n);
    LineValue v;
    v.read = line.substr(i, sep - i);
    v.text = std::string(v.read);
    values.push_back(std::move(v));
    i = sep;
  }
  return values;
}

class Scanner {
 public:
  Scanner(const RawLine &line, const LineRules &rules) : line_(line), rules_(rules) {}

  void Add(FindingKind kind, int field, std::string why) {
    scan_.findings.push_back(Finding{kind, field, std::move(why)});
  }

  std::string Show(std::string_view bytes) const { return Shown(bytes, rules_.encoding); }

  void Value(int f, const LineValue &v) {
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
        return Number(f, field, v.read);
      case 'D':
        return Date(f, v.read);
      case 'L':
        return Logical(f, v.read);
      default:
        return Character(f, field, v.read);
    }
  }

  void Cut(int f, const FieldSpec &field, std::string_view s) {
    Add(FindingKind::CUT, f,
        Show(s) + " is " + Plural(s.size(), "byte", "bytes") + ", the field holds " +
            std::to_string(field.width));
  }

  void Character(int f, const FieldSpec &field, std::string_view read) {
    const std::string_view s = base::TrimRight(read);
    const std::size_t bad = rules_.encoding.FirstInvalid(s);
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

  void Number(int f, const FieldSpec &field, std::string_view read) {
    const std::string_view t = base::Trim(read, base::PADS);
    if (t.empty()) return;
    if (!IsNumberText(t)) {
      Add(FindingKind::NUMBER, f, Show(t) + " is not a number");
      return;
    }
    const std::string_view s = base::TrimRight(read);
    if (s.size() > field.width) return Cut(f, field, s);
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

  LineFindings Run(const LineContext &context) {
    if (!line_.Kept()) {
      Add(FindingKind::LONG_LINE, -1,
          "the line is " + std::to_string(line_.length) + " bytes, more than check looks at");
      return std::move(scan_);
    }
    std::string_view bytes = line_.bytes;
    const unsigned char e = rules_.enclosure;
    if (context.continues && e != 0 && bytes.find(static_cast<char>(e)) != std::string_view::npos) {
      Add(FindingKind::BREAK_IN_ENCLOSURE, -1,
          "the line goes on with a value the line before left open; it is read as a record of "
          "its own");
      return std::move(scan_);
    }
    if (context.first && bytes.starts_with("\xEF\xBB\xBF")) {
      Add(FindingKind::BYTE_ORDER_MARK, 0,
          "a byte order mark (EF BB BF) begins the file; the first field holds it as data");
      bytes.remove_prefix(3);
    }
    scan_.values = SplitLine(bytes, e);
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
    if (line_.end == LineEnd::MARKER && line_.afterMarker > 0) {
      std::string why = "an end marker (0x1A) ends the data here: the " +
                        Plural(line_.afterMarker, "byte", "bytes") + " after it";
      if (line_.linesAfterMarker > 0)
        why += " (" + Plural(line_.linesAfterMarker, "line", "lines") + ")";
      Add(FindingKind::AFTER_END_MARKER, -1, why + " are never read");
    }
    return std::move(scan_);
  }

 private:
  const RawLine &line_;
  const LineRules &rules_;
  LineFindings scan_;
};

}  // namespace

const char *KindName(FindingKind kind) {
  switch (kind) {
    case FindingKind::COUNT:
      return "count";
    case FindingKind::CUT:
      return "cut";
    case FindingKind::SPLIT_CHARACTER:
      return "split-character";
    case FindingKind::NUMBER:
      return "number";
    case FindingKind::DECIMALS:
      return "decimals";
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
    case FindingKind::DIFFERS:
      return "differs";
  }
  return "unknown";
}

std::vector<LineValue> SplitLine(std::string_view bytes, unsigned char enclosure) {
  return enclosure == 0 ? SplitBlank(bytes) : SplitEnclosed(bytes, static_cast<char>(enclosure));
}

LineFindings FindingsOf(const RawLine &line, const LineRules &rules, const LineContext &context) {
  return Scanner(line, rules).Run(context);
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
