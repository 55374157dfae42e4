// output_table.cpp - records as aligned columns under a header and a rule.
//
// Column widths come from the field list, not from the data, so records
// are printed as they come: a column is as wide as its field (at most 40)
// or its name.  A character value wider than its column is cut to fit, its
// last column a "…" that shows the cut, so that every line stays aligned;
// with `wide` nothing is cut and a long value pushes the rest of its line
// along.  A number is never cut (its digits are its value).  Numbers are
// aligned to the right, everything else to the left; no line ends in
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

constexpr std::string_view CUT_MARK = "\u2026";  // "…", one column

// The first `columns` columns of `s` (as Columns counts them), `s` being
// wider than that: whole characters when `s` is valid UTF-8, else bytes.
std::string_view FirstColumns(std::string_view s, std::size_t columns) {
  if (base::Utf8Characters(s) == base::NOT_UTF8) return s.substr(0, columns);
  std::size_t end = 0;
  for (std::size_t c = 0; c < columns; ++c) end += base::Utf8SequenceAt(s.substr(end));
  return s.substr(0, end);
}

class TableOutput : public RecordOutput {
 public:
  TableOutput(const std::vector<FieldSpec> &fields, CheckedOutput &out, bool wide)
      : RecordOutput(fields, out), wide_(wide) {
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
          Fit(CharacterText(v), widths_[i], cell);
      }
    }
    Line(cells_);
  }

 private:
  // `text` into `cell`, cut to `width` columns with the mark unless wide_.
  void Fit(std::string_view text, std::size_t width, std::string &cell) const {
    if (wide_ || Columns(text) <= width) {
      cell.assign(text);
      return;
    }
    cell.assign(FirstColumns(text, width - 1));
    cell += CUT_MARK;
  }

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

  const bool wide_;
  std::vector<std::size_t> widths_;
  std::vector<std::string> cells_;  // the record being printed, reused
  std::string line_;
};

}  // namespace

std::unique_ptr<RecordOutput> MakeTableOutput(const std::vector<FieldSpec> &fields,
                                              CheckedOutput &out, bool wide) {
  return std::make_unique<TableOutput>(fields, out, wide);
}

}  // namespace vrgcli
