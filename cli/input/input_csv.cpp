// input_csv.cpp - RFC 4180 input: a header row naming the fields, then one
// row per record (or, without a header row, one column per field in
// order), its values separated by commas or by the byte -d/-t chose.
//
// An empty plain cell leaves its field blank, while a quoted empty cell
// ("") is an empty value.  Cells go from the reader's buffer straight into
// the record's values.

#include <cstdio>

#include "base/trim.h"
#include "cli/errors.h"
#include "cli/input/csv_reader.h"
#include "cli/input/record_input.h"
#include "cli/layout/layout.h"
#include "cli/notes.h"

namespace vrgcli {
namespace {

class CsvInput : public RecordInput {
 public:
  CsvInput(const std::vector<FieldSpec> &fields, const ValueRules &rules, InputSource &in)
      : RecordInput(fields, rules), reader_(in, rules.separator) {}

  bool ReadHead() override {
    if (!skipped_) {
      skipped_ = true;
      if (!reader_.SkipLines(rules_.skipLines)) return false;
    }
    if (!headerRead_ && rules_.columnsByPosition) {
      for (std::size_t i = 0; i < fields_.size(); ++i) columns_.push_back(i);
      headerRead_ = true;
    }
    if (!headerRead_) {
      std::size_t line = 0;
      if (!reader_.Next(cells_, line))
        throw InputError("input line 1: no header row naming the fields");
      MapHeader(line);
      headerRead_ = true;
    }
    return true;
  }
  std::vector<std::size_t> Columns() const override { return columns_; }
  std::size_t HeadLine() const override { return reader_.Line(); }
  bool TakeText(std::string &data, std::size_t want) override {
    return reader_.TakeText(data, want);
  }
  void StartPiece(const PieceStart &start) override {
    skipped_ = headerRead_ = true;
    columns_ = start.columns;
    reader_.StartAtLine(start.line);
  }

  bool Next(InputRecord &record) override {
    std::size_t line = 0;
    if ((!skipped_ || !headerRead_) && !ReadHead()) return false;
    if (!reader_.Next(cells_, line)) return false;
    if (cells_.size() != columns_.size())
      throw InputError(
          InputMessage(line, nullptr,
                       std::to_string(cells_.size()) + " values, " +
                           (rules_.columnsByPosition ? "the table has " : "the header has ") +
                           std::to_string(columns_.size()) +
                           (rules_.columnsByPosition ? " fields" : " columns")));
    Clear(record, line);
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      const CsvCell &cell = cells_[c];
      if (cell.text.empty() && !cell.quoted) continue;
      const std::size_t field = columns_[c];
      RequireConverted(record, field,
                       FromText(fields_[field], cell.text, rules_, record.texts[field],
                                record.values[field], why_));
    }
    return true;
  }

  std::uint64_t Bytes() const override { return reader_.Bytes(); }
  bool FromUtf16() const override { return reader_.FromUtf16(); }

 private:
  void MapHeader(std::size_t line) {
    std::vector<bool> seen(fields_.size(), false);
    for (const CsvCell &cell : cells_) {
      const std::string name(base::Trim(cell.text));
      const std::size_t place = columns_.size();
      int index = index_.Find(name);
      if ((index < 0 || seen[static_cast<std::size_t>(index)]) && place < fields_.size() &&
          !seen[place] && NamesFieldAtPlace(name, fields_[place].name, place)) {
        index = static_cast<int>(place);  // the name sniff made of this column
        Note("", "input column \"" + name + "\" goes to field " + fields_[place].name);
      }
      if (index < 0) index = FoldedMatch(line, name);
      if (index < 0)
        throw InputError(
            InputMessage(line, nullptr, "header column \"" + name + "\" names no field"));
      if (seen[static_cast<std::size_t>(index)])
        throw InputError(InputMessage(line, &fields_[static_cast<std::size_t>(index)],
                                      "named twice in the header"));
      seen[static_cast<std::size_t>(index)] = true;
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
      Note("", "input column \"" + name + "\" goes to field " +
                   fields_[static_cast<std::size_t>(found)].name);
    return found;
  }

  CsvReader reader_;
  bool headerRead_ = false;
  bool skipped_ = false;  // the lines above the header row passed
  std::vector<CsvCell> cells_;
  std::vector<std::size_t> columns_;  // field index of each column
};

}  // namespace

std::unique_ptr<RecordInput> MakeCsvInput(const std::vector<FieldSpec> &fields,
                                          const ValueRules &rules, InputSource &in) {
  return std::make_unique<CsvInput>(fields, rules, in);
}

}  // namespace vrgcli
