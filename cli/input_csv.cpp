// input_csv.cpp - RFC 4180 input through libcsv: a header row naming the
// fields, then one row per record.
//
// libcsv is fed one input line at a time, so that every row is known by
// the line it starts on even when a quoted cell spans lines.  It runs in
// strict mode (a stray quote is an error, not data), keeps blanks around
// unquoted cells (RFC 4180: they are part of the cell), and passes an empty
// unquoted cell as null: such a cell leaves its field blank, while a quoted
// empty cell ("") is an empty value.

#include <csv.h>

#include <cstdio>
#include <deque>

#include "cli/cli_errors.h"
#include "cli/layout.h"
#include "cli/record_input.h"

namespace vrgcli {
namespace {

struct Row {
  std::size_t line = 0;
  std::vector<std::optional<std::string>> cells;
};

class CsvInput : public RecordInput {
 public:
  CsvInput(const std::vector<FieldSpec> &fields, const ValueRules &rules, std::istream &in)
      : RecordInput(fields, rules, in) {
    csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI | CSV_EMPTY_IS_NULL);
    csv_set_space_func(&parser_, [](unsigned char) { return 0; });
  }
  ~CsvInput() override { csv_free(&parser_); }
  CsvInput(const CsvInput &) = delete;
  CsvInput &operator=(const CsvInput &) = delete;

  bool Next(InputRecord &record) override {
    if (!headerRead_ && rules_.columnsByPosition) {
      for (std::size_t i = 0; i < fields_.size(); ++i) columns_.push_back(i);
      headerRead_ = true;
    }
    if (!headerRead_) {
      Row header;
      if (!NextRow(header)) throw InputError("input line 1: no header row naming the fields");
      MapHeader(header);
      headerRead_ = true;
    }
    Row row;
    if (!NextRow(row)) return false;
    if (row.cells.size() != columns_.size())
      throw InputError(
          InputMessage(row.line, nullptr,
                       std::to_string(row.cells.size()) + " values, " +
                           (rules_.columnsByPosition ? "the table has " : "the header has ") +
                           std::to_string(columns_.size()) +
                           (rules_.columnsByPosition ? " fields" : " columns")));
    record.line = row.line;
    record.values.assign(fields_.size(), std::nullopt);
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      if (!row.cells[c]) continue;
      const std::size_t field = columns_[c];
      Store(record, field, FromText(fields_[field], *row.cells[c], rules_));
    }
    return true;
  }

 private:
  // Feeds lines to libcsv until a whole row is parsed; false at the end.
  bool NextRow(Row &row) {
    while (ready_.empty()) {
      if (finished_) return false;
      std::string line;
      bool newline = false;
      if (!ReadLine(line, newline)) {
        finished_ = true;
        if (csv_fini(&parser_, &CsvInput::OnCell, &CsvInput::OnRow, this) != 0)
          throw InputError(InputMessage(lineNo_, nullptr, "a quoted cell is not closed"));
        continue;
      }
      // The row starts on the first line that has more than a line end.
      if (rowStart_ == 0 && line.find_first_not_of('\r') != std::string::npos) rowStart_ = lineNo_;
      if (newline) line += '\n';
      if (csv_parse(&parser_, line.data(), line.size(), &CsvInput::OnCell, &CsvInput::OnRow,
                    this) != line.size())
        throw InputError(InputMessage(
            lineNo_, nullptr,
            "malformed CSV (a quote inside an unquoted cell, or after a closing one)"));
    }
    row = std::move(ready_.front());
    ready_.pop_front();
    return true;
  }

  void MapHeader(const Row &header) {
    std::vector<bool> seen(fields_.size(), false);
    for (const auto &cell : header.cells) {
      const std::string name = cell ? *cell : std::string();
      const std::size_t b = name.find_first_not_of(' '), e = name.find_last_not_of(' ');
      const std::string trimmed =
          b == std::string::npos ? std::string() : name.substr(b, e - b + 1);
      int index = FindField(fields_, trimmed);
      if (index < 0) index = FoldedMatch(header.line, trimmed);
      if (index < 0)
        throw InputError(
            InputMessage(header.line, nullptr, "header column \"" + trimmed + "\" names no field"));
      if (seen[index])
        throw InputError(InputMessage(header.line, &fields_[index], "named twice in the header"));
      seen[index] = true;
      columns_.push_back(static_cast<std::size_t>(index));
    }
  }

  // The field whose name folds as `name` does ("Dividend Yield" and
  // Dividend_Yield), said on standard error; -1 when there is none.
  int FoldedMatch(std::size_t line, const std::string &name) const {
    std::string others;
    const int found = FindFoldedField(fields_, name, others);
    if (found == -2)
      throw InputError(
          InputMessage(line, nullptr, "header column \"" + name + "\" could name " + others));
    if (found >= 0)
      std::fprintf(stderr, "vrg: input column \"%s\" goes to field %s\n", name.c_str(),
                   fields_[found].name.c_str());
    return found;
  }

  static void OnCell(void *text, std::size_t len, void *self) {
    auto *me = static_cast<CsvInput *>(self);
    if (text) {
      me->cells_.emplace_back(std::string(static_cast<const char *>(text), len));
    } else {
      me->cells_.emplace_back(std::nullopt);
    }
  }

  static void OnRow(int, void *self) {
    auto *me = static_cast<CsvInput *>(self);
    me->ready_.push_back(Row{me->rowStart_ ? me->rowStart_ : me->lineNo_, std::move(me->cells_)});
    me->cells_.clear();
    me->rowStart_ = 0;
  }

  csv_parser parser_{};
  bool headerRead_ = false;
  bool finished_ = false;
  std::vector<std::size_t> columns_;               // field index of each column
  std::vector<std::optional<std::string>> cells_;  // row being parsed
  std::size_t rowStart_ = 0;
  std::deque<Row> ready_;
};

}  // namespace

std::unique_ptr<RecordInput> MakeCsvInput(const std::vector<FieldSpec> &fields,
                                          const ValueRules &rules, std::istream &in) {
  return std::make_unique<CsvInput>(fields, rules, in);
}

}  // namespace vrgcli
