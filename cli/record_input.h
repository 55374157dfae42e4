// record_input.h - the records `vrg write` reads from standard input.
//
// Two forms, one interface:
//   csv   RFC 4180, a header row naming the fields (any order, any subset,
//         case-insensitive), then one row per record; an empty cell leaves
//         its field blank
//   json  one object per line, keys naming fields; null or a missing key
//         leaves the field blank; blank lines are skipped
// Each value is converted for its field as input_values.h says.  A record
// that cannot be stored throws InputError naming its input line and field.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/field_list.h"
#include "cli/input_values.h"
#include "host/host.h"

namespace vrgcli {

struct InputRecord {
  std::size_t line = 0;                            // input line the record starts on
  std::vector<std::optional<host::Value>> values;  // by field index; empty: not put
};

class RecordInput {
 public:
  virtual ~RecordInput() = default;
  // The next record, or false at the end of the input.
  virtual bool Next(InputRecord &record) = 0;
  std::uint64_t Bytes() const { return bytes_; }  // input consumed so far

 protected:
  RecordInput(const std::vector<FieldSpec> &fields, const ValueRules &rules, std::istream &in)
      : fields_(fields), rules_(rules), in_(in) {}
  // Reads one line without its LF (nor, on the first line, a UTF-8 byte
  // order mark); false at the end of the input.  Sets `hadNewline` when the
  // line ended in LF.
  bool ReadLine(std::string &line, bool &hadNewline);
  // Converts one value into record.values[field]; throws InputError.
  void Store(InputRecord &record, std::size_t field, const Converted &converted);

  const std::vector<FieldSpec> &fields_;
  ValueRules rules_;
  std::istream &in_;
  std::size_t lineNo_ = 0;  // lines read so far
  std::uint64_t bytes_ = 0;
};

// `format` is "csv" or "json".
std::unique_ptr<RecordInput> MakeRecordInput(const std::string &format,
                                             const std::vector<FieldSpec> &fields,
                                             const ValueRules &rules, std::istream &in);

// "input line N, field NAME: why" (or without the field when it is null).
std::string InputMessage(std::size_t line, const FieldSpec *field, const std::string &why);

}  // namespace vrgcli
