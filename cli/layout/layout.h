// layout.h - what a command knows of a table before it opens it.
//
// A layout, here and in the tool's messages, is a field list (field_list.h)
// with the options that belong to the file rather than to one run: the
// mode, whether line 1 is a header, the character set.  Its text form, as
// `vrg sniff` prints it and a layout file holds it, is the field list's
// entries and option lines:
//   --enclosure C   --blank   --header   --skip N   --encoding E
// (`--encoding utf-16`: the file is UTF-16 and is read as UTF-8.)
// --fields takes a field list, `@FILE` (a layout file), or `auto`, which
// sniffs the table itself (sniff.h) and says on standard error what the
// layout could not fit.  An option given on the command line overrides the
// layout's.  An entry may leave out its name (`:C:20`); it then takes its
// name from the header line when there is one (cli/table/leading_lines.h),
// else it is FIELDn.
//
// --header and --skip describe the file being read.  A table vrg writes
// has no header line: `write` takes a layout's --header as the CSV input's
// header row, and the table's line 1 is its first record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/layout/field_list.h"
#include "cli/layout/table_options.h"
#include "cli/table/leading_lines.h"
#include "cli/text/encoding.h"

namespace vrgcli {

// A layout as parsed or sniffed; an option it does not give is empty.
struct Layout {
  std::vector<FieldSpec> fields;
  std::optional<unsigned char> enclosure;  // 0: blank mode
  bool header = false;
  std::optional<std::uint64_t> skip;  // lines before the header line or first record
  std::optional<Charset> charset;
  bool utf16 = false;  // the file is UTF-16, converted to UTF-8 on the way in
};

// Whether `name` is UTF-16 as `--encoding` names it: "utf-16" or "utf16",
// in any case.
bool IsUtf16Name(std::string_view name);

// Parses a field list with option lines (entries separated by commas or
// newlines).  Throws UsageError.
Layout ParseLayout(std::string_view text);

// The text `vrg sniff` prints and @FILE reads back: `comment` as comment
// lines, the option lines, one entry per line.
std::string LayoutText(const Layout &layout, const std::string &comment);

// What the command line says of the layout: --fields, and the options that
// win over the layout's own option lines.  A command's options
// (CommandOptions, cli/cmd/commands.h) hold these among theirs.
struct LayoutArguments {
  std::string fields;      // --fields: a field list, @FILE or auto
  TableOptions options;    // --enclosure, --blank, --translate
  bool header = false;     // --header
  bool noHeader = false;   // --no-header: line 1 is no header, whatever the layout says
  std::string encoding;    // --encoding; empty: the layout's, or utf-8
  std::uint64_t skip = 0;  // --skip: lines before the header line (0: the layout's)
  std::optional<std::string> delimiter;  // -d/--delimiter: the separator of CSV input
  bool tab = false;                      // -t/--tab: CSV input separated by tabs
};

// What a command runs with: the layout of --fields with the command line's
// options over it, every option settled, the names of unnamed fields
// filled in.
struct ResolvedLayout {
  std::vector<FieldSpec> fields;
  TableOptions options;         // enclosure or blank mode, translation
  bool header = false;          // --header asked (line 1 after --skip may name the fields)
  std::uint64_t skip = 0;       // lines before the header line or the first record
  bool skipFromLayout = false;  // `skip` is the layout's --skip line, not the command line's
  LeadingLines leading;         // those lines as the file holds them (ResolveLayoutToRead)
  Charset charset = Charset::UTF8;
  bool utf16 = false;  // the file is UTF-16 (read through a UTF-8 copy)
};

// `file` is the table's file, for `auto`; `shown` names it in messages
// ("" for `file` itself).  Reads no line of `file` but for `auto`, so it
// serves a table about to be written.  Throws UsageError or TableError.
ResolvedLayout ResolveLayout(const LayoutArguments &command, const std::string &file,
                             const std::string &shown = "");

// The same for a table to be read (read, check, info): the lines before
// its first record found in `file` (`leading`), and the unnamed fields
// named from its header line when it is one.
ResolvedLayout ResolveLayoutToRead(const LayoutArguments &command, const std::string &file,
                                   const std::string &shown = "");

// ResolveLayoutToRead in its two steps, for a caller that must change how
// the file is read between them (a layout that says the file is UTF-16):
// the layout with its unnamed fields still unnamed, having read no line of
// `file` (but for `auto`), then the lines before the first record and the
// names.
ResolvedLayout ResolveLayoutUnread(const LayoutArguments &command, const std::string &file,
                                   const std::string &shown = "");
void ReadLeadingLines(ResolvedLayout &layout, const std::string &file,
                      const std::string &shown = "");

// A header cell as a field name: letters, digits and '_' (every other run
// of bytes one '_'), not starting with a digit, at most 64 bytes;
// `fallback` when nothing is left.
std::string NameFromHeader(std::string_view cell, const std::string &fallback);

// Whether the header cell `cell` names the field at its own place (0 for
// the first): the field's name is the one NameFromHeader makes of it (with
// FIELDn for a cell that makes none), in any case, or that name with the
// "_N" sniff gives a name the header uses twice.  Header lines are matched
// place by place first, so that a header with an empty cell or a name used
// twice still names the layout sniff made of it.
bool NamesFieldAtPlace(std::string_view cell, std::string_view field, std::size_t place);

// The key header names are matched by: ASCII letters and digits only, in
// lower case, so "Dividend Yield", "dividend_yield" and "DIVIDEND-YIELD"
// meet.
std::string FoldedName(std::string_view name);

// The field whose name folds as `name` does; -1 when none does, -2 when
// more than one does (then `others` names two of them).
int FindFoldedField(const std::vector<FieldSpec> &fields, std::string_view name,
                    std::string &others);

}  // namespace vrgcli
