// table_options.cpp - the enclosure byte of the table options.

#include "cli/layout/table_options.h"

#include <cstdlib>

#include "cli/errors.h"

namespace vrgcli {

// Turns the table options into one enclosure byte: blank mode wins over any enclosure given, an
// empty one means the double quote, and a literal byte and a hex form pass the same final check.
unsigned char EnclosureByte(const TableOptions &options) {
  if (options.blank) return 0;
  if (options.enclosure.empty()) return '"';
  unsigned char c = 0;
  const std::string &e = options.enclosure;
  if (e.size() == 1) {
    c = static_cast<unsigned char>(e[0]);
  } else if (e.size() == 4 && e[0] == '0' && (e[1] == 'x' || e[1] == 'X')) {
    char *end = nullptr;
    const unsigned long v = std::strtoul(e.c_str() + 2, &end, 16);
    // The parse stops at the first character that is no hex digit: 0x27 gives 39, 0x2G stops at G
    // and is refused.
    if (*end != '\0') throw UsageError("--enclosure " + e + ": not a byte in the form 0xNN");
    c = static_cast<unsigned char>(v);
  } else {
    throw UsageError("--enclosure takes one byte (or 0xNN), not \"" + e + "\"");
  }
  // Zero already stands for blank mode in the result, so 0x00 cannot be an enclosure too.
  if (c == 0 || c == '\r' || c == '\n' || c == 0x1A || c == ',' || c == ' ')
    throw UsageError("--enclosure: that byte cannot enclose a value (use --blank for blank mode)");
  return c;
}

}  // namespace vrgcli
