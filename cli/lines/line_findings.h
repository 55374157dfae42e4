// line_findings.h - one line of a table file against its fields: the values the
// line says it holds, and every reason the record the driver reads from it
// would hold something else.
//
// This is where `vrg check` and `vrg sniff` look at lines; both take the
// records themselves from the driver.  A line is split as its writer meant
// it (a doubled enclosure as an escape, bytes after a closing enclosure as
// part of the value) and, beside that, as the driver's reader takes it in
// (its states, walked by cli/lines/reader_walk.h), each value cut to its
// field's width.  Where the two differ, where the reader drops what the
// line holds (the pads before a bare character value, a last line that
// reads as blank), or a value cannot be read as its field's type or held
// by the host's number, there is a finding.  Pure: no file, no driver, no
// state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/layout/field_list.h"
#include "cli/lines/raw_lines.h"
#include "cli/text/encoding.h"

namespace vrgcli {

enum class FindingKind {
  COUNT,               // more or fewer values than fields
  CUT,                 // a value longer than its field
  LEADING_BLANKS,      // blanks or NULs before a character value, dropped by the reader
  SPLIT_CHARACTER,     // a UTF-8 value cut inside a character
  NUMBER,              // numeric text that is not a number
  DECIMALS,            // a number with more decimals than its field
  PRECISION,           // a number with more digits than the host's number holds
  DATE,                // a date that is not a date
  LOGICAL,             // a logical that is not a logical mark
  DOUBLED_ENCLOSURE,   // an enclosure doubled as an escape
  AFTER_ENCLOSURE,     // bytes between a closing enclosure and the comma
  BREAK_IN_ENCLOSURE,  // a line end or 0x1A inside an enclosure
  BYTE_ORDER_MARK,     // a byte order mark before the first value
  AFTER_END_MARKER,    // data after the end marker 0x1A
  ENCODING,            // bytes that are no character of the table's set
  LONG_LINE,           // a line too long to be looked at whole
  SKIPPED_RECORD,      // a line --skip passes that reads as a record of the layout
  DROPPED_LINE,        // a last line the reader takes for the end of the data
  DIFFERS,             // the record differs from the line for no reason above
};
constexpr int FINDING_KINDS = static_cast<int>(FindingKind::DIFFERS) + 1;
const char *KindName(FindingKind kind);  // "count", "cut", ... as reports name them

struct Finding {
  FindingKind kind;
  int field;        // index into the fields, or -1 for the line
  std::string why;  // what and why, without the line and the field

  bool operator==(const Finding &) const = default;
};

// One value of a line.
struct LineValue {
  std::string text;            // what the line says (escapes undone)
  std::string_view read;       // the bytes the reader takes, before the cut
  std::string_view lead;       // the blanks and NULs before it (before the enclosure)
  bool enclosed = false;       // opened with the enclosure
  bool doubled = false;        // holds an enclosure doubled as an escape
  bool doubledShifts = false;  // ... with a comma after it, where the reader moves on
  std::string_view dropped;    // bytes after the closing enclosure (blanks aside)
  bool unclosed = false;       // the line ended inside the enclosure
  // FindingsOf, a numeric field's value of number text: the number it
  // stands for, as the host reads it, found by the same pass that tells the
  // text a number.
  bool numeric = false;
  double number = 0;
};

// Splits `bytes` (a line without its line end) into its values in the mode
// of `enclosure` (0: blank mode).  In enclosure mode there is always one
// value more than there are commas outside enclosures; in blank mode the
// values are the runs of bytes between blanks.
std::vector<LineValue> SplitLine(std::string_view bytes, unsigned char enclosure);
// The same into `values`, whose storage is reused, each value's `text`
// made only where an escape is undone (a doubled enclosure), as
// FindingsOf's are: for a caller that splits line after line.
void SplitLineInto(std::string_view bytes, unsigned char enclosure, std::vector<LineValue> &values);

// How the driver reads the lines of one table: its fields, its mode and its
// character set.
struct LineRules {
  const std::vector<FieldSpec> &fields;
  unsigned char enclosure;   // 0: blank mode
  const Encoding &encoding;  // the table's character set
};

struct LineContext {
  bool first = false;      // the file's first line, where a byte order mark may stand
  bool continues = false;  // the line before ended inside an enclosure
};

struct LineFindings {
  std::vector<LineValue> values;
  std::vector<Finding> findings;
  bool endsInsideEnclosure = false;  // for the next line's context
};

// The values and findings of `line`.  The values' `text` is made only
// where an escape is undone (a doubled enclosure); `read` and `dropped`
// give the others'.
LineFindings FindingsOf(const RawLine &line, const LineRules &rules, const LineContext &context);
// The same into `scan`, whose storage is reused: for a caller that looks
// at line after line.
void FindingsOf(const RawLine &line, const LineRules &rules, const LineContext &context,
                LineFindings &scan);

// Whether the fields the findings of `scan` leave unnamed hold what the
// line says, value for value, if the reader read it as the scanner did:
// no finding on the whole line, no value that moves the ones after it.
// Those fields are then held against the record (HoldsLineValue) too.
bool OthersStayInPlace(const LineFindings &scan);
bool Named(const LineFindings &scan, int field);  // a finding on `field`

// Whether the driver's value `v` for `field` is what the line's bytes
// `read` (LineValue::read, cut to nothing) say: the same characters but
// trailing blanks, the same number, date or logical.  What `vrg check`
// holds each record against when the scanner found nothing on its line.
bool HoldsLineValue(const FieldSpec &field, std::string_view read, const host::Value &v);
// The same for a value FindingsOf gave, whose number is known already.
bool HoldsLineValue(const FieldSpec &field, const LineValue &value, const host::Value &v);

// Text forms shared with the commands.
bool IsNumberText(std::string_view trimmed);   // [+-]digits[.digits], a digit at least
bool IsDateText(std::string_view text);        // YYYYMMDD, a day of the calendar
bool IsIsoDateText(std::string_view text);     // YYYY-MM-DD, a day of the calendar
bool IsLogicalMark(std::string_view trimmed);  // one of T F Y N, any case

}  // namespace vrgcli
