// leading_lines.cpp - the lines before a table's first record: found in the
// file's raw lines, said, and passed in the driver.

#include "cli/table/leading_lines.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/trim.h"
#include "cli/errors.h"
#include "cli/layout/layout.h"
#include "cli/lines/line_findings.h"
#include "cli/lines/raw_lines.h"
#include "cli/notes.h"
#include "cli/table/table_setup.h"
#include "cli/text/shown.h"

namespace vrgcli {
namespace {

// Whether `cell` can name the unnamed field `field` at its place: it makes
// a name, and is no value a field of that type would read.
bool NamesUnnamed(std::string_view cell, const FieldSpec &field) {
  if (NameFromHeader(cell, "").empty()) return false;
  switch (field.kind) {
    case 'N':
      return !IsNumberText(cell);
    case 'D':
      return !IsDateText(cell) && !IsIsoDateText(cell);
    case 'L':
      return !IsLogicalMark(cell);
    default:
      return true;
  }
}

// Whether `bytes` read as a record of `fields`: a value for each, and each
// a value of its field's type (blank fits every type).  A layout of
// character fields alone takes any line with their number of values.
bool ReadsAsRecord(std::string_view bytes, unsigned char enclosure,
                   const std::vector<FieldSpec> &fields) {
  const std::vector<LineValue> values = SplitLine(bytes, enclosure);
  if (values.size() != fields.size()) return false;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string_view text = base::Trim(values[i].text, base::PADS);
    if (text.empty()) continue;
    switch (fields[i].kind) {
      case 'N':
        if (!IsNumberText(text)) return false;
        break;
      case 'D':
        if (!IsDateText(text) && !IsIsoDateText(text)) return false;
        break;
      case 'L':
        if (!IsLogicalMark(text)) return false;
        break;
      default:
        break;
    }
  }
  return true;
}

}  // namespace

// The cells after the last field's place are none of the record (the
// driver drops them) and are not asked.
std::string NotNaming(const std::vector<std::string> &cells, const std::vector<FieldSpec> &fields,
                      const Encoding &encoding) {
  const FieldIndex index(fields);
  std::vector<bool> seen(fields.size(), false);
  for (std::size_t c = 0; c < cells.size() && c < fields.size(); ++c) {
    const std::string_view name = base::Trim(cells[c], base::LINE_SPACE);
    // As write's header row is matched: the exact name, else the name made
    // of the cell at its own place, else the folded name.
    int i = index.Find(name);
    if ((i < 0 || seen[static_cast<std::size_t>(i)]) && !seen[c] && !fields[c].name.empty() &&
        NamesFieldAtPlace(name, fields[c].name, c))
      i = static_cast<int>(c);
    if (name.empty() && i < 0) return "value " + std::to_string(c + 1) + " is empty";
    if (i >= 0 && fields[static_cast<std::size_t>(i)].name.empty()) i = -1;
    std::string others;
    if (i < 0) i = FindFoldedField(fields, name, others);
    if (i == -2) return Shown(name, encoding) + " could name " + others;
    if (i < 0 && c < fields.size() && fields[c].name.empty() && NamesUnnamed(name, fields[c]))
      i = static_cast<int>(c);
    if (i < 0) return Shown(name, encoding) + " names no field";
    const auto field = static_cast<std::size_t>(i);
    if (seen[field])
      return Shown(name, encoding) + " names " +
             (fields[field].name.empty() ? "field " + std::to_string(field + 1)
                                         : fields[field].name) +
             " again";
    seen[field] = true;
  }
  return "";
}

LeadingLines FindLeadingLines(const std::string &path, const std::string &shown, std::uint64_t skip,
                              bool skipAboveHeader, bool header, unsigned char enclosure,
                              const std::vector<FieldSpec> &fields, const Encoding &encoding) {
  LeadingLines leading;
  if (skip == 0 && !header) return leading;
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (!f)
    throw TableError(shown + ": cannot open it to read its first lines: " + std::strerror(errno));
  struct Closer {
    std::FILE *f;
    ~Closer() { std::fclose(f); }
  } closer{f};
  RawLineReader lines(f);
  RawLine line;
  bool found = true;
  std::uint64_t holdsAll = 0;  // the first of the lines passed that holds every field's value
  while (leading.skip < skip && (found = lines.Next(line))) {
    ++leading.skip;
    if (holdsAll == 0 && !header && skipAboveHeader && ReadsAsRecord(line.bytes, enclosure, fields))
      holdsAll = line.number;
  }
  if (holdsAll != 0) {
    // A layout's --skip without --header counts the title lines above the
    // table, which do not read as its records (that is how they were
    // found): a line that does is a record, as in the table vrg write
    // makes of the file.
    leading.notes.push_back(
        "line " + std::to_string(holdsAll) + " reads as a record (" +
        std::to_string(fields.size()) + " values, each of its field's type), so the " +
        std::to_string(leading.skip) + (leading.skip == 1 ? " line" : " lines") +
        " --skip names above the table are none: nothing is skipped, and "
        "line 1 is the first record");
    leading.skip = 0;
    return leading;
  }
  const std::string skipped =
      "skipped " + std::to_string(leading.skip) + (leading.skip == 1 ? " line" : " lines");
  const bool next = found && lines.Next(line);
  if (header && !next && skipAboveHeader && leading.skip > 0) {
    leading.notes.push_back("no line after the " + std::to_string(leading.skip) +
                            (leading.skip == 1 ? " line" : " lines") +
                            " --skip names above a header names the fields, so nothing is "
                            "skipped, and line 1 is the first record");
    leading.skip = 0;
    return leading;
  }
  if (!header || !next) {
    if (leading.skip > 0) leading.notes.push_back(skipped);
    return leading;
  }

  std::string_view bytes = line.bytes;
  if (line.number == 1 && bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  std::vector<std::string> cells;
  for (const LineValue &v : SplitLine(bytes, enclosure)) cells.push_back(v.text);
  const std::string why = NotNaming(cells, fields, encoding);
  if (why.empty()) {
    if (leading.skip > 0) leading.notes.push_back(skipped);
    leading.header = true;
    leading.names = std::move(cells);
  } else if (leading.skip > 0 && skipAboveHeader) {
    // The lines --skip counts are those above the header: without the
    // header they are not there either, as in the table vrg write makes of
    // the file the layout describes.
    leading.notes.push_back("line " + std::to_string(line.number) + " does not name the fields (" +
                            why + "), so the " + std::to_string(leading.skip) +
                            (leading.skip == 1 ? " line" : " lines") +
                            " --skip names above a header are none either: nothing is skipped, "
                            "and line 1 is the first record");
    leading.skip = 0;
  } else {
    if (leading.skip > 0) leading.notes.push_back(skipped);
    leading.notes.push_back("line " + std::to_string(line.number) + " does not name the fields (" +
                            why + "), so it is read as a record");
  }
  return leading;
}

std::uint64_t PassLeadingLines(host::Table &table, const std::string &file,
                               const LeadingLines &leading,
                               const std::function<void(std::uint64_t)> &each) {
  for (const std::string &note : leading.notes) Note(file, note);
  std::uint64_t recno = 1;
  for (; recno <= leading.Count() && !AtEnd(table, file, recno); ++recno) {
    if (each) each(recno);
    RequireEach(table.Skip(), table, file,
                [&] { return "read record " + std::to_string(recno + 1); });
  }
  return recno;
}

}  // namespace vrgcli
