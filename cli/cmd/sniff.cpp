// sniff.cpp - `vrg sniff`, its argument and its run: a layout for a file
// that has none.
//
// Prints the layout sniff.h infers, in the form --fields @FILE reads back,
// and says on standard error what it could not fit and, for a large file,
// that it looked at a sample.

#include "cli/layout/sniff.h"

#include <cstdio>

#include "cli/cmd/commands.h"
#include "cli/cmd/options.h"
#include "cli/errors.h"
#include "cli/layout/layout.h"
#include "cli/output/checked_output.h"
#include "cli/table/table_source.h"

namespace vrgcli {

void AddSniffOptions(CLI::App &command, CommandOptions &o) {
  command
      .add_option("FILE", o.table,
                  "the file, - for standard input; read whole when small, else a sample "
                  "(vrg sniff prices.csv > prices.layout)")
      ->required();
}

int RunSniff(const CommandOptions &command) {
  // A file is taken by the name given (a bare table name that does not
  // exist stands for TABLE.VRG); a pipe or standard input is copied first.
  TableSource source(command.table, true);
  const std::string &file = source.Shown();
  const SniffResult r = SniffFile(source.Path());
  for (const std::string &note : r.notes)
    std::fprintf(stderr, "vrg: %s: %s\n", file.c_str(), note.c_str());

  std::string comment = "Layout of " + file + ", inferred by vrg sniff from ";
  comment += r.sampled ? "a sample of " + std::to_string(r.lines) + " lines"
                       : (r.lines == 1 ? std::string("its one line")
                                       : "all " + std::to_string(r.lines) + " lines");
  comment += ".\nUse it as: vrg read " + command.table + " --fields @<this file>";
  const std::string text = LayoutText(r.layout, comment);
  CheckedOutput &out = CheckedOutput::Standard();
  out.Write(text);
  out.Finish("the layout");
  return 0;
}

}  // namespace vrgcli
