// input_values.cpp - input text and JSON values to host values, checked
// against the field they go into.
//
// Besides the form of each value, a character value is checked against
// what the file can give back: its width, and the bytes the table's mode
// would read as the end of the value.  A value the file cannot hold whole
// is refused here rather than cut short in the table.

#include "cli/input_values.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace vrgcli {
namespace {

// Converts one text or JSON value into the host value its field's kind calls for, or into a
// message saying why it cannot. FromText and FromJson pick the converter by kind, and JSON strings
// end up in the same text converters as CSV cells, so both inputs accept the same forms. Results
// travel as Converted: Ok sets the value, Fail the error, and an empty one means nothing is put.
// Nothing is kept between calls.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

Converted Fail(std::string why) {
  return Converted{std::nullopt, std::move(why)};
}
Converted Ok(host::Value v) {
  return Converted{std::move(v), {}};
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A decimal number: sign, digits with at most one point, an optional
// exponent.  Integers that fit 32 bits become a LONG, all others a FLOAT.
Converted NumberFromText(std::string_view raw) {
  std::string_view t = TrimBlanks(raw);
  const std::string shown = Shown(raw) + " is not a number";
  // std::from_chars takes no leading plus sign, so it is removed before the conversion.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  std::size_t i = (!t.empty() && t.front() == '-') ? 1 : 0;
  std::size_t digits = 0;
  bool integral = true;
  while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    integral = false;
    ++i;
    while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  }
  // Digits on either side of the point will do: "5." and ".5" pass, while "." and "-" have none
  // and fail.
  if (digits == 0) return Fail(shown);
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    integral = false;
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const std::size_t expStart = i;
    while (i < t.size() && IsDigit(t[i])) ++i;
    if (i == expStart) return Fail(shown);
  }
  if (i != t.size()) return Fail(shown);

  const char *end = t.data() + t.size();
  // "2147483647" becomes a LONG. "2147483648" fits 64 bits but not 32, and a longer run of digits
  // can fail the 64-bit conversion; both fall through to the FLOAT below.
  if (integral) {
    std::int64_t n = 0;
    auto [p, ec] = std::from_chars(t.data(), end, n);
    if (ec == std::errc() && p == end && n >= std::numeric_limits<std::int32_t>::min() &&
        n <= std::numeric_limits<std::int32_t>::max())
      return Ok(host::Value::Long(static_cast<std::int32_t>(n)));
  }
  double d = 0;
  // The form was checked above, so a failure here is one of magnitude, as with "1e400".
  auto [p, ec] = std::from_chars(t.data(), end, d);
  if (ec != std::errc() || p != end || !std::isfinite(d))
    return Fail(Shown(raw) + " is out of range");
  return Ok(host::Value::Float(d));
}

// Gregorian rule: 2000 and 2024 are leap years, 1900 and 2023 are not.
bool LeapYear(unsigned y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month indexes the table, so m must be 1 to 12 before this is called.
unsigned DaysIn(unsigned y, unsigned m) {
  static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && LeapYear(y) ? 29 : days[m - 1];
}

// YYYY-MM-DD or YYYYMMDD, a real day of the years 1 to 9999; empty text is
// the empty date.
Converted DateFromText(std::string_view raw) {
  std::string_view t = TrimBlanks(raw);
  if (t.empty()) return Ok(host::Value::Date(0));
  // Stays empty when the text has neither accepted shape, and the length test below then refuses
  // it.
  std::string digits;
  if (t.size() == 10 && t[4] == '-' && t[7] == '-') {
    digits =
        std::string(t.substr(0, 4)) + std::string(t.substr(5, 2)) + std::string(t.substr(8, 2));
  } else if (t.size() == 8) {
    digits = std::string(t);
  }
  const std::string shown = Shown(raw) + " is not a date (YYYY-MM-DD or YYYYMMDD)";
  if (digits.size() != 8) return Fail(shown);
  for (char c : digits) {
    if (!IsDigit(c)) return Fail(shown);
  }
  // Eight checked digits cannot overflow or throw here. "2024-02-29" gives 20240229, which splits
  // into year 2024, month 2 and day 29.
  const unsigned ymd = static_cast<unsigned>(std::stoul(digits));
  const unsigned y = ymd / 10000, m = ymd / 100 % 100, d = ymd % 100;
  // The order matters: the month is tested before DaysIn uses it as an index. 20230229 fails here
  // because February 2023 has 28 days.
  if (y < 1 || m < 1 || m > 12 || d < 1 || d > DaysIn(y, m))
    return Fail(Shown(raw) + " is not a day of the calendar");
  return Ok(host::Value::Date(ymd));
}

Converted LogicFromText(std::string_view raw) {
  std::string t(TrimBlanks(raw));
  // The cast keeps bytes above 0x7F from reaching std::tolower as negative values, which it does
  // not allow.
  for (char &c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (t == "true" || t == "t" || t == "y") return Ok(host::Value::Logic(true));
  if (t == "false" || t == "f" || t == "n") return Ok(host::Value::Logic(false));
  return Fail(Shown(raw) + " is not a logical (true/false/T/F/Y/N)");
}

// Trailing blanks are dropped (the file does not keep them); the rest must
// fit the width and read back whole in the table's mode.
Converted StringFromText(const FieldSpec &field, std::string_view raw, const ValueRules &rules) {
  std::string_view t = raw;
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  // Declared outside the block because t may point into it until the function returns.
  std::string converted;
  if (rules.encoding && !rules.encoding->IsUtf8()) {
    const std::size_t bad = rules.encoding->FromUtf8(t, converted);
    // A result other than ALL is the offset in t of the character that could not be converted,
    // which the message shows.
    if (bad != Encoding::ALL)
      return Fail(Shown(raw) + " holds the character " + CharacterShown(t.substr(bad)) +
                  ", which " + CharsetName(rules.encoding->charset()) + " cannot hold");
    t = converted;
  }
  // The width is counted in bytes of the table's character set, after conversion and without
  // trailing blanks, so it can differ from the number of characters typed.
  if (t.size() > field.width)
    return Fail(Shown(raw) + " is " + std::to_string(t.size()) + " bytes, the field holds " +
                std::to_string(field.width));
  // These tests also run on the converted bytes, since those are what gets stored. Comparing as
  // unsigned lets an enclosure byte above 0x7F match where char is signed.
  for (char c : t) {
    const auto u = static_cast<unsigned char>(c);
    if (u == 0) return Fail(Shown(raw) + " holds a NUL byte");
    if (rules.enclosure == 0 && u == ' ')
      return Fail(Shown(raw) + " holds a blank, which ends a value in blank mode");
    if (rules.enclosure != 0 && u == rules.enclosure)
      return Fail(Shown(raw) + " holds the enclosure byte, which ends a value");
  }
  return Ok(host::Value::String(std::string(t)));
}

}  // namespace

Converted FromText(const FieldSpec &field, std::string_view text, const ValueRules &rules) {
  // Dates are left out because DateFromText turns blank text into the empty date, which is a value
  // to put; a blank number or logical puts nothing.
  if ((field.kind == 'N' || field.kind == 'L') && TrimBlanks(text).empty()) return Converted{};
  switch (field.kind) {
    case 'N':
      return NumberFromText(text);
    case 'D':
      return DateFromText(text);
    case 'L':
      return LogicFromText(text);
    default:
      return StringFromText(field, text, rules);
  }
}

Converted FromJson(const FieldSpec &field, const nlohmann::json &value, const ValueRules &rules) {
  switch (field.kind) {
    case 'N':
      // True for both of the library's integer types. They are read separately because an unsigned
      // value above the signed 64-bit range would not survive get<std::int64_t>.
      if (value.is_number_integer()) {
        // Unsigned and signed JSON integers alike; out of 32 bits they are floats.
        if (value.is_number_unsigned()) {
          const auto u = value.get<std::uint64_t>();
          if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            return Ok(host::Value::Long(static_cast<std::int32_t>(u)));
          // A double holds integers exactly only up to 2^53, so larger ones may be rounded.
          return Ok(host::Value::Float(static_cast<double>(u)));
        }
        const auto n = value.get<std::int64_t>();
        if (n >= std::numeric_limits<std::int32_t>::min() &&
            n <= std::numeric_limits<std::int32_t>::max())
          return Ok(host::Value::Long(static_cast<std::int32_t>(n)));
        return Ok(host::Value::Float(static_cast<double>(n)));
      }
      // A number written with a point or exponent stays a FLOAT even when whole: 5.0 is not turned
      // into a LONG.
      if (value.is_number_float()) {
        const double d = value.get<double>();
        if (!std::isfinite(d)) return Fail(value.dump() + " is out of range");
        return Ok(host::Value::Float(d));
      }
      // Goes through FromText rather than NumberFromText so that a blank string leaves the field
      // blank instead of failing as a number.
      if (value.is_string()) return FromText(field, value.get_ref<const std::string &>(), rules);
      return Fail(value.dump() + " is not a number");
    case 'D':
      if (value.is_string()) return DateFromText(value.get_ref<const std::string &>());
      return Fail(value.dump() + " is not a date (a string YYYY-MM-DD or YYYYMMDD)");
    case 'L':
      if (value.is_boolean()) return Ok(host::Value::Logic(value.get<bool>()));
      if (value.is_string()) return FromText(field, value.get_ref<const std::string &>(), rules);
      return Fail(value.dump() + " is not a logical (true or false)");
    default:
      if (value.is_string())
        return StringFromText(field, value.get_ref<const std::string &>(), rules);
      return Fail(value.dump() + " is not a string");
  }
}

bool LeavesFieldBlank(const host::Value &value) {
  // An empty string counts as blank too, since the search finds nothing in it. Numbers and
  // logicals reach the final return and are never blank, zero and false included.
  if (value.type == TYPE_STRING) return value.s.find_first_not_of(' ') == std::string::npos;
  if (value.type == TYPE_DATE) return value.date == 0;
  return false;
}

std::string Shown(std::string_view text) {
  std::string out = "\"";
  std::size_t n = 0;
  for (char c : text) {
    // Counts bytes of the input, not of the output, so escapes can make the result longer than 40.
    // Exactly 40 bytes are shown whole; the 41st brings the dots.
    if (++n > 40) {
      out += "...";
      break;
    }
    // Bytes from 0x80 up are not escaped, so UTF-8 letters stay readable in the message.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

}  // namespace vrgcli
