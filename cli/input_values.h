// input_values.h - turning one input value into the host value that is put
// into its field.
//
// The host type follows the field: a character field takes a STRING, a
// numeric field a LONG (an integer that fits 32 bits) or a FLOAT, a date
// field a DATE (from YYYY-MM-DD or YYYYMMDD; empty text is the empty date),
// a logical field a LOGIC (true/false/T/F/Y/N, any case).  These are pure
// functions: they answer the value or the reason it cannot be one, and the
// caller adds the input line and the field to the message.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "cli/encoding.h"
#include "cli/field_list.h"
#include "host/host.h"

namespace vrgcli {

// What the table's mode lets a character value hold so that it reads back
// whole: in enclosure mode no enclosure byte; in blank mode no blank at all.
// Character values are converted into the table's character set, and a
// character it cannot hold is refused.
struct ValueRules {
  unsigned char enclosure = '"';       // 0 for blank mode
  const Encoding *encoding = nullptr;  // the table's set; none: UTF-8, taken as it is
  bool columnsByPosition = false;      // CSV input without a header row (write --no-header)
};

// A converted value, or why there is none.  Neither a value nor an error
// means there is nothing to put: blank text for a numeric or logical field
// leaves it blank.
struct Converted {
  std::optional<host::Value> value;
  std::string error;  // e.g. "\"abc\" is not a number"
};

// From the text of a CSV cell (never empty: an empty cell is not put).
Converted FromText(const FieldSpec &field, std::string_view text, const ValueRules &rules);

// From a JSON value (never null: null is not put).  Numbers and logicals may
// also come as strings in the forms FromText takes.
Converted FromJson(const FieldSpec &field, const nlohmann::json &value, const ValueRules &rules);

// Whether a value, once put, leaves its field blank in the file (so that in
// blank mode the values after it would move one field to the left).
bool LeavesFieldBlank(const host::Value &value);

// A value shown in a message: quoted, control bytes as \xNN, cut to 40 bytes.
std::string Shown(std::string_view text);

}  // namespace vrgcli
