// output_sql.cpp - records as SQL text that loads unchanged into SQLite
// and PostgreSQL: a CREATE TABLE, then one INSERT per record, in
// transactions of ROWS_PER_TRANSACTION records.
//
// Column types come from the layout: C to VARCHAR(width); N with no
// decimals to INTEGER up to 9 digits, BIGINT up to 18, else NUMERIC(width,
// 0); other N to NUMERIC(width, decimals); D to DATE; L to BOOLEAN.
// Identifiers are always double-quoted (a field may be named like a
// keyword), and so fields whose names differ only in case are refused: the
// two columns would be one to SQLite.  Values are SQL literals: a
// character value in single quotes (each one doubled; a backslash is no
// escape) without its trailing blanks, a number as number_text.h prints
// it, a date as 'YYYY-MM-DD', a logical as TRUE or FALSE; a blank number,
// an empty date and a blank logical are NULL.  SQL text is UTF-8: a
// character value that is not valid UTF-8 (base/utf8.h) after the layout's
// encoding, or that holds a NUL byte (which neither system stores in
// text), is an error naming its record and field, not a changed value.

#include <algorithm>
#include <cstring>
#include <string>

#include "base/utf8.h"
#include "cli/errors.h"
#include "cli/layout/layout.h"
#include "cli/output/number_text.h"
#include "cli/output/record_output.h"

namespace vrgcli {
namespace {

constexpr std::uint64_t ROWS_PER_TRANSACTION = 5000;

// `name` in double quotes, each one in it doubled.
std::string QuotedName(std::string_view name) {
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string ColumnType(const FieldSpec &f) {
  switch (f.kind) {
    case 'N':
      if (f.decimals == 0 && f.width <= 9) return "INTEGER";
      if (f.decimals == 0 && f.width <= 18) return "BIGINT";
      // The width counts the sign and the point: never fewer digits than it.
      return "NUMERIC(" + std::to_string(std::max(f.width, f.decimals + 1)) + "," +
             std::to_string(f.decimals) + ")";
    case 'D':
      return "DATE";
    case 'L':
      return "BOOLEAN";
    default:
      return "VARCHAR(" + std::to_string(std::max<std::uint32_t>(f.width, 1)) + ")";
  }
}

// The table's name: --table as given, else the base name of TABLE without
// its extension.  Standard input has no name: --table must give one.
std::string TableName(const std::string &argument, const std::string &name) {
  if (!name.empty()) return name;
  if (argument == "-" || argument.empty())
    throw UsageError(
        "--format sql: standard input has no name for the table: give it --table NAME");
  std::string base = argument.substr(argument.find_last_of("/\\") + 1);
  const std::size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  if (base.empty())
    throw UsageError("--format sql: " + argument +
                     " has no base name for the table: give it --table NAME");
  return base;
}

class SqlOutput : public RecordOutput {
 public:
  SqlOutput(const std::vector<FieldSpec> &fields, CheckedOutput &out, const std::string &file,
            const std::string &argument, const std::string &name)
      : RecordOutput(fields, out), file_(file), table_(QuotedName(TableName(argument, name))) {
    if (fields_.empty()) throw UsageError("--format sql: a table needs at least one field");
    for (std::size_t i = 0; i < fields_.size(); ++i)
      for (std::size_t k = 0; k < i; ++k)
        if (Lower(fields_[k].name) == Lower(fields_[i].name))
          throw UsageError("--format sql: the fields " + fields_[k].name + " and " +
                           fields_[i].name +
                           " differ only in case, and SQLite takes them for one column: "
                           "rename one in the layout or leave it out with --select");
    insert_ = "INSERT INTO " + table_ + " VALUES (";
    fixed_ = insert_.size() + 4;  // ");\n" and a spare
    for (const FieldSpec &f : fields_)
      if (f.kind != 'C') fixed_ += 1 + std::max<std::size_t>(MAX_NUMBER_TEXT, 12);
  }

  void Begin() override {
    std::string create = "CREATE TABLE " + table_ + " (\n";
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      create += "  " + QuotedName(fields_[i].name) + " " + ColumnType(fields_[i]);
      create += i + 1 < fields_.size() ? ",\n" : "\n";
    }
    Append(create + ");\n");
  }

  void Record(const std::vector<host::Value> &values) override {
    // A character value takes at most twice its bytes and its quotes.
    std::size_t room = fixed_;
    for (std::size_t i = 0; i < fields_.size(); ++i)
      if (fields_[i].kind == 'C') room += 3 + 2 * values[i].s.size();
    if (rows_ % ROWS_PER_TRANSACTION == 0) Append("BEGIN;\n");
    char *p = Room(room);
    p = Put(p, insert_);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (i > 0) *p++ = ',';
      const FieldSpec &f = fields_[i];
      const host::Value &v = values[i];
      switch (f.kind) {
        case 'N': {
          char *const at = p;
          p = WriteNumber(p, f, v);
          if (p == at) p = Put(p, "NULL");
          break;
        }
        case 'D':
          if (v.date == 0) {
            p = Put(p, "NULL");
          } else {
            *p++ = '\'';
            p = WriteDate(p, v);
            *p++ = '\'';
          }
          break;
        case 'L':
          p = Put(p, v.Absent() ? "NULL" : v.l ? "TRUE" : "FALSE");
          break;
        default:
          p = Text(p, CharacterText(v), f);
      }
    }
    p = Put(p, ");\n");
    Commit(p);
    if (++rows_ % ROWS_PER_TRANSACTION == 0) Append("COMMIT;\n");
  }

  void RowsBefore(std::uint64_t rows) override { rows_ = rows; }

  void End() override {
    if (rows_ % ROWS_PER_TRANSACTION != 0) Append("COMMIT;\n");
  }

 private:
  static std::string Lower(std::string name) {
    for (char &c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
  }

  static char *Put(char *p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
  }

  // `s` as a string literal (at most 2 n + 2 bytes); throws TableError,
  // naming the record and the field, for text SQL cannot hold.
  char *Text(char *p, std::string_view s, const FieldSpec &f) const {
    *p++ = '\'';
    for (std::size_t i = 0; i < s.size();) {
      const auto c = static_cast<unsigned char>(s[i]);
      if (c == 0) Refuse(f, i, "is NUL, which SQL text cannot hold");
      if (c < 0x80) {
        if (c == '\'') *p++ = '\'';
        *p++ = static_cast<char>(c);
        ++i;
        continue;
      }
      const std::size_t n = base::Utf8SequenceAt(s.substr(i));
      if (n == 0)
        Refuse(f, i,
               "starts no UTF-8 character, and SQL text is UTF-8 (--encoding names the "
               "table's character set)");
      p = Put(p, s.substr(i, n));
      i += n;
    }
    *p++ = '\'';
    return p;
  }

  [[noreturn]] void Refuse(const FieldSpec &f, std::size_t at, const char *why) const {
    throw TableError(file_ + ": record " + std::to_string(recno_) + ": " + f.name + ": byte " +
                     std::to_string(at + 1) + " of its value " + why);
  }

  std::string file_;
  std::string table_;   // quoted
  std::string insert_;  // INSERT INTO "name" VALUES (
  std::size_t fixed_;   // the most bytes a record takes but its character values
  std::uint64_t rows_ = 0;
};

}  // namespace

std::unique_ptr<RecordOutput> MakeSqlOutput(const std::vector<FieldSpec> &fields,
                                            CheckedOutput &out, const std::string &file,
                                            const std::string &argument, const std::string &name) {
  return std::make_unique<SqlOutput>(fields, out, file, argument, name);
}

}  // namespace vrgcli
