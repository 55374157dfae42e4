// output_csv.cpp - records as RFC 4180 CSV: a header row of the field
// names, then one row per record, CR LF after each row.
//
// A cell is enclosed in double quotes (inner quotes doubled, by libcsv)
// only when it holds a comma, a quote, a CR, an LF or a leading or trailing
// blank; an empty date is an empty cell.

#include <csv.h>

#include "cli/record_output.h"

namespace vrgcli {
namespace {

class CsvOutput : public RecordOutput {
 public:
  CsvOutput(const std::vector<FieldSpec> &fields, std::FILE *out) : RecordOutput(fields, out) {}

  void Begin() override {
    std::string row;
    for (std::size_t i = 0; i < fields_.size(); ++i) Cell(row, i, fields_[i].name);
    Write(row + "\r\n");
  }

  void Record(const std::vector<host::Value> &values) override {
    std::string row;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      const FieldSpec &f = fields_[i];
      const host::Value &v = values[i];
      switch (f.kind) {
        case 'N':
          Cell(row, i, NumberText(f, v));
          break;
        case 'D':
          Cell(row, i, DateText(v));
          break;
        case 'L':
          Cell(row, i, v.l ? "true" : "false");
          break;
        default:
          Cell(row, i, CharacterText(v));
      }
    }
    Write(row + "\r\n");
  }

 private:
  static void Cell(std::string &row, std::size_t index, const std::string &text) {
    if (index > 0) row += ',';
    const bool plain = text.find_first_of(",\"\r\n") == std::string::npos &&
                       (text.empty() || (text.front() != ' ' && text.back() != ' '));
    if (plain) {
      row += text;
      return;
    }
    std::string quoted(text.size() * 2 + 2, '\0');
    quoted.resize(csv_write(quoted.data(), quoted.size(), text.data(), text.size()));
    row += quoted;
  }
};

}  // namespace

std::unique_ptr<RecordOutput> MakeCsvOutput(const std::vector<FieldSpec> &fields, std::FILE *out) {
  return std::make_unique<CsvOutput>(fields, out);
}

}  // namespace vrgcli
