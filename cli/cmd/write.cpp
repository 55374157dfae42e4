// write.cpp - `vrg write`, its options and its run: a new table from
// records on standard input.
//
// The host's order of calls: define the fields, create, and then per
// record: append (which writes out the record before it), put each value;
// close writes the last record and the end marker.  The table is created
// under a temporary name and put in its place only after a close without
// failure (table_file.h), so a refused record, a bad input line or a failed
// write leave no table that looks complete.  The input is standard input,
// read by its descriptor: a read that fails is an error of the input, never
// its end.

#include <sys/stat.h>
#include <unistd.h>

#include "cli/cmd/commands.h"
#include "cli/cmd/options.h"
#include "cli/errors.h"
#include "cli/input/delimiter.h"
#include "cli/input/record_input.h"
#include "cli/layout/layout.h"
#include "cli/output/checked_output.h"
#include "cli/parallel/jobs.h"
#include "cli/parallel/write_pieces.h"
#include "cli/progress.h"
#include "cli/system/console_win32.h"
#include "cli/table/table_file.h"
#include "cli/table/table_setup.h"
#include "frame/errors.h"

namespace vrgcli {
namespace {

// Why `write --encoding utf-16` is refused.
constexpr const char *UTF16_REFUSED =
    "a table is never written in UTF-16 (its NUL and 0x1A bytes would break the "
    "table's lines); UTF-16 input is recognised by its byte order mark and converted to UTF-8 "
    "on the way in";

}  // namespace

void AddWriteOptions(CLI::App &command, CommandOptions &o) {
  AddTableOptions(command, o, false);
  AddJobs(command, o);
  AddFormat(command, o, {"csv", "json"},
            "of standard input: csv (default), with a header row naming the fields; json: one "
            "object per line");
  AddEncoding(command, o);
  // Before the names of the sets are looked at: whatever --encoding takes
  // for the commands that read a table, write refuses UTF-16 with its
  // reason.
  command.get_option("--encoding")
      ->transform(CLI::Validator(
          [](std::string &name) { return IsUtf16Name(name) ? std::string(UTF16_REFUSED) : ""; },
          ""));
  command.add_flag("-H,--no-header", o.noHeader,
                   "CSV input without a header row: its columns are the fields in order");
  command
      .add_option("-d,--delimiter", o.delimiter,
                  "the one byte between the values of CSV input (default ,); the table keeps "
                  "its own separator")
      ->type_name("C");
  command.add_flag("-t,--tab", o.tab, "CSV input separated by tabs");
  command.footer(R"(Examples:
  vrg write t.vrg --fields NAME:C:20,AMOUNT:N:12:2,DUE:D,PAID:L < records.csv
  vrg write t.vrg -f @t.layout --format json < records.jsonl
  vrg read old.vrg -f @old.spec --format csv | vrg write new.vrg -f @old.spec)");
}

namespace {

// In blank mode an empty field writes nothing between its separators, and
// the reader takes a run of blanks as one separator: the values after an
// empty field would come back one field early.  Such a record is refused.
void RefuseShiftInBlankMode(const std::vector<FieldSpec> &fields, const InputRecord &record) {
  int firstBlank = -1;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const bool blank = LeavesFieldBlank(record.values[i]);
    if (blank && firstBlank < 0) firstBlank = static_cast<int>(i);
    if (!blank && firstBlank >= 0)
      throw InputError(InputMessage(record.line, &fields[firstBlank],
                                    "empty, and in blank mode the values after it would "
                                    "move into it"));
  }
}

// A record is written only once a value was put into it: a record with no
// value gets an empty character or date value so that it is not lost.
void GiveEmptyRecordAValue(const std::vector<FieldSpec> &fields, InputRecord &record) {
  for (const host::Value &v : record.values) {
    if (!v.Absent()) return;
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].kind == 'C') {
      record.values[i] = host::Value::String({});
      return;
    }
    if (fields[i].kind == 'D') {
      record.values[i] = host::Value::Date(0);
      return;
    }
  }
  throw InputError(InputMessage(record.line, nullptr,
                                "no value, and without a character or date field an empty "
                                "record cannot be written"));
}

// A number the driver found too large for its field is the input's fault:
// the message names the value and the field's width.
void PutFailed(const host::Table &table, const FieldSpec &field, const host::Value &value,
               std::size_t line) {
  if (table.Raised().empty() || table.Raised().back().ulSiteCode != SITE_OVERFLOW) return;
  std::string room = "a field of width " + std::to_string(field.width);
  if (field.decimals > 0) room += " with " + std::to_string(field.decimals) + " decimals";
  throw InputError(InputMessage(line, &field, NumberShown(value) + " does not fit " + room));
}

}  // namespace

WrittenRecords WriteRecords(RecordInput &input, host::Table &table,
                            const std::vector<FieldSpec> &fields, const ValueRules &rules,
                            const std::string &file, Progress *progress) {
  InputRecord record;
  WrittenRecords written;
  std::size_t &previousLine = written.lastLine;
  while (input.Next(record)) {
    GiveEmptyRecordAValue(fields, record);
    if (rules.enclosure == 0) RefuseShiftInBlankMode(fields, record);
    RequireEach(table.Append(), table, file, [&] {
      return "write (records up to input line " + std::to_string(previousLine) + ")";
    });
    const host::ValueScope values;  // the record's host values, released after it
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const host::Value &v = record.values[i];
      if (v.Absent()) continue;
      const VrgStatus status = table.PutKept(static_cast<std::uint32_t>(i), v);
      if (status != 0) PutFailed(table, fields[i], v, record.line);
      RequireEach(status, table, file, [&] {
        return "put " + fields[i].name + " (input line " + std::to_string(record.line) + ")";
      });
    }
    previousLine = record.line;
    ++written.records;
    if (progress) progress->Update(written.records, input.Bytes());
  }
  return written;
}

void RequireLayoutUtf16(const ResolvedLayout &layout, bool fromUtf16) {
  // A layout's --encoding utf-16 says what the file it was made from is:
  // the input must be that text (the table is written in UTF-8).
  if (layout.utf16 && !fromUtf16)
    throw InputError(
        "the layout says the input is UTF-16 (--encoding utf-16), but standard input does not "
        "start with a UTF-16 byte order mark");
}

int CommitAndSay(TableTarget &target, std::uint64_t records) {
  // The count is said once the table is in place, so that it is never
  // said of a table that is not there.  Standard output may be the table
  // itself: the count then goes to standard error.  A count that cannot be
  // written is a failure all the same, whose message says that the table
  // was written.
  const std::string &file = target.Shown();
  target.Commit();
  const std::string said = "wrote " + std::to_string(records) +
                           (records == 1 ? " record" : " records") + " to " + file + "\n";
  if (target.ToStandardOutput()) {
    sys::ShowError(said);
    return 0;
  }
  CheckedOutput &out = CheckedOutput::Standard();
  out.Write(said);
  if (!out.Flush())
    throw TableError(file +
                     ": written, but cannot write its count to standard output: " + out.Reason());
  return 0;
}

int RunWrite(const CommandOptions &command) {
  if (command.fields == "auto")
    throw UsageError("write: --fields auto sniffs an existing table; give the fields");
  const ResolvedLayout layout = ResolveLayout(command, TableFileName(command.table));
  const std::vector<FieldSpec> &fields = layout.fields;
  if (command.noHeader && command.format != "csv")
    throw UsageError("--no-header: only CSV input has a header row");
  if ((command.delimiter || command.tab) && command.format != "csv")
    throw UsageError(std::string(command.tab ? "-t/--tab" : "-d/--delimiter") +
                     ": only CSV input has a separator; JSON lines have none");
  // The input's quote is always the double quote: the table's enclosure
  // does not enclose the input's values.
  const char separator = DelimiterByte(command.delimiter, command.tab, '"');
  const Encoding encoding(layout.charset);
  // With --translate and no other set the values are the host's own bytes,
  // which the driver translates: no UTF-8 text to hold them to.
  const bool hostBytes = layout.options.translate && encoding.IsUtf8();
  const ValueRules rules{EnclosureByte(layout.options), hostBytes ? nullptr : &encoding,
                         command.noHeader, separator, layout.skip};
  DescriptorSource standardInput(STDIN_FILENO, "standard input");
  // More than one worker: the input's start is read ahead, and an input
  // that goes on past one piece is written in pieces (write_pieces.h).
  std::string head;
  HeadThenRest source(head, standardInput);
#if !defined(_WIN32)
  const unsigned workers = parallel::Workers(command.jobs);
  if (workers > 1 && MayWriteInPieces(command, fields) &&
      ReadPastOnePiece(standardInput, STDIN_FILENO, head))
    return WriteInPieces(command, layout, rules, source, workers);
#endif

  std::unique_ptr<RecordInput> input = MakeRecordInput(command.format, fields, rules, source);
  RequireLayoutUtf16(layout, input->FromUtf16());
  TableTarget target(command.table);  // outlives the table: closed first, then removed
  const std::string &file = target.Shown();
  host::Table table;
  DefineFields(table, fields, file);
  CreateForWriting(table, target.Path(), file, layout.options);

  // Input from a file has a size to measure the progress by.
  struct stat size {};
  Progress progress("written", fstat(STDIN_FILENO, &size) == 0 && S_ISREG(size.st_mode)
                                   ? static_cast<std::uint64_t>(size.st_size)
                                   : 0);
  const WrittenRecords written = WriteRecords(*input, table, fields, rules, file, &progress);
  progress.Finish(written.records, input->Bytes());
  Require(table.Close(), table, file, "close (writing the last record and the end marker)");
  return CommitAndSay(target, written.records);
}

}  // namespace vrgcli
