// record_output.h - printing the records `vrg read` gets from the driver.
//
// Three forms, one interface, fed one record at a time so that nothing is
// held back in memory:
//   table  aligned columns, as wide as the fields (numbers to the right)
//   csv    RFC 4180 with a header row of the field names
//   json   one object per line: numbers as numbers, dates "YYYY-MM-DD" or
//          null when empty, logicals true/false, strings
// Character values lose their trailing blanks (the file does not keep them
// either); leading blanks stay.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/field_list.h"
#include "host/host.h"

namespace vrgcli {

class RecordOutput {
 public:
  virtual ~RecordOutput() = default;
  virtual void Begin() {}  // before the first record
  virtual void Record(const std::vector<host::Value> &values) = 0;
  virtual void End() {}                           // after the last record
  std::uint64_t Bytes() const { return bytes_; }  // written so far

 protected:
  RecordOutput(const std::vector<FieldSpec> &fields, std::FILE *out) : fields_(fields), out_(out) {}
  void Write(const std::string &text);

  const std::vector<FieldSpec> &fields_;
  std::FILE *out_;
  std::uint64_t bytes_ = 0;
};

// `format` is "table", "csv" or "json".
std::unique_ptr<RecordOutput> MakeRecordOutput(const std::string &format,
                                               const std::vector<FieldSpec> &fields,
                                               std::FILE *out);

// Shared by the forms: a character value without its trailing blanks; a
// number with the field's decimals; a date as YYYY-MM-DD ("" when empty).
std::string CharacterText(const host::Value &v);
std::string NumberText(const FieldSpec &field, const host::Value &v);
std::string DateText(const host::Value &v);

}  // namespace vrgcli
