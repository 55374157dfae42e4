// leading_lines.h - the lines of a table file before its first record, the
// one home of their rule for every command that reads a table (read,
// check, info):
//   - `--skip N` passes the first N lines, and says so once on standard
//     error; a layout's --skip counts the title lines above the table:
//     with --header, passed only when the line after them names the
//     fields, without it only when none of them holds the layout's number
//     of values (a table vrg write made from the file the layout describes
//     has no title lines and no header: its line 1 is its first record, and
//     that is said);
//   - `--header` passes the line after them only when it names the
//     fields: each of its values at a field's place (the driver drops the
//     rest) names a field of the layout, none twice, compared as write's
//     header row is (the exact name, else the folded one, FoldedName).  An
//     unnamed field (`:C:20`) is named by the value at its place when that
//     makes a name and is no number, date or logical of the field's type.
//     A line that does not name the fields is a record, and that is said
//     once on standard error: a layout's --header never drops a record
//     unsaid.
// The lines are the file's raw lines (cli/lines/raw_lines.h), cut where the
// driver cuts them, so line N is the driver's record N.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/layout/field_list.h"
#include "cli/text/encoding.h"
#include "host/host.h"

namespace vrgcli {

struct LeadingLines {
  std::uint64_t skip = 0;          // lines passed before the header line (as many as the file has)
  bool header = false;             // the next line names the fields: no record
  std::vector<std::string> names;  // that line's cells, when it does
  std::vector<std::string> notes;  // what standard error says of these lines
  std::uint64_t Count() const { return skip + (header ? 1 : 0); }
};

// Reads the first lines of `path` (the file the driver opens, `shown` in
// messages) for a layout of `fields` in the mode of `enclosure` (0: blank
// mode): `skip` lines passed (`skipAboveHeader`: only when a header
// follows them), and, when `header` is asked, whether the line after them
// names the fields.  Throws TableError when the file cannot be
// read.
LeadingLines FindLeadingLines(const std::string &path, const std::string &shown, std::uint64_t skip,
                              bool skipAboveHeader, bool header, unsigned char enclosure,
                              const std::vector<FieldSpec> &fields, const Encoding &encoding);

// Why the cells of a line do not name `fields` as a --header line must
// (the rule above), or "" when they do.
std::string NotNaming(const std::vector<std::string> &cells, const std::vector<FieldSpec> &fields,
                      const Encoding &encoding);

// Says the notes of `leading` on standard error, naming `file`, and moves
// the opened `table` past its lines; `each(n)` is called with the line
// number of each line passed, its record loaded.  Answers the line number
// of the first record.  Throws TableError.
std::uint64_t PassLeadingLines(host::Table &table, const std::string &file,
                               const LeadingLines &leading,
                               const std::function<void(std::uint64_t)> &each = {});

}  // namespace vrgcli
