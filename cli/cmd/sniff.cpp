// sniff.cpp - `vrg sniff`, its arguments and its run: a layout for a file
// that has none.
//
// Prints the layout sniff.h infers, in the form --fields @FILE reads back,
// and says on standard error every decision the file did not settle beyond
// doubt and, for a large file, that it looked at a sample.  With -d C or
// -t the file is CSV input with that separator, and the layout is that of
// the table `vrg write -d C` makes of it.

#include "cli/layout/sniff.h"

#include <cstdio>

#include "cli/cmd/commands.h"
#include "cli/cmd/options.h"
#include "cli/errors.h"
#include "cli/input/delimiter.h"
#include "cli/layout/layout.h"
#include "cli/notes.h"
#include "cli/output/checked_output.h"
#include "cli/parallel/jobs.h"
#include "cli/table/table_source.h"

namespace vrgcli {

void AddSniffOptions(CLI::App &command, CommandOptions &o) {
  command
      .add_option("FILE", o.table,
                  "the file, - for standard input; read whole when small, else a sample")
      ->type_name("")
      ->required();
  command.add_flag("-H,--no-header", o.noHeader, "line 1 (after any title lines) is data");
  command.add_flag("--header", o.header, "line 1 (after any title lines) is the header");
  command
      .add_option("-d,--delimiter", o.delimiter,
                  "FILE is CSV input with this separator: the layout of the table vrg write -d "
                  "makes of it")
      ->type_name("C");
  command.add_flag("-t,--tab", o.tab, "FILE is CSV input separated by tabs");
  AddJobs(command, o);
  AddQuiet(command);
  command.footer(R"(Examples:
  vrg sniff examples/prices.csv > prices.layout
  vrg read examples/prices.csv --fields @prices.layout --format csv
  vrg sniff -d ';' export.csv > export.layout)");
}

int RunSniff(const CommandOptions &command) {
  if (command.header && command.noHeader)
    throw UsageError("--header and --no-header: give one of them");
  SniffOptions options;
  options.noHeader = command.noHeader;
  options.header = command.header;
  options.workers = parallel::Workers(command.jobs);
  if (command.delimiter || command.tab)
    options.separator = DelimiterByte(command.delimiter, command.tab, '"');
  // A file is taken by the name given (a bare table name that does not
  // exist stands for TABLE.VRG); a pipe or standard input is copied first.
  TableSource source(command.table, true);
  const std::string &file = source.Shown();
  options.shown = command.table;
  SniffResult r = SniffFile(source.Path(), options);
  source.Finish();
  if (source.ConvertedFromUtf16() && !r.layout.utf16) {
    r.layout.utf16 = true;
    r.notes.insert(r.notes.begin(),
                   "the layout is of its text as UTF-8 and says so "
                   "(--encoding utf-16), so that every command converts it");
  }
  for (const std::string &note : r.notes) Note(file, note);

  std::string comment = "Layout of " + file + ", inferred by vrg sniff from ";
  comment += r.sampled ? "a sample of " + std::to_string(r.lines) + " lines"
                       : (r.lines == 1 ? std::string("its one line")
                                       : "all " + std::to_string(r.lines) + " lines");
  if (options.separator) {
    const char sep = *options.separator;
    comment += ".\nUse it as: vrg write TABLE --fields @<this file> " +
               (sep == '\t' ? std::string("-t") : "-d '" + std::string(1, sep) + "'") + " < " +
               command.table;
  } else {
    comment += ".\nUse it as: vrg read " + command.table + " --fields @<this file>";
  }
  const std::string text = LayoutText(r.layout, comment);
  CheckedOutput &out = CheckedOutput::Standard();
  out.Write(text);
  out.Finish("the layout");
  return 0;
}

}  // namespace vrgcli
