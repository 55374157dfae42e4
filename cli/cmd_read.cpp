// cmd_read.cpp - `vrg read`: every record of a table, printed.
//
// The host's order of calls: lay out, open, and then per record: end of
// file?, get each field, skip.  Nothing of a record is printed until all
// of its fields were read, so a failure never leaves half a record behind.

#include <cstdio>
#include <vector>

#include "cli/cli_errors.h"
#include "cli/commands.h"
#include "cli/progress.h"
#include "cli/record_output.h"
#include "cli/table_file.h"

namespace vrgcli {

int RunRead(const CommandOptions &command) {
  const std::vector<FieldSpec> fields = LoadFieldSpec(command.fields);
  std::unique_ptr<RecordOutput> output = MakeRecordOutput(command.format, fields, stdout);
  const std::string file = TableFileName(command.table);  // as the driver resolves it

  host::Table table;
  LayOut(table, fields, file);
  OpenForReading(table, command.table, file, command.options);

  Progress progress("read");
  std::vector<host::Value> values(fields.size());
  std::uint64_t records = 0;
  output->Begin();
  while (!command.limit || records < *command.limit) {
    if (AtEnd(table, file, records + 1)) break;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      CheckEach(table.Get(static_cast<std::uint32_t>(i), values[i]), table, file, [&] {
        return "get " + fields[i].name + " of record " + std::to_string(records + 1);
      });
    }
    output->Record(values);
    ++records;
    progress.Update(records, output->Bytes());
    CheckEach(table.Skip(), table, file,
              [&] { return "read record " + std::to_string(records + 1); });
  }
  output->End();
  progress.Finish(records, output->Bytes());
  Check(table.Close(), table, file, "close");

  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    throw TableError("standard output: cannot write the records");
  return 0;
}

}  // namespace vrgcli
