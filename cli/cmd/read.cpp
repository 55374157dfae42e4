// read.cpp - `vrg read`, its options and its run: every record of a
// table, printed.
//
// The host's order of calls: define the fields, open, and then per record:
// end of file?, get each field, skip.  Nothing of a record is printed until
// all of its fields were read, so a failure never leaves half a record
// behind.
//
// The values are the driver's answers viewed in place (host::Value) and
// released after each record, as a host does, so the loop allocates
// nothing.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "base/trim.h"
#include "cli/cmd/commands.h"
#include "cli/cmd/options.h"
#include "cli/errors.h"
#include "cli/layout/layout.h"
#include "cli/notes.h"
#include "cli/output/checked_output.h"
#include "cli/output/number_text.h"
#include "cli/output/record_output.h"
#include "cli/parallel/jobs.h"
#include "cli/parallel/read_pieces.h"
#include "cli/progress.h"
#include "cli/table/leading_lines.h"
#include "cli/table/table_file.h"
#include "cli/table/table_setup.h"
#include "cli/table/table_source.h"
#include "cli/text/encoding.h"
#include "host/runtime_control.h"

namespace vrgcli {

void AddReadOptions(CLI::App &command, CommandOptions &o) {
  AddTableOptions(command, o);
  AddJobs(command, o);
  AddFormat(command, o, {"table", "csv", "json", "sql"},
            "table (default): aligned columns; csv: RFC 4180 with a header row, lines ending CR "
            "LF; json: one object per line; sql: CREATE TABLE and INSERTs; all but csv end "
            "lines with LF alone");
  command
      .add_option("--table", o.sqlTable,
                  "the table's name in --format sql (default: TABLE's base name)")
      ->type_name("NAME");
  command.add_flag("--wide", o.wide, "table form: long values whole, not cut to 40 with …");
  command.add_option("-n,--limit", o.limit, "stop after N records")
      ->type_name("N")
      ->check(CountValidator("records"));
  AddEncoding(command, o);
  AddLeadingLines(command, o);
  command.add_option("--offset", o.offset, "start after N records")
      ->type_name("N")
      ->check(CountValidator("records"));
  command
      .add_option("--select", o.select,
                  "print only these fields, in this order, as NAME,NAME,... (names match as "
                  "header names do)")
      ->type_name("NAMES");
  command.add_flag("--count", o.count, "print only the number of records");
  command
      .add_option("-o,--output", o.output,
                  "write to FILE instead of standard output, whole or not at all")
      ->type_name("FILE");
  command.footer(R"(Examples:
  vrg read examples/customers.vrg --fields @examples/customers.spec
  vrg read examples/prices.csv --fields auto --format csv
  vrg read t.vrg -f @t.layout --offset 100 -n 10 --select NAME,AMOUNT)");
}

namespace {

// Gets the fields `shown` (indexes into `fields`) of the current record
// into `values`, one each, a numeric or logical field all blank as no
// value; answers the first non-zero status, with the field's index in
// `failed`.  The host values stay in the pool until the caller releases
// them, and the values' text lies in them.
VrgStatus GetRecord(host::Table &table, const std::vector<FieldSpec> &fields,
                    const std::vector<std::size_t> &shown, std::vector<host::Value> &values,
                    std::size_t &failed) {
  for (std::size_t k = 0; k < shown.size(); ++k) {
    const std::size_t i = shown[k];
    const auto index = static_cast<std::uint32_t>(i);
    const VrgStatus status = table.GetKept(index, values[k]);
    if (status != 0) {
      failed = i;
      return status;
    }
    if ((fields[i].kind == 'N' || fields[i].kind == 'L') &&
        BlankInRecord(table, index, fields[i].width))
      values[k] = host::Value{};
  }
  return 0;
}

// The indexes of the fields --select names, in its order (all fields
// without it).  Throws UsageError for a name that is no field.
std::vector<std::size_t> Selected(const std::vector<FieldSpec> &fields, const std::string &names) {
  std::vector<std::size_t> shown;
  if (names.empty()) {
    for (std::size_t i = 0; i < fields.size(); ++i) shown.push_back(i);
    return shown;
  }
  const FieldIndex index(fields);
  std::size_t start = 0;
  while (start <= names.size()) {
    std::size_t end = names.find(',', start);
    if (end == std::string::npos) end = names.size();
    const std::string name(base::Trim(std::string_view(names).substr(start, end - start)));
    int i = index.Find(name);
    if (i < 0) {
      // The same folding as header names: "Dividend Yield" selects Dividend_Yield.
      for (std::size_t k = 0; k < fields.size() && i < 0; ++k)
        if (!name.empty() && FoldedName(fields[k].name) == FoldedName(name))
          i = static_cast<int>(k);
    }
    if (i < 0) {
      std::string known;
      for (const FieldSpec &f : fields) known += (known.empty() ? "" : ", ") + f.name;
      throw UsageError("--select " + name + ": no such field (the fields are " + known + ")");
    }
    shown.push_back(static_cast<std::size_t>(i));
    start = end + 1;
  }
  return shown;
}

// Character values of a table in another set than UTF-8, converted for
// output into buffers that are kept from record to record.
class Converter {
 public:
  Converter(Charset charset, std::size_t count) : encoding_(charset), texts_(count) {}
  void Convert(const std::vector<FieldSpec> &fields, const std::vector<std::size_t> &shown,
               std::vector<host::Value> &values) {
    if (encoding_.IsUtf8()) return;
    for (std::size_t k = 0; k < shown.size(); ++k) {
      if (fields[shown[k]].kind != 'C' || values[k].type != TYPE_STRING) continue;
      encoding_.ToUtf8(values[k].s, texts_[k]);
      values[k].s = texts_[k];
    }
  }

 private:
  Encoding encoding_;
  std::vector<std::string> texts_;
};

// Numbers that print with other digits than the file's: a field's text of
// more significant digits than a number holds prints rounded, and that is
// said once a column on standard error.  Only the columns wide enough for
// such a text are watched, a record's field looked at further only when
// its text is long enough, and nothing is allocated for it.
class DigitWatch {
 public:
  DigitWatch(const std::vector<FieldSpec> &fields, const std::vector<std::size_t> &shown)
      : fields_(fields), shown_(shown) {
    for (std::size_t k = 0; k < shown.size(); ++k) {
      const FieldSpec &f = fields[shown[k]];
      if (f.kind == 'N' && f.width > NUMBER_DIGITS) watched_.push_back(k);
    }
  }

  void Look(host::Table &table, const std::vector<host::Value> &values, const std::string &file,
            std::uint64_t recno) {
    for (std::size_t n = 0; n < watched_.size();) {
      const std::size_t k = watched_[n];
      const FieldSpec &field = fields_[shown_[k]];
      const std::string_view text = FieldInRecord(table, shown_[k], field.width);
      if (!MayPrintOtherDigits(text, field.decimals)) {
        ++n;
        continue;
      }
      char printed[MAX_NUMBER_TEXT];
      const std::string_view number(
          printed, static_cast<std::size_t>(WriteNumber(printed, field, values[k]) - printed));
      if (SameDigits(text, number)) {
        ++n;
        continue;
      }
      const std::string_view own = base::Trim(text, base::PADS);
      NoteOnce("digits:" + field.name, file,
               field.name + ": " + std::string(own) + " (line " + std::to_string(recno) +
                   ") is printed as " + std::string(number) + ": a number holds " +
                   std::to_string(NUMBER_DIGITS) +
                   " significant digits; lay the field out as C to keep every digit");
      watched_.erase(watched_.begin() + static_cast<std::ptrdiff_t>(n));  // said once
    }
  }

 private:
  const std::vector<FieldSpec> &fields_;
  const std::vector<std::size_t> &shown_;
  std::vector<std::size_t> watched_;  // indexes into shown_ not yet said
};

// What read prints of each record, the same in the command's process
// and in a worker's.
struct ReadPlan {
  const std::vector<FieldSpec> &fields;
  const std::vector<std::size_t> &shown;
  Charset charset;
  const std::string &file;
  bool count;
};

// The records of `table` from record `recno` on, `limit` at most, each
// printed through `output` (nothing with plan.count); `records` counts
// them as they go, so that it holds the records done when a failure is
// thrown.  Stops early when `out` has failed.
void ReadRecords(host::Table &table, const ReadPlan &plan, std::uint64_t recno,
                 std::optional<std::uint64_t> limit, RecordOutput *output, CheckedOutput &out,
                 Progress *progress, std::uint64_t &records) {
  const std::vector<FieldSpec> &fields = plan.fields;
  const std::string &file = plan.file;
  Converter converter(plan.charset, plan.shown.size());
  DigitWatch digits(fields, plan.shown);
  std::vector<host::Value> values(plan.shown.size());
  for (std::uint64_t done = 0; !limit || done < *limit; ++done) {
    if (AtEnd(table, file, recno)) break;
    if (!plan.count) {
      const host::ValueScope record;
      std::size_t failed = 0;
      RequireEach(GetRecord(table, fields, plan.shown, values, failed), table, file, [&] {
        return "get " + fields[failed].name + " of record " + std::to_string(recno);
      });
      digits.Look(table, values, file, recno);
      converter.Convert(fields, plan.shown, values);
      output->At(recno);
      output->Record(values);
      if (out.Failed()) break;  // Finish says why
    }
    ++records;
    if (progress) progress->Update(records, brelom::BytesRead());
    RequireEach(table.Skip(), table, file,
                [&] { return "read record " + std::to_string(recno + 1); });
    ++recno;
  }
}

}  // namespace

int RunRead(const CommandOptions &command) {
  TableSource source(command.table);
  const std::string &file = source.Shown();
  const ResolvedLayout layout = source.Resolve(command);
  const std::vector<FieldSpec> &fields = layout.fields;
  const std::vector<std::size_t> shown = Selected(fields, command.select);
  std::vector<FieldSpec> shownFields;
  for (std::size_t i : shown) shownFields.push_back(fields[i]);
  const ReadPlan plan{fields, shown, layout.charset, file, command.count};

  host::Table table;
  DefineFields(table, fields, file);
  OpenForReading(table, source.Path(), file, layout.options);
  parallel::ReadPieces pieces(parallel::Workers(command.jobs), source, file);
  source.Opened();

  // -o FILE: the output goes to a temporary file next to FILE, created new
  // and written through its own descriptor, renamed over FILE once every
  // record is out; the target owns the stream.  It is made once the
  // table's own temporary names are gone, so that a failure to remove
  // them leaves nothing of the output behind.
  std::unique_ptr<TableTarget> partial;
  std::unique_ptr<CheckedOutput> toFile;
  if (!command.output.empty() && command.output != "-") {
    partial = std::make_unique<TableTarget>(command.output, false);
    toFile = std::make_unique<CheckedOutput>(partial->Stream(), command.output);
  }
  CheckedOutput &out = toFile ? *toFile : CheckedOutput::Standard();
  const auto makeOutput = [&](CheckedOutput &into) {
    return MakeRecordOutput(command.format, shownFields, into, command.wide, file, command.table,
                            command.sqlTable);
  };
  std::unique_ptr<RecordOutput> output = makeOutput(out);

  // Lines before the first record (--skip, the header line), then --offset.
  // recno: of the record at hand, counted from the file's first line.
  std::uint64_t recno = PassLeadingLines(table, file, layout.leading);
  for (std::uint64_t i = 0; i < command.offset && !AtEnd(table, file, recno); ++i, ++recno) {
    RequireEach(table.Skip(), table, file,
                [&] { return "read record " + std::to_string(recno + 1); });
  }

  // The progress is the share of the table's bytes the driver has read.
  struct stat size {};
  Progress progress("read", stat(source.Path().c_str(), &size) == 0 && S_ISREG(size.st_mode)
                                ? static_cast<std::uint64_t>(size.st_size)
                                : 0);
  std::uint64_t records = 0;
  if (!command.count) output->Begin();

  // In pieces: each worker prints its piece's records into memory, and
  // its bytes join the output here in the order of the pieces.
  const auto work = [&](const parallel::PieceJob &job, parallel::Failure &failure,
                        std::string &answer) {
    char *bytes = nullptr;
    std::size_t length = 0;
    std::FILE *memory = parallel::OpenMemory(&bytes, &length);
    if (!memory)
      throw TableError(file + ": cannot hold a piece's records: " + std::strerror(errno));
    std::uint64_t done = 0;
    {
      CheckedOutput held(memory, out.Name());
      std::unique_ptr<RecordOutput> piece = command.count ? nullptr : makeOutput(held);
      if (piece) piece->RowsBefore(job.recordsBefore);
      parallel::CatchFailure(
          [&] {
            host::Table own;
            pieces.Open(own, job, fields, layout.options);
            ReadRecords(own, plan, job.linesBefore + 1, std::nullopt, piece.get(), held, nullptr,
                        done);
            Require(own.Close(), own, file, "close");
          },
          failure);
      if (piece) piece->Flush();  // the records done, up to a failure
      held.Flush();
    }
    parallel::MessageWriter(answer).Number(done).Text(std::string_view(bytes, length));
    std::fclose(memory);
    std::free(bytes);
  };
  const auto take = [&](parallel::MessageReader &answer) {
    records += answer.Number();
    const std::string_view bytes = answer.Text();
    if (!command.count) output->Replay(bytes);
    progress.Update(records, brelom::BytesRead() + pieces.BytesDone());
    return !out.Failed();
  };
  const bool inPieces = !AtEnd(table, file, recno) && pieces.Run(recno, command.limit, work, take);
  if (!inPieces)
    ReadRecords(table, plan, recno, command.limit, output.get(), out, &progress, records);

  if (command.count) {
    out.Write(std::to_string(records) + "\n");
  } else {
    output->RowsBefore(records);
    output->End();
    output->Flush();
  }
  progress.Finish(records, brelom::BytesRead() + pieces.BytesDone());
  Require(table.Close(), table, file, "close");
  pieces.Close();
  source.RequireUnchanged();
  source.Finish();

  out.Finish(command.count ? "the count" : "the records");
  if (partial) partial->Commit();
  return 0;
}

}  // namespace vrgcli
