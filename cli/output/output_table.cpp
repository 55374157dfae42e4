// output_table.cpp - records as aligned columns under a header and a rule.
//
// Column widths come from the field list, not from the data, so records
// are printed as they come: a column is as wide as its field (at most 40,
// a longer value pushes the rest of its line along) or its name.  Numbers
// are aligned to the right, everything else to the left; no line ends in
// blanks.  Widths count characters: a text that is valid UTF-8 takes one
// column per character, any other text one per byte.

#include <algorithm>

#include "base/trim.h"
#include "base/utf8.h"
#include "cli/output/number_text.h"
#include "cli/output/record_output.h"

namespace vrgcli {
namespace {

constexpr std::size_t MAX_COLUMN = 40;

// The columns a text takes: its characters when it is valid UTF-8 (the
// rule JSON output applies too), else its bytes.
std::size_t Columns(std::string_view s) {
  const std::size_t characters = base::Utf8Characters(s);
  return characters == base::NOT_UTF8 ? s.size() : characters;
}

class TableOutput : public RecordOutput {
 public:
  TableOutput(const std::vector<FieldSpec> &fields, CheckedOutput &out)
      : RecordOutput(fields, out) {
    for (const FieldSpec &f : fields_) {
      std::size_t w = f.kind == 'D' ? 10 : f.kind == 'L' ? 5 : f.width;
      widths_.push_back(std::max(f.name.size(), std::min<std::size_t>(w, MAX_COLUMN)));
    }
  }

  void Begin() override {
    std::vector<std::string> names, rules;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      names.push_back(fields_[i].name);
      rules.push_back(std::string(widths_[i], '-'));
    }
    Line(names);
    Line(rules);
  }

  void Record(const std::vector<host::Value> &values) override {
    cells_.resize(fields_.size());
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      const FieldSpec &f = fields_[i];
      const host::Value &v = values[i];
      std::string &cell = cells_[i];
      char text[MAX_NUMBER_TEXT];
      switch (f.kind) {
        case 'N':
          cell.assign(text, WriteNumber(text, f, v));
          break;
        case 'D':
          cell.assign(text, WriteDate(text, v));
          break;
        case 'L':
          cell.assign(text, WriteLogic(text, v));
          break;
        default:
          cell = CharacterText(v);
      }
    }
    Line(cells_);
  }

 private:
  void Line(const std::vector<std::string> &cells) {
    line_.clear();
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) line_ += ' ';
      const std::size_t columns = Columns(cells[i]);
      const std::size_t pad = columns < widths_[i] ? widths_[i] - columns : 0;
      if (fields_[i].kind == 'N') line_.append(pad, ' ');
      line_ += cells[i];
      if (fields_[i].kind != 'N') line_.append(pad, ' ');
    }
    line_.resize(base::TrimRight(line_).size());
    line_ += '\n';
    Append(line_);
  }

  std::vector<std::size_t> widths_;
  std::vector<std::string> cells_;  // the record being printed, reused
  std::string line_;
};

}  // namespace

std::unique_ptr<RecordOutput> MakeTableOutput(const std::vector<FieldSpec> &fields,
                                              CheckedOutput &out) {
  return std::make_unique<TableOutput>(fields, out);
}

}  // namespace vrgcli
