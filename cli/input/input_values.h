// input_values.h - turning one input value into the host value that is put
// into its field.
//
// The host type follows the field: a character field takes a STRING, a
// numeric field a LONG (an integer that fits 32 bits) or a FLOAT, a date
// field a DATE (from YYYY-MM-DD or YYYYMMDD; empty text is the empty date),
// a logical field a LOGIC (true/false/T/F/Y/N, any case).  A value the file
// could not give back as it was given is refused:
//   - a number with more than 15 significant digits in the places the
//     field keeps (a host number holds about 15 decimal digits exactly, so
//     more would be stored changed);
//   - a character value longer than its field, or holding a NUL, a line
//     break or the end marker, or the byte that ends a value in the
//     table's mode;
//   - for a UTF-8 table, a character value that is not valid UTF-8
//     (base/utf8.h): a byte that starts no character would go into the
//     table as no character either (for any other set it is a character
//     the set cannot hold).
// These are pure functions: they fill the value (a host::Value, typed as it
// is put; no value, NO_VALUE, puts nothing and leaves the field blank) or
// answer why there is none, and the caller adds the input line and the
// field to the message.  The text of a STRING views the input's own text,
// or the room the caller gives for it converted into the table's set
// (kept from record to record); either must outlive the value's put.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cli/layout/field_list.h"
#include "cli/text/encoding.h"
#include "host/host.h"

namespace vrgcli {

// What the table's mode lets a character value hold so that it reads back
// whole: in enclosure mode no enclosure byte; in blank mode no blank at all.
// Character values are converted into the table's character set, and a
// character it cannot hold is refused.
struct ValueRules {
  unsigned char enclosure = '"';  // 0 for blank mode
  // The table's set; none: the input's bytes are the host's own, taken as
  // they are (--translate without --encoding: the driver translates them).
  const Encoding *encoding = nullptr;
  bool columnsByPosition = false;  // CSV input without a header row (write --no-header)
  char separator = ',';            // between CSV input values (-d/-t, delimiter.h)
  std::uint64_t skipLines = 0;     // lines above CSV input's header row (a layout's --skip)
};

// The most significant digits a number may have.
constexpr int MAX_SIGNIFICANT_DIGITS = 15;

// From the text of a CSV cell or a JSON string (which must stay valid as
// long as the value), converted into the table's set in `room` when the set
// is not UTF-8.  Blank text for a numeric or logical field puts nothing.
// Answers false, with the reason in `why`, when the text is no value for
// the field.
bool FromText(const FieldSpec &field, std::string_view text, const ValueRules &rules,
              std::string &room, host::Value &out, std::string &why);

// From a JSON number: an integer (`negative` and its magnitude) or the text
// of any other number with the double the parser read from it.
bool FromJsonInteger(const FieldSpec &field, bool negative, std::uint64_t magnitude,
                     host::Value &out, std::string &why);
bool FromJsonNumber(const FieldSpec &field, std::string_view text, double value, host::Value &out,
                    std::string &why);
// From a JSON true or false.
bool FromJsonLogic(const FieldSpec &field, bool value, host::Value &out, std::string &why);

// " is not a number" and the like: what a JSON value of the wrong kind is
// not, for the field's type.
std::string NotA(const FieldSpec &field);

// Whether a value, once put, leaves its field blank in the file (so that in
// blank mode the values after it would move one field to the left).
// No value leaves it blank too.
bool LeavesFieldBlank(const host::Value &value);

// The text of a host number value in a message: its shortest form.
std::string NumberShown(const host::Value &value);

}  // namespace vrgcli
