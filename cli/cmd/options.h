// options.h - the options several commands share, each defined once: its
// names, its help line, its validation and the field of CommandOptions it
// fills.  One vocabulary across commands: the same option has the same
// short name, the same value names and the same meaning wherever it is
// offered, and given twice its last value wins.
//
//   AddTableOptions  TABLE, -f/--fields, --enclosure, --blank, --translate,
//                    --driver, -q/--quiet: every command that opens a table
//   AddQuiet         -q/--quiet alone (sniff, which opens no table)
//   AddEncoding      --encoding: the commands that convert character values
//   AddLeadingLines  --skip, --header, -H/--no-header: the commands that
//                    read a table's lines before its first record
//                    (cli/table/leading_lines.h)
//   AddJobs          -j/--jobs: the commands that work a file in pieces
//                    (cli/parallel/jobs.h)
//   AddFormat        --format, one of the names FORMAT_NAMES lists
//   CountValidator   a count of 0 or more (--limit, --offset, --skip)
//
// A command's own file adds these where its help lists them, among its own.
#pragma once

#include <CLI/CLI.hpp>
#include <initializer_list>
#include <string>

#include "cli/cmd/commands.h"

namespace vrgcli {

// A count of 0 or more; the message names `what` is counted.
CLI::Validator CountValidator(const std::string &what);

// `sniffs`: --fields also takes auto (every command but write).
void AddTableOptions(CLI::App &command, CommandOptions &o, bool sniffs = true);
void AddQuiet(CLI::App &command);
void AddEncoding(CLI::App &command, CommandOptions &o);
void AddLeadingLines(CLI::App &command, CommandOptions &o);
void AddJobs(CLI::App &command, CommandOptions &o);

// --format with the names `names` (the first the default, which o.format
// is set to) and `aliases`, each another name for the format after it
// (check: text for table).  `help` is the help line.
void AddFormat(CLI::App &command, CommandOptions &o, std::initializer_list<const char *> names,
               const std::string &help,
               std::initializer_list<std::pair<const char *, const char *>> aliases = {});

}  // namespace vrgcli
