// value_text.h - the runtime's own rules for numbers and dates as text, for
// a host that writes, reads or judges values and must agree with the
// conversion services to the byte.
//
// RtFloatToText renders by WriteFixed (padded to its width), RtTextToNumber
// reads by NumberOfText and RtTextToDate accepts exactly the days
// IsCalendarDay names; a host that calls these gets the services' answers
// without a value pool, a width or a field.  In libbrelom; the driver
// never includes it (it has the services).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/runtime_control.h"

namespace brelom {

// ---- Numbers as text -----------------------------------------------------
// The most characters WriteFixed writes for `dec` decimals: a sign, 309
// integer digits (the largest double), the point and the decimals.
constexpr std::size_t FixedTextMax(std::uint32_t dec) {
  return 1 + 309 + 1 + std::size_t{dec};
}

// Writes the finite number `d` with exactly `dec` decimals at `p` and
// answers the end of the text: rounded half away from zero on its shortest
// decimal form (the fewest digits that read back as `d`, so 1.005 gives
// 1.01 and no digit the number does not hold is ever written), a "-" for a
// negative result and never for a zero one, at least one integer digit, no
// padding.  RtFloatToText's text without its blanks.
BRELOM_API char *WriteFixed(char *p, double d, std::uint32_t dec);

// ---- Text as numbers -----------------------------------------------------
// Reads the decimal number `text` into `value`: an optional sign, digits
// with at most one point (a digit at least, before or after it), then
// optionally an exponent (e or E, an optional sign, digits).  The form is
// the caller's to check; the value is the double nearest the decimal
// number, whatever the locale.  Answers false, `value` untouched, when the
// number lies beyond the range of a double (too large, or too small to be
// told from zero).  RtTextToNumber's value for the number it finds within
// its width, which never has an exponent.
BRELOM_API bool NumberOfText(std::string_view text, double &value);

// ---- Dates ---------------------------------------------------------------
// True when year `y`, month `m` and day `d` name a day of the Gregorian
// calendar from 0001-01-01 to 9999-12-31: the days a date value holds and
// RtTextToDate reads, every other text being the empty date.
BRELOM_API bool IsCalendarDay(std::uint32_t y, std::uint32_t m, std::uint32_t d);

}  // namespace brelom
