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

}  // namespace vrgcli
