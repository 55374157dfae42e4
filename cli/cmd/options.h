// options.h - the options several commands share, each defined once: its
// name, its help text, its validation and the field of CommandOptions it
// fills.
//
//   AddTableOptions  TABLE, --fields, --enclosure, --blank, --translate,
//                    --driver: every command that opens a table
//   AddEncoding      --encoding: the commands that convert character values
//   AddLeadingLines  --skip, --header, --no-header: the commands that read
//                    a table's lines before its first record
//                    (cli/table/leading_lines.h)
//   CountValidator   a count of 0 or more (--limit, --offset, --skip)
//
// A command's own file adds these where its help lists them, among its own.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "cli/cmd/commands.h"

namespace vrgcli {

// A count of 0 or more; the message names `what` is counted.
CLI::Validator CountValidator(const std::string &what);

void AddTableOptions(CLI::App &command, CommandOptions &o);
void AddEncoding(CLI::App &command, CommandOptions &o);
void AddLeadingLines(CLI::App &command, CommandOptions &o);

}  // namespace vrgcli
