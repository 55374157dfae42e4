// commands.h - the six commands of `vrg`.  Each has a file of its own in
// cli/cmd holding its options, their help and its run; main.cpp lists them
// in its one table of commands.  The four that use the driver define the
// fields and open or create the table first (table_setup.h):
//
//   read   open, then for each record: get every field, print, skip
//   write  create, then for each input record: append, put its values;
//          close, and only then give the file its name
//   info   open, ask the information codes, count the records
//   check  open, then per record: get every field and hold it against the
//          file's own line
//   stat   open, then per record: get every field into its column's figures
//   sniff  reads a file's lines itself (no driver) and prints a layout for it
//
// AddXxxOptions adds the command's options to its subcommand, bound to one
// CommandOptions of its own, and sets the defaults its run relies on.
// RunXxx answers the exit status of a success (0) and throws the errors of
// cli/errors.h otherwise.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/layout/layout.h"

namespace CLI {
class App;
}

namespace vrgcli {

// The options of every command; --fields and the options that win over a
// layout's own (--enclosure, --blank, --translate, --header, --no-header,
// --encoding, --skip, and the CSV input's -d/-t) are LayoutArguments, which
// ResolveLayout reads.
struct CommandOptions : LayoutArguments {
  std::string table;                   // TABLE
  std::string format;                  // --format
  std::optional<std::uint64_t> limit;  // --limit (read)
  std::uint64_t offset = 0;            // --offset (read)
  bool count = false;                  // --count (read)
  bool wide = false;                   // --wide (read)
  std::string select;                  // --select (read)
  std::string output;                  // -o (read)
  std::string sqlTable;                // --table (read --format sql)
  std::string driver;                  // --driver PATH: the driver library
  std::optional<unsigned> jobs;        // -j/--jobs (read, write, info, check, stat)
};

void AddReadOptions(CLI::App &command, CommandOptions &o);   // --format table
void AddWriteOptions(CLI::App &command, CommandOptions &o);  // --format csv
void AddInfoOptions(CLI::App &command, CommandOptions &o);
void AddCheckOptions(CLI::App &command, CommandOptions &o);  // --format table (text)
void AddSniffOptions(CLI::App &command, CommandOptions &o);  // FILE into `table`
void AddStatOptions(CLI::App &command, CommandOptions &o);   // --format table

int RunRead(const CommandOptions &command);
int RunWrite(const CommandOptions &command);
int RunInfo(const CommandOptions &command);
int RunCheck(const CommandOptions &command);  // 0 clean, 1 findings
int RunSniff(const CommandOptions &command);  // `table` is the file
int RunStat(const CommandOptions &command);

}  // namespace vrgcli
