// record_output.h - printing the records `vrg read` gets from the driver.
//
// Four forms, one interface, fed one record at a time so that nothing is
// held back in memory:
//   table  aligned columns, as wide as the fields (numbers to the right),
//          a long character value cut to its column with a mark
//   csv    RFC 4180 with a header row of the field names
//   json   one object per line: numbers as numbers, dates "YYYY-MM-DD" or
//          null when empty, logicals true/false, strings
//   sql    a CREATE TABLE of the layout's types, then one INSERT per record
//          (output_sql.cpp)
// Character values lose their trailing blanks (the file does not keep them
// either); leading blanks stay.  Numbers follow number_text.h in every
// form; a numeric or logical field whose text is all blank has no value
// (host::Value{}, NO_VALUE): an empty cell in table and csv, null in json.
//
// Output goes through one buffer that is written out in large blocks
// through a CheckedOutput (checked_output.h), which keeps the first failed
// write and its reason for the caller's Finish; values are the driver's answers as host::Value,
// their text read in place in the host's values: printing a record allocates nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/layout/field_list.h"
#include "cli/output/checked_output.h"
#include "host/host.h"

namespace vrgcli {

class RecordOutput {
 public:
  virtual ~RecordOutput() = default;
  virtual void Begin() {}  // before the first record
  // The values of one record, one for each field of the output, valid for
  // the call.
  virtual void Record(const std::vector<host::Value> &values) = 0;
  virtual void End() {}  // after the last record
  // The number of the record the next Record call prints, counted from the
  // file's first line as read's messages count it, for a form that can
  // refuse a value (sql) and must name its record.
  void At(std::uint64_t recno) { recno_ = recno; }
  // The records printed before the next Record call, by this output or
  // another (a worker's piece, or the pieces before it): for a form whose
  // text depends on a record's place (sql's transactions).
  virtual void RowsBefore(std::uint64_t) {}
  // Appends `text`, whole lines that another output of the same form
  // printed (a worker's records), written out where this output's own
  // buffer would have written them: after the line that fills a block, as
  // every line of a record's text is one commit.
  void Replay(std::string_view text);
  // Writes out what the buffer holds; false once the output has failed.
  bool Flush();
  std::uint64_t Bytes() const { return bytes_ + used_; }  // printed so far

 protected:
  RecordOutput(const std::vector<FieldSpec> &fields, CheckedOutput &out)
      : fields_(fields), out_(out) {}
  // Room for `n` more bytes at the end of the buffer: the place to write
  // them, valid until Commit.
  char *Room(std::size_t n);
  // The bytes up to `end` (from the last Room) are part of the output; the
  // buffer is written out once it holds a block.
  void Commit(char *end) {
    used_ = static_cast<std::size_t>(end - buffer_.get());
    if (used_ >= BLOCK) Flush();
  }
  void Append(std::string_view text) {
    char *p = Room(text.size());
    text.copy(p, text.size());
    Commit(p + text.size());
  }

  static constexpr std::size_t BLOCK = 1 << 16;
  const std::vector<FieldSpec> &fields_;
  CheckedOutput &out_;
  std::uint64_t recno_ = 0;

 private:
  std::unique_ptr<char[]> buffer_;  // the text not yet written out
  std::size_t size_ = 0, used_ = 0;
  std::uint64_t bytes_ = 0;
};

// `format` is "table", "csv", "json" or "sql".  `wide`: the table form
// cuts no value to its column (--wide).  For sql: `file` is the table as
// messages name it, `argument` the TABLE of the command line ("-" for
// standard input), `name` what --table says the records' table is called
// (empty: the base name of `argument`).
std::unique_ptr<RecordOutput> MakeRecordOutput(const std::string &format,
                                               const std::vector<FieldSpec> &fields,
                                               CheckedOutput &out, bool wide = false,
                                               const std::string &file = "",
                                               const std::string &argument = "",
                                               const std::string &name = "");

// Shared by the forms: a character value without its trailing blanks; a
// number by the rule of number_text.h, written at `p` (nothing for a blank
// one; at most MAX_NUMBER_TEXT bytes); a date as YYYY-MM-DD (nothing when
// empty; at most 10 bytes).  The writers answer the end of what they wrote.
std::string_view CharacterText(const host::Value &v);
char *WriteNumber(char *p, const FieldSpec &field, const host::Value &v);
char *WriteDate(char *p, const host::Value &v);
// "true" or "false", or nothing for a blank field (at most 5 bytes).
char *WriteLogic(char *p, const host::Value &v);

}  // namespace vrgcli
