// table_options.h - the options of a table's file that the command line
// gives (a layout may give the first two as option lines, layout.h): the
// byte that encloses values or blank mode, and the host's translation.
#pragma once

#include <string>

namespace vrgcli {

struct TableOptions {
  std::string enclosure;   // --enclosure as given: one byte, or 0xNN
  bool blank = false;      // --blank
  bool translate = false;  // --translate
};

// The enclosure byte the options select (0 for blank mode).  Throws
// UsageError for a value that is not one byte, or a byte that cannot
// enclose (NUL, CR, LF, 0x1A, comma, blank).
unsigned char EnclosureByte(const TableOptions &options);

}  // namespace vrgcli
