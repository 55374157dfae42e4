// output_table.cpp - records as aligned columns under a header and a rule.
//
// Column widths come from the field list, not from the data, so records
// are printed as they come: a column is as wide as its field (at most 40,
// a longer value pushes the rest of its line along) or its name.  Numbers
// are aligned to the right, everything else to the left; no line ends in
// blanks.

#include <algorithm>

#include "cli/record_output.h"

namespace vrgcli {
namespace {

constexpr std::size_t MAX_COLUMN = 40;

class TableOutput : public RecordOutput {
 public:
  TableOutput(const std::vector<FieldSpec> &fields, std::FILE *out) : RecordOutput(fields, out) {
    for (const FieldSpec &f : fields_) {
      std::size_t w = f.kind == 'D' ? 10 : f.kind == 'L' ? 5 : f.width;
      widths_.push_back(std::max(f.name.size(), std::min(w, MAX_COLUMN)));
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
    std::vector<std::string> cells;
    for (std::size_t i = 0; i < fields_.size(); ++i) cells.push_back(Text(fields_[i], values[i]));
    Line(cells);
  }

 private:
  static std::string Text(const FieldSpec &f, const host::Value &v) {
    switch (f.kind) {
      case 'N':
        return NumberText(f, v);
      case 'D':
        return DateText(v);
      case 'L':
        return v.l ? "true" : "false";
      default:
        return CharacterText(v);
    }
  }

  void Line(const std::vector<std::string> &cells) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) line += ' ';
      const std::size_t pad = cells[i].size() < widths_[i] ? widths_[i] - cells[i].size() : 0;
      if (fields_[i].kind == 'N') line.append(pad, ' ');
      line += cells[i];
      if (fields_[i].kind != 'N') line.append(pad, ' ');
    }
    line.erase(line.find_last_not_of(' ') + 1);
    line += '\n';
    Write(line);
  }

  std::vector<std::size_t> widths_;
};

}  // namespace

std::unique_ptr<RecordOutput> MakeTableOutput(const std::vector<FieldSpec> &fields,
                                              std::FILE *out) {
  return std::make_unique<TableOutput>(fields, out);
}

}  // namespace vrgcli
