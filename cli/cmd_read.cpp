// cmd_read.cpp - `vrg read`: every record of a table, printed.
//
// The host's order of calls: lay out, open, and then per record: end of
// file?, get each field, skip.  Nothing of a record is printed until all
// of its fields were read, so a failure never leaves half a record behind.
//
// The values are taken straight from the driver's answers and released
// after each record, as a host does, so the loop allocates nothing.

#include <cstdio>
#include <vector>

#include "cli/cli_errors.h"
#include "cli/commands.h"
#include "cli/progress.h"
#include "cli/record_output.h"
#include "cli/table_file.h"
#include "host/runtime_control.h"

namespace vrgcli {
namespace {

// Whether the numeric field at `index` of the loaded record is all blank:
// the driver reads such a field as 0, but it holds no number.
bool BlankInRecord(host::Table &table, std::uint32_t index, std::uint32_t width) {
  const WorkArea *wa = table.wa();
  const std::uint8_t *p = wa->pRecord + wa->pFieldOffsets[index];
  for (std::uint32_t i = 0; i < width; ++i)
    if (p[i] != ' ') return false;
  return true;
}

// Gets every field of the current record into `values`; answers the first
// non-zero status, with the field's index in `failed`.  The values made
// stay in the host's pool until the caller releases them.
VrgStatus GetRecord(host::Table &table, const std::vector<FieldSpec> &fields,
                    std::vector<FieldValue> &values, std::size_t &failed) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const auto index = static_cast<std::uint32_t>(i);
    ValueCell cell{0, 0};
    const VrgStatus status = table.area().Call<MethodValue>(SLOT_GETVALUE, index, &cell);
    if (status != 0) {
      failed = i;
      return status;
    }
    FieldValue &v = values[i];
    v.type = cell.uiType;
    v.blank = false;
    switch (cell.uiType) {
      case TYPE_STRING:
        // A character field's value holds the field's whole width.
        v.s = std::string_view(reinterpret_cast<const char *>(cell.ulValue), fields[i].width);
        break;
      case TYPE_FLOAT:
        v.d = brelom::FloatOf(cell.ulValue);
        break;
      case TYPE_DATE:
        v.date = brelom::DateOf(cell.ulValue);
        break;
      default:
        v.l = static_cast<std::int32_t>(cell.ulValue);
    }
    if (fields[i].kind == 'N') v.blank = BlankInRecord(table, index, fields[i].width);
  }
  return 0;
}

}  // namespace

int RunRead(const CommandOptions &command) {
  const std::vector<FieldSpec> fields = LoadFieldSpec(command.fields);
  std::unique_ptr<RecordOutput> output = MakeRecordOutput(command.format, fields, stdout);
  const std::string file = TableFileName(command.table);  // as the driver resolves it

  host::Table table;
  LayOut(table, fields, file);
  OpenForReading(table, command.table, file, command.options);

  Progress progress("read");
  std::vector<FieldValue> values(fields.size());
  std::uint64_t records = 0;
  output->Begin();
  while (!command.limit || records < *command.limit) {
    if (AtEnd(table, file, records + 1)) break;
    const std::size_t mark = brelom::ValueMark();
    std::size_t failed = 0;
    CheckEach(GetRecord(table, fields, values, failed), table, file, [&] {
      return "get " + fields[failed].name + " of record " + std::to_string(records + 1);
    });
    output->Record(values);
    brelom::ReleaseValues(mark);
    ++records;
    progress.Update(records, output->Bytes());
    CheckEach(table.area().Call<MethodSkip>(SLOT_SKIP, 1), table, file,
              [&] { return "read record " + std::to_string(records + 1); });
  }
  output->End();
  const bool written = output->Flush();
  progress.Finish(records, output->Bytes());
  Check(table.Close(), table, file, "close");

  if (!written || std::fflush(stdout) != 0 || std::ferror(stdout))
    throw TableError("standard output: cannot write the records");
  return 0;
}

}  // namespace vrgcli
