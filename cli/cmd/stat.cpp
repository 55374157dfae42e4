// stat.cpp - `vrg stat`, its options and its run: a look at the columns of
// a table, so that a user can choose widths and spot a column that does
// not hold what its name says.
//
// Reads the table as `read` does (the host's order of calls, the lines
// before the first record, the file unchanged to the end), in one pass,
// each record's values held only while its figures are taken
// (column_stats.h); nothing is printed until the last record was read, so
// a failure prints no figures at all.  The figures per column: the longest
// value in bytes as the table holds them and in characters, the blank
// values, the least and greatest number or date, and the distinct values
// that are not blank (an estimate, marked "~" or "distinct_estimated",
// past 10,000 of them).

#include <algorithm>
#include <string>
#include <vector>

#include "base/trim.h"
#include "cli/cmd/commands.h"
#include "cli/cmd/options.h"
#include "cli/errors.h"
#include "cli/layout/layout.h"
#include "cli/output/checked_output.h"
#include "cli/output/column_stats.h"
#include "cli/output/number_text.h"
#include "cli/output/record_output.h"
#include "cli/parallel/jobs.h"
#include "cli/parallel/read_pieces.h"
#include "cli/progress.h"
#include "cli/table/leading_lines.h"
#include "cli/table/table_setup.h"
#include "cli/table/table_source.h"
#include "cli/text/encoding.h"

namespace vrgcli {

void AddStatOptions(CLI::App &command, CommandOptions &o) {
  o.format = "table";
  AddTableOptions(command, o);
  AddJobs(command, o);
  command.add_option("--format", o.format, "table (default) or json")
      ->check(CLI::IsMember({"table", "json"}));
  AddEncoding(command, o);
  AddLeadingLines(command, o);
}

namespace {

// The field as --fields writes it, without its name: C:30, N:10:2, D, L.
std::string TypeText(const FieldSpec &f) {
  std::string text(1, f.kind);
  if (f.kind == 'C' || f.kind == 'N') text += ":" + std::to_string(f.width);
  if (f.kind == 'N' && f.decimals > 0) text += ":" + std::to_string(f.decimals);
  return text;
}

// The least or greatest value as read prints it; empty for none.
std::string Extreme(const ColumnStats &c, const host::Value &v) {
  if (v.Absent()) return {};
  char text[MAX_NUMBER_TEXT];
  char *end = c.Field().kind == 'D' ? WriteDate(text, v) : WriteNumber(text, c.Field(), v);
  return std::string(text, end);
}

std::string DistinctText(const ColumnStats &c) {
  return (c.Distinct().Estimated() ? "~" : "") + std::to_string(c.Distinct().Count());
}

// Aligned columns under a header row: the figures to the right, the rest
// to the left, no blanks at a line's end.
std::string TableText(std::uint64_t records, const std::vector<ColumnStats> &columns) {
  std::vector<std::vector<std::string>> rows = {
      {"field", "type", "bytes", "chars", "blank", "distinct", "minimum", "maximum"}};
  for (const ColumnStats &c : columns)
    rows.push_back({c.Field().name, TypeText(c.Field()), std::to_string(c.LongestBytes()),
                    std::to_string(c.LongestCharacters()), std::to_string(c.Blank()),
                    DistinctText(c), Extreme(c, c.Minimum()), Extreme(c, c.Maximum())});
  std::vector<std::size_t> widths(rows[0].size(), 0);
  for (const auto &row : rows)
    for (std::size_t k = 0; k < row.size(); ++k) widths[k] = std::max(widths[k], row[k].size());
  std::string text = "records: " + std::to_string(records) + "\n";
  for (const auto &row : rows) {
    std::string line;
    for (std::size_t k = 0; k < row.size(); ++k) {
      const std::string pad(widths[k] - row[k].size(), ' ');
      const bool right = k >= 2 && k <= 5;
      if (k > 0) line += "  ";
      line += right ? pad + row[k] : row[k] + pad;
    }
    text += std::string(base::TrimRight(line)) + "\n";
  }
  return text;
}

// One JSON document: the record count and one object per field, a line
// each.  Field names are letters, digits and '_': nothing to escape.
std::string JsonText(std::uint64_t records, const std::vector<ColumnStats> &columns) {
  std::string text = "{\"records\":" + std::to_string(records) + ",\"fields\":[";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const ColumnStats &c = columns[i];
    const FieldSpec &f = c.Field();
    const auto extreme = [&](const host::Value &v) {
      if (v.Absent()) return std::string("null");
      return f.kind == 'D' ? "\"" + Extreme(c, v) + "\"" : Extreme(c, v);
    };
    text += std::string(i == 0 ? "\n" : ",\n") + "{\"name\":\"" + f.name + "\",\"type\":\"" +
            f.kind + "\",\"width\":" + std::to_string(f.width) +
            ",\"decimals\":" + std::to_string(f.decimals) +
            ",\"longest_bytes\":" + std::to_string(c.LongestBytes()) +
            ",\"longest_chars\":" + std::to_string(c.LongestCharacters()) +
            ",\"blank\":" + std::to_string(c.Blank()) +
            ",\"distinct\":" + std::to_string(c.Distinct().Count()) +
            ",\"distinct_estimated\":" + (c.Distinct().Estimated() ? "true" : "false") +
            ",\"minimum\":" + extreme(c.Minimum()) + ",\"maximum\":" + extreme(c.Maximum()) + "}";
  }
  return text + "\n]}\n";
}

// The figures of the records of `table` from record `recno` on, added to
// `columns`; `records` and `bytes` (the values' stored bytes) count them.
void TakeFigures(host::Table &table, const std::vector<FieldSpec> &fields, Charset charset,
                 const std::string &file, std::uint64_t recno, std::vector<ColumnStats> &columns,
                 std::uint64_t &records, std::uint64_t &bytes, Progress *progress) {
  const Encoding encoding(charset);
  std::string utf8;  // a character value in UTF-8, kept from value to value
  host::Value value;
  while (!AtEnd(table, file, recno)) {
    const host::ValueScope record;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const FieldSpec &f = fields[i];
      const auto index = static_cast<std::uint32_t>(i);
      RequireEach(table.GetKept(index, value), table, file,
                  [&] { return "get " + f.name + " of record " + std::to_string(recno); });
      std::string_view stored;
      std::size_t characters;
      if (f.kind == 'C') {
        stored = CharacterText(value);
        if (encoding.IsUtf8()) {
          characters = Utf8CharacterCount(stored);
        } else {
          encoding.ToUtf8(stored, utf8);
          characters = Utf8CharacterCount(utf8);
        }
      } else {
        stored = base::Trim(FieldInRecord(table, index, f.width), base::PADS);
        if ((f.kind == 'N' || f.kind == 'L') && stored.empty()) value = host::Value{};
        characters = Utf8CharacterCount(stored);
      }
      bytes += stored.size();
      columns[i].Add(value, stored, characters);
    }
    ++records;
    if (progress) progress->Update(records, bytes);
    RequireEach(table.Skip(), table, file,
                [&] { return "read record " + std::to_string(recno + 1); });
    ++recno;
  }
}

}  // namespace

int RunStat(const CommandOptions &command) {
  TableSource source(command.table);
  const std::string &file = source.Shown();
  const ResolvedLayout layout = source.Resolve(command);
  const std::vector<FieldSpec> &fields = layout.fields;
  std::vector<ColumnStats> columns(fields.begin(), fields.end());

  host::Table table;
  DefineFields(table, fields, file);
  OpenForReading(table, source.Path(), file, layout.options);
  parallel::ReadPieces pieces(parallel::Workers(command.jobs), source, file);
  source.Opened();

  // recno: of the record at hand, counted from the file's first line.
  const std::uint64_t recno = PassLeadingLines(table, file, layout.leading);
  Progress progress("read");
  std::uint64_t records = 0, bytes = 0;
  // In pieces: each worker takes its piece's figures, and they are merged
  // here in the order of the pieces.
  const auto work = [&](const parallel::PieceJob &job, parallel::Failure &failure,
                        std::string &answer) {
    std::vector<ColumnStats> own(fields.begin(), fields.end());
    std::uint64_t counted = 0, read = 0;
    parallel::CatchFailure(
        [&] {
          host::Table piece;
          pieces.Open(piece, job, fields, layout.options);
          TakeFigures(piece, fields, layout.charset, file, job.linesBefore + 1, own, counted, read,
                      nullptr);
          Require(piece.Close(), piece, file, "close");
        },
        failure);
    parallel::MessageWriter writer(answer);
    writer.Number(counted).Number(read);
    for (const ColumnStats &c : own) writer.Text(c.Saved());
  };
  const auto take = [&](parallel::MessageReader &answer) {
    records += answer.Number();
    bytes += answer.Number();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      ColumnStats later(fields[i]);
      later.Restore(answer.Text());
      columns[i].Merge(later);
    }
    progress.Update(records, bytes);
    return true;
  };
  if (AtEnd(table, file, recno) || !pieces.Run(recno, std::nullopt, work, take))
    TakeFigures(table, fields, layout.charset, file, recno, columns, records, bytes, &progress);
  progress.Finish(records, bytes);
  Require(table.Close(), table, file, "close");
  pieces.Close();
  source.RequireUnchanged();
  source.Finish();

  CheckedOutput &out = CheckedOutput::Standard();
  out.Write(command.format == "json" ? JsonText(records, columns) : TableText(records, columns));
  out.Finish("the figures");
  return 0;
}

}  // namespace vrgcli
