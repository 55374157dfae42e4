// record_input.cpp - what both input forms share: lines, conversion of one
// value, messages, and the choice of form.

#include "cli/record_input.h"

#include "cli/cli_errors.h"

namespace vrgcli {

std::unique_ptr<RecordInput> MakeCsvInput(const std::vector<FieldSpec> &, const ValueRules &,
                                          std::istream &);
std::unique_ptr<RecordInput> MakeJsonInput(const std::vector<FieldSpec> &, const ValueRules &,
                                           std::istream &);

bool RecordInput::ReadLine(std::string &line, bool &hadNewline) {
  if (!std::getline(in_, line)) return false;
  hadNewline = !in_.eof();
  ++lineNo_;
  bytes_ += line.size() + (hadNewline ? 1 : 0);
  // A byte order mark, as spreadsheets put before UTF-8 text, is no data.
  if (lineNo_ == 1 && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
  return true;
}

void RecordInput::Store(InputRecord &record, std::size_t field, const Converted &converted) {
  if (!converted.error.empty())
    throw InputError(InputMessage(record.line, &fields_[field], converted.error));
  record.values[field] = converted.value;
}

std::unique_ptr<RecordInput> MakeRecordInput(const std::string &format,
                                             const std::vector<FieldSpec> &fields,
                                             const ValueRules &rules, std::istream &in) {
  if (format == "csv") return MakeCsvInput(fields, rules, in);
  if (format == "json") return MakeJsonInput(fields, rules, in);
  throw UsageError("--format " + format + ": write reads csv or json");
}

std::string InputMessage(std::size_t line, const FieldSpec *field, const std::string &why) {
  std::string m = "input line " + std::to_string(line);
  if (field) m += ", field " + field->name;
  return m + ": " + why;
}

}  // namespace vrgcli
