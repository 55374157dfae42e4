// input_values.cpp - input text and JSON values to host values, checked
// against the field they go into.
//
// Besides the form of each value, a character value is checked against
// what the file can give back: its width, and the bytes the table's mode
// would read as the end of the value.  A value the file cannot hold whole
// is refused here rather than cut short in the table.

#include "cli/input/input_values.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "base/trim.h"
#include "base/utf8.h"
#include "base/words.h"
#include "cli/text/shown.h"
#include "frame/host_records.h"
#include "host/value_text.h"

namespace vrgcli {
namespace {

bool Fail(std::string &why, std::string reason) {
  why = std::move(reason);
  return false;
}

void SetLong(host::Value &out, std::int32_t n) {
  out.type = TYPE_LONG;
  out.l = n;
}

void SetFloat(host::Value &out, double d) {
  out.type = TYPE_FLOAT;
  out.d = d;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The significant digits of a decimal number in the places a field of
// `decimals` decimals keeps (10^-decimals and above): its digits `digits`
// with the point after `intDigits` of them, times 10^exponent, without
// leading and trailing zeros.
int SignificantDigits(std::string_view digits, long long intDigits, long long exponent,
                      std::uint32_t decimals) {
  // digits[k] stands at the place 10^(intDigits + exponent - 1 - k).
  const long long lastKept = intDigits + exponent - 1 + static_cast<long long>(decimals);
  long long end = std::min<long long>(static_cast<long long>(digits.size()) - 1, lastKept);
  long long first = 0;
  while (first <= end && digits[static_cast<std::size_t>(first)] == '0') ++first;
  while (end >= first && digits[static_cast<std::size_t>(end)] == '0') --end;
  return end < first ? 0 : static_cast<int>(end - first + 1);
}

std::string TooManyDigits(std::string_view raw, int digits) {
  return Shown(raw) + " has " + std::to_string(digits) +
         " significant digits, and a number keeps " + std::to_string(MAX_SIGNIFICANT_DIGITS) +
         " exactly";
}

// A decimal number: sign, digits with at most one point, an optional
// exponent.  Integers that fit 32 bits become a LONG, all others a FLOAT.
bool NumberFromText(const FieldSpec &field, std::string_view raw, host::Value &out,
                    std::string &why) {
  std::string_view t = base::Trim(raw, base::BLANKS_AND_TABS);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  std::size_t i = (!t.empty() && t.front() == '-') ? 1 : 0;
  const std::size_t intStart = i;
  while (i < t.size() && IsDigit(t[i])) ++i;
  const std::size_t intEnd = i;
  std::size_t fracStart = i, fracEnd = i;
  bool integral = true;
  if (i < t.size() && t[i] == '.') {
    integral = false;
    fracStart = ++i;
    while (i < t.size() && IsDigit(t[i])) ++i;
    fracEnd = i;
  }
  if (intEnd == intStart && fracEnd == fracStart) return Fail(why, Shown(raw) + " is not a number");
  long long exponent = 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    integral = false;
    ++i;
    const bool negative = i < t.size() && t[i] == '-';
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const std::size_t expStart = i;
    while (i < t.size() && IsDigit(t[i])) {
      if (exponent < 100000) exponent = exponent * 10 + (t[i] - '0');
      ++i;
    }
    if (i == expStart) return Fail(why, Shown(raw) + " is not a number");
    if (negative) exponent = -exponent;
  }
  if (i != t.size()) return Fail(why, Shown(raw) + " is not a number");

  // The number as the runtime reads it; an integer of up to 10 digits
  // that fits 32 bits is put as a LONG.
  double d = 0;
  if (!brelom::NumberOfText(t, d) || !std::isfinite(d))
    return Fail(why, Shown(raw) + " is out of range");
  const std::size_t intCount = intEnd - intStart, fracCount = fracEnd - fracStart;
  if (integral && intCount <= 10 && d >= std::numeric_limits<std::int32_t>::min() &&
      d <= std::numeric_limits<std::int32_t>::max()) {
    SetLong(out, static_cast<std::int32_t>(d));
    return true;
  }
  if (exponent == 0 && intCount + fracCount <= MAX_SIGNIFICANT_DIGITS && fracEnd == t.size()) {
    SetFloat(out, d);  // no more digits than a number keeps
    return true;
  }
  // The digits without the point, for counting.
  char small[64];
  std::string large;
  char *digits = small;
  if (intCount + fracCount > sizeof small) {
    large.resize(intCount + fracCount);
    digits = large.data();
  }
  t.copy(digits, intCount, intStart);
  t.copy(digits + intCount, fracCount, fracStart);
  const int significant =
      SignificantDigits(std::string_view(digits, intCount + fracCount),
                        static_cast<long long>(intCount), exponent, field.decimals);
  if (significant > MAX_SIGNIFICANT_DIGITS) return Fail(why, TooManyDigits(raw, significant));
  SetFloat(out, d);
  return true;
}

// YYYY-MM-DD or YYYYMMDD, a real day of the years 1 to 9999; empty text is
// the empty date.
bool DateFromText(std::string_view raw, host::Value &out, std::string &why) {
  std::string_view t = base::Trim(raw, base::BLANKS_AND_TABS);
  out.type = TYPE_DATE;
  out.date = 0;
  if (t.empty()) return true;
  char digits[8];
  if (t.size() == 10 && t[4] == '-' && t[7] == '-') {
    t.copy(digits, 4, 0);
    t.copy(digits + 4, 2, 5);
    t.copy(digits + 6, 2, 8);
  } else if (t.size() == 8) {
    t.copy(digits, 8, 0);
  } else {
    return Fail(why, Shown(raw) + " is not a date (YYYY-MM-DD or YYYYMMDD)");
  }
  unsigned ymd = 0;
  for (char c : digits) {
    if (!IsDigit(c)) return Fail(why, Shown(raw) + " is not a date (YYYY-MM-DD or YYYYMMDD)");
    ymd = ymd * 10 + static_cast<unsigned>(c - '0');
  }
  const unsigned y = ymd / 10000, m = ymd / 100 % 100, d = ymd % 100;
  if (!brelom::IsCalendarDay(y, m, d))
    return Fail(why, Shown(raw) + " is not a day of the calendar");
  out.date = ymd;
  return true;
}

bool LogicFromText(std::string_view raw, host::Value &out, std::string &why) {
  const std::string_view t = base::Trim(raw, base::BLANKS_AND_TABS);
  auto is = [&](std::string_view word) {
    if (t.size() != word.size()) return false;
    for (std::size_t i = 0; i < t.size(); ++i)
      if ((t[i] >= 'A' && t[i] <= 'Z' ? t[i] - 'A' + 'a' : t[i]) != word[i]) return false;
    return true;
  };
  const bool yes = is("true") || is("t") || is("y");
  if (!yes && !is("false") && !is("f") && !is("n"))
    return Fail(why, Shown(raw) + " is not a logical (true/false/T/F/Y/N)");
  out.type = TYPE_LOGIC;
  out.l = yes ? 1 : 0;
  return true;
}

// Trailing blanks are dropped (the file does not keep them); the rest must
// fit the width and read back whole in the table's mode.
bool StringFromText(const FieldSpec &field, std::string_view raw, const ValueRules &rules,
                    std::string &room, host::Value &out, std::string &why) {
  std::string_view t = base::TrimRight(raw);
  const bool utf8 = rules.encoding && rules.encoding->IsUtf8();
  if (rules.encoding && !utf8) {
    // The text in the table's set is the value's own.
    const std::size_t bad = rules.encoding->FromUtf8(t, room);
    if (bad != Encoding::ALL)
      return Fail(why, Shown(raw) + " holds the character " + CharacterShown(t.substr(bad)) +
                           ", which " + CharsetName(rules.encoding->charset()) + " cannot hold");
    t = room;
  }
  if (t.size() > field.width)
    return Fail(why, Shown(raw) + " is " + std::to_string(t.size()) + " bytes, the field holds " +
                         std::to_string(field.width));
  // Bytes of a UTF-8 table below `sequenceEnd` belong to a sequence
  // already found valid.
  std::size_t sequenceEnd = 0;
  const std::uint64_t high = utf8 ? base::HIGH_BITS : 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    // Eight bytes at a time past words with no byte at or below the blank,
    // no enclosure byte and, in a UTF-8 table, no byte of a sequence.
    if (i + 8 <= t.size() && (i & 7) == 0) {
      const std::uint64_t w = base::LoadWord(t.data() + i);
      if (!(base::BytesBelow(w, 0x21) | (w & high) |
            (rules.enclosure ? base::EqualBytes(w, rules.enclosure) : 0))) {
        i += 7;
        continue;
      }
    }
    const char c = t[i];
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80 && utf8 && i >= sequenceEnd) {
      const std::size_t n = base::Utf8SequenceAt(t.substr(i));
      if (n == 0)
        return Fail(why, Shown(raw, *rules.encoding) + " holds " + CharacterShown(t.substr(i)) +
                             ", which starts no UTF-8 character (the input is read as UTF-8)");
      sequenceEnd = i + n;
    }
    if (u > ' ' && u != rules.enclosure) continue;
    if (u == 0) return Fail(why, Shown(raw) + " holds a NUL byte");
    if (u == '\r' || u == '\n' || u == 0x1A)
      return Fail(
          why, Shown(raw) + " holds a line break (or end marker) that a table line cannot store");
    if (rules.enclosure == 0 && u == ' ')
      return Fail(why, Shown(raw) + " holds a blank, which ends a value in blank mode");
    if (rules.enclosure != 0 && u == rules.enclosure)
      return Fail(why, Shown(raw) + " holds the enclosure byte " + Shown(std::string_view(&c, 1)) +
                           ", which ends a value (--enclosure can choose another byte)");
  }
  out.type = TYPE_STRING;
  out.s = t;
  return true;
}

}  // namespace

std::string NotA(const FieldSpec &field) {
  switch (field.kind) {
    case 'N':
      return " is not a number";
    case 'D':
      return " is not a date (a string YYYY-MM-DD or YYYYMMDD)";
    case 'L':
      return " is not a logical (true or false)";
    default:
      return " is not a string";
  }
}

bool FromText(const FieldSpec &field, std::string_view text, const ValueRules &rules,
              std::string &room, host::Value &out, std::string &why) {
  out.type = host::NO_VALUE;
  if ((field.kind == 'N' || field.kind == 'L') && base::Trim(text, base::BLANKS_AND_TABS).empty())
    return true;
  switch (field.kind) {
    case 'N':
      return NumberFromText(field, text, out, why);
    case 'D':
      return DateFromText(text, out, why);
    case 'L':
      return LogicFromText(text, out, why);
    default:
      return StringFromText(field, text, rules, room, out, why);
  }
}

bool FromJsonInteger(const FieldSpec &field, bool negative, std::uint64_t magnitude,
                     host::Value &out, std::string &why) {
  out.type = host::NO_VALUE;
  char text[24];
  char *p = text;
  if (negative) *p++ = '-';
  p = std::to_chars(p, text + sizeof text, magnitude).ptr;
  if (field.kind != 'N') return Fail(why, std::string(text, p) + NotA(field));
  return NumberFromText(field, std::string_view(text, static_cast<std::size_t>(p - text)), out,
                        why);
}

bool FromJsonNumber(const FieldSpec &field, std::string_view text, double value, host::Value &out,
                    std::string &why) {
  out.type = host::NO_VALUE;
  if (field.kind != 'N') return Fail(why, std::string(text) + NotA(field));
  if (!std::isfinite(value)) return Fail(why, std::string(text) + " is out of range");
  return NumberFromText(field, text, out, why);
}

bool FromJsonLogic(const FieldSpec &field, bool value, host::Value &out, std::string &why) {
  out.type = host::NO_VALUE;
  if (field.kind != 'L') return Fail(why, std::string(value ? "true" : "false") + NotA(field));
  out.type = TYPE_LOGIC;
  out.l = value ? 1 : 0;
  return true;
}

bool LeavesFieldBlank(const host::Value &value) {
  if (value.Absent()) return true;
  if (value.type == TYPE_STRING) return base::TrimRight(value.s).empty();
  if (value.type == TYPE_DATE) return value.date == 0;
  return false;
}

std::string NumberShown(const host::Value &value) {
  char text[64];
  const auto r = value.type == TYPE_LONG ? std::to_chars(text, text + sizeof text, value.l)
                                         : std::to_chars(text, text + sizeof text, value.d);
  return std::string(text, r.ptr);
}

}  // namespace vrgcli
