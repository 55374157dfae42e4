// number_text.h - the one text of a number that `vrg read` prints, in
// every output form.
//
// A numeric field's value is printed as the driver's writer would store it
// in that field: the shortest decimal form of the host's number (the
// fewest digits that read back as the same number, so no digit the number
// does not hold is ever printed), rounded half away from zero to the
// field's decimals and padded with zeros: 654.895 in a field of 2 decimals
// prints 654.90, the number read from 1234567890123456789 prints
// 1234567890123456800.  No sign on a zero.  This is the runtime's own
// rendering of the number (host/value_text.h), without its padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cli/input/input_values.h"
#include "host/value_text.h"

namespace vrgcli {

// The most characters either routine writes: a sign, 309 integer digits, the
// point and the decimals (at most 28 in a field of 30).
constexpr std::size_t MAX_NUMBER_TEXT = brelom::FixedTextMax(28);

// Writes the text of an integer with `decimals` zero decimals at `p`;
// answers the end of the text.
char *WriteLong(char *p, std::int32_t n, std::uint32_t decimals);

// Writes the text of a float with `decimals` decimals at `p`; answers the
// end of the text.  A number that is not finite (no text of a field reads
// as one) writes nothing.
char *WriteFloat(char *p, double d, std::uint32_t decimals);

// The significant digits a number holds, the count input values are held
// to: a field's text of more may print as other digits
// ("8967064880459163859" as 8967064880459164000).
constexpr std::size_t NUMBER_DIGITS = MAX_SIGNIFICANT_DIGITS;

// Whether a field's text (`text`, its bytes as the record holds them) may
// print as other digits than its own: it is a number of more than
// NUMBER_DIGITS significant digits with no more than `decimals` decimals
// (more decimals are rounded to the field's, by its layout).  Allocates
// nothing.
bool MayPrintOtherDigits(std::string_view text, std::uint32_t decimals);

// Whether `printed` (a number's text as read prints it) holds the digits of
// the number text `text`: the same integer digits but leading zeros, the
// same decimals but trailing zeros.
bool SameDigits(std::string_view text, std::string_view printed);

}  // namespace vrgcli
