// record_input.cpp - what both input forms share: records, messages, and
// the choice of form.

#include "cli/input/record_input.h"

namespace vrgcli {

// Picks the CSV or JSON reader by format name, and gives input handling one way to reset a record
// and word an error.
std::unique_ptr<RecordInput> MakeCsvInput(const std::vector<FieldSpec> &, const ValueRules &,
                                          InputSource &);
std::unique_ptr<RecordInput> MakeJsonInput(const std::vector<FieldSpec> &, const ValueRules &,
                                           InputSource &);

void RecordInput::Clear(InputRecord &record, std::size_t line) const {
  record.line = line + lineOffset_;
  // A record reused with the same field count keeps its storage.
  if (record.values.size() != fields_.size()) {
    record.values.resize(fields_.size());
    record.texts.resize(fields_.size());
  }
  // Only the type is reset: a field the input omits stays without a value, while old payloads and
  // texts linger until overwritten.
  for (host::Value &v : record.values) v.type = host::NO_VALUE;
}

std::unique_ptr<RecordInput> MakeRecordInput(const std::string &format,
                                             const std::vector<FieldSpec> &fields,
                                             const ValueRules &rules, InputSource &in,
                                             const PieceStart *piece) {
  std::unique_ptr<RecordInput> input;
  if (format == "csv")
    input = MakeCsvInput(fields, rules, in);
  else if (format == "json")
    input = MakeJsonInput(fields, rules, in);
  else
    throw UsageError("--format " + format + ": write reads csv or json");
  // Set before the caller gets the reader; null skips it.
  if (piece) input->StartPiece(*piece);
  return input;
}

std::string InputMessage(std::size_t line, const FieldSpec *field, const std::string &why) {
  std::string m = "input line " + std::to_string(line);
  if (field) m += ", field " + field->name;
  return m + ": " + why;
}

}  // namespace vrgcli
