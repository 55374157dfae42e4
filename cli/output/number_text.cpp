// number_text.cpp - a field's numbers as text: the runtime's fixed-point
// rendering without its padding.

#include "cli/output/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "base/trim.h"
#include "host/value_text.h"

namespace vrgcli {
namespace {

// A number's text cut into its digits: [blanks][sign]int[.frac][blanks].
struct NumberDigits {
  std::string_view integer, fraction;
  bool ok = false;
};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

NumberDigits DigitsOf(std::string_view text) {
  NumberDigits d;
  text = base::Trim(text, base::PADS);
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  const std::size_t start = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  d.integer = text.substr(start, i - start);
  if (i < text.size() && text[i] == '.') {
    const std::size_t frac = ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    d.fraction = text.substr(frac, i - frac);
  }
  d.ok = i == text.size() && !(d.integer.empty() && d.fraction.empty());
  // Leading zeros of the integer and trailing zeros of the decimals say
  // nothing of the number.
  while (!d.integer.empty() && d.integer.front() == '0') d.integer.remove_prefix(1);
  while (!d.fraction.empty() && d.fraction.back() == '0') d.fraction.remove_suffix(1);
  return d;
}

}  // namespace

char *WriteLong(char *p, std::int32_t n, std::uint32_t decimals) {
  p = std::to_chars(p, p + 16, n).ptr;
  if (decimals == 0) return p;
  *p++ = '.';
  std::memset(p, '0', decimals);
  return p + decimals;
}

char *WriteFloat(char *p, double d, std::uint32_t decimals) {
  if (!std::isfinite(d)) return p;
  return brelom::WriteFixed(p, d, decimals);
}

bool MayPrintOtherDigits(std::string_view text, std::uint32_t decimals) {
  if (text.size() <= NUMBER_DIGITS) return false;  // too short for more digits
  const NumberDigits d = DigitsOf(text);
  if (!d.ok || d.fraction.size() > decimals) return false;
  // Significant: from the first digit not zero to the last one not zero
  // (the integer has no leading zeros left, the decimals no trailing ones).
  std::string_view first = d.integer.empty() ? d.fraction : d.integer;
  std::string_view last = d.fraction.empty() ? d.integer : d.fraction;
  std::size_t count = d.integer.size() + d.fraction.size();
  while (!first.empty() && first.front() == '0') first.remove_prefix(1), --count;
  while (!last.empty() && last.back() == '0') last.remove_suffix(1), --count;
  return count > NUMBER_DIGITS;
}

bool SameDigits(std::string_view text, std::string_view printed) {
  const NumberDigits a = DigitsOf(text), b = DigitsOf(printed);
  return a.integer == b.integer && a.fraction == b.fraction;
}

}  // namespace vrgcli
