// delimiter.h - the separator of CSV input (-d/--delimiter, -t/--tab).
//
// A table is always comma- or blank-separated: that is the driver's format.
// CSV input to `write` (and the file `sniff -d` looks at) may use another
// single byte between its values, so that a semicolon- or tab-separated
// file converts in one command.
#pragma once

#include <optional>
#include <string>

namespace vrgcli {

// The byte that separates CSV input values: ',' when neither option is
// given, a tab for `tab`, else the one byte of `delimiter` ("\t" is taken
// for a tab too).  Throws UsageError naming why for a value that cannot
// separate values: empty, more than one byte, the enclosure byte, a blank,
// CR, LF, 0x1A or NUL.
char DelimiterByte(const std::optional<std::string> &delimiter, bool tab, unsigned char enclosure);

}  // namespace vrgcli
