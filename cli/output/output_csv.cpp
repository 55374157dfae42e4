// output_csv.cpp - records as RFC 4180 CSV: a header row of the field
// names, then one row per record, CR LF after each row.
//
// A cell is enclosed in double quotes (inner quotes doubled) only when it
// holds a comma, a quote, a CR, an LF or a leading or trailing blank, and
// in a row of one cell when that cell is empty: an empty line would be no
// row at all to a CSV reader, and the record would be lost.  An empty date
// and a blank number or logical are empty cells.

#include <cstring>

#include "cli/output/byte_scan.h"
#include "cli/output/number_text.h"
#include "cli/output/record_output.h"

namespace vrgcli {
namespace {

class CsvOutput : public RecordOutput {
 public:
  CsvOutput(const std::vector<FieldSpec> &fields, CheckedOutput &out) : RecordOutput(fields, out) {
    others_ = 4;  // CR LF, or "" CR LF
    for (const FieldSpec &f : fields_) others_ += 1 + (f.kind == 'C' ? 0 : MAX_NUMBER_TEXT);
  }

  void Begin() override {
    std::size_t room = 2;
    for (const FieldSpec &f : fields_) room += 2 * f.name.size() + 3;
    char *p = Room(room);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (i > 0) *p++ = ',';
      p = Cell(p, fields_[i].name);
    }
    *p++ = '\r';
    *p++ = '\n';
    Commit(p);
  }

  void Record(const std::vector<host::Value> &values) override {
    // Room from the values themselves: a character value converted from
    // its table's set to UTF-8 may hold more bytes than its width.
    std::size_t room = others_;
    for (std::size_t i = 0; i < fields_.size(); ++i)
      if (fields_[i].kind == 'C') room += 2 * values[i].s.size() + 2;  // its text, untrimmed
    char *const start = Room(room);
    char *p = start;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (i > 0) *p++ = ',';
      const FieldSpec &f = fields_[i];
      const host::Value &v = values[i];
      switch (f.kind) {
        case 'N':
          p = WriteNumber(p, f, v);
          break;
        case 'D':
          p = WriteDate(p, v);
          break;
        case 'L':
          p = WriteLogic(p, v);
          break;
        default:
          p = Cell(p, CharacterText(v));
      }
    }
    if (p == start) p = Put(p, "\"\"", 2);
    *p++ = '\r';
    *p++ = '\n';
    Commit(p);
  }

 private:
  static char *Put(char *p, const char *text, std::size_t n) {
    std::memcpy(p, text, n);
    return p + n;
  }

  // Writes the cell, quoted when it needs it (at most 2 n + 2 bytes).
  static char *Cell(char *p, std::string_view text) {
    const bool plain = (text.empty() || (text.front() != ' ' && text.back() != ' ')) &&
                       CsvPlainRun(text) == text.size();
    if (plain) return Put(p, text.data(), text.size());
    *p++ = '"';
    for (char c : text) {
      if (c == '"') *p++ = '"';
      *p++ = c;
    }
    *p++ = '"';
    return p;
  }

  std::size_t others_;  // the most bytes a row's separators and other fields take
};

}  // namespace

std::unique_ptr<RecordOutput> MakeCsvOutput(const std::vector<FieldSpec> &fields,
                                            CheckedOutput &out) {
  return std::make_unique<CsvOutput>(fields, out);
}

}  // namespace vrgcli
