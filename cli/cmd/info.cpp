// info.cpp - `vrg info`, its options and its run: the driver's answers
// about a table.
//
// The system name comes from the method in slot 41, the version, the
// enclosure byte and the file name from the information method (codes 102,
// 5 and 24); the number of records is counted by stepping through them,
// after the lines before the first record, as `read` does
// (cli/table/leading_lines.h).

#include <cstdio>

#include "cli/cmd/commands.h"
#include "cli/cmd/options.h"
#include "cli/errors.h"
#include "cli/layout/layout.h"
#include "cli/output/checked_output.h"
#include "cli/parallel/jobs.h"
#include "cli/parallel/read_pieces.h"
#include "cli/table/leading_lines.h"
#include "cli/table/table_setup.h"
#include "cli/table/table_source.h"

namespace vrgcli {

void AddInfoOptions(CLI::App &command, CommandOptions &o) {
  AddTableOptions(command, o);
  AddJobs(command, o);
  AddEncoding(command, o);
  AddLeadingLines(command, o);
  command.footer(R"(Examples:
  vrg info examples/customers.vrg --fields @examples/customers.spec
  vrg info examples/prices.csv --fields auto)");
}

namespace {

std::string EnclosureText(std::uint8_t c) {
  if (c == 0) return "none (blank mode)";
  char text[32];
  if (c > 0x20 && c < 0x7F) {
    std::snprintf(text, sizeof text, "%c (0x%02X)", c, c);
  } else {
    std::snprintf(text, sizeof text, "0x%02X", c);
  }
  return text;
}

// Counts the records of `table` from record `first` on into `records`.
void CountRecords(host::Table &table, const std::string &file, std::uint64_t first,
                  std::uint64_t &records) {
  for (std::uint64_t recno = first; !AtEnd(table, file, recno); ++recno) {
    ++records;
    RequireEach(table.Skip(), table, file,
                [&] { return "read record " + std::to_string(recno + 1); });
  }
}

}  // namespace

int RunInfo(const CommandOptions &command) {
  TableSource source(command.table);
  const std::string &file = source.Shown();
  const ResolvedLayout layout = source.Resolve(command);
  const std::vector<FieldSpec> &fields = layout.fields;

  host::Table table;
  DefineFields(table, fields, file);
  OpenForReading(table, source.Path(), file, layout.options);
  parallel::ReadPieces pieces(parallel::Workers(command.jobs), source, file);
  source.Opened();

  char sysName[16] = {};
  Require(table.area().Call<MethodText>(SLOT_SYSNAME, sysName), table, file, "system name");

  ValueCell version{};
  Require(table.Info(INFO_VERSION, &version), table, file, "version");

  const std::uint8_t enclosure = table.Enclosure();

  host::Value name;
  Require(table.InfoValue(INFO_FILENAME, name), table, file, "file name");
  // A copy or a link is read in the table's place: its name is not the user's.
  const std::string fileName = source.ReadsCopyOrLink() ? file : std::string(name.s);

  // The records read would print: after the lines before the first one.
  const std::uint64_t first = PassLeadingLines(table, file, layout.leading);
  std::uint64_t records = 0;
  // In pieces: each worker counts the records of its piece.
  const auto work = [&](const parallel::PieceJob &job, parallel::Failure &failure,
                        std::string &answer) {
    std::uint64_t counted = 0;
    parallel::CatchFailure(
        [&] {
          host::Table own;
          pieces.Open(own, job, fields, layout.options);
          CountRecords(own, file, job.linesBefore + 1, counted);
          Require(own.Close(), own, file, "close");
        },
        failure);
    parallel::MessageWriter(answer).Number(counted);
  };
  const auto take = [&](parallel::MessageReader &answer) {
    records += answer.Number();
    return true;
  };
  if (AtEnd(table, file, first) || !pieces.Run(first, std::nullopt, work, take))
    CountRecords(table, file, first, records);
  Require(table.Close(), table, file, "close");
  pieces.Close();
  source.RequireUnchanged();
  source.Finish();

  CheckedOutput &out = CheckedOutput::Standard();
  out.Write("system name: " + std::string(sysName) + "\n");
  out.Write("version:     " + std::to_string(version.ulValue) + "\n");
  out.Write("enclosure:   " + EnclosureText(enclosure) + "\n");
  out.Write("file name:   " + fileName + "\n");
  out.Write("records:     " + std::to_string(records) + "\n");
  out.Finish("the answers");
  return 0;
}

}  // namespace vrgcli
