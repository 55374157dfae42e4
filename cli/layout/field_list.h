// field_list.h - the field list of a table as the user writes it.
//
// A field list is the table's fields in order, each a FieldSpec: name,
// type, width, decimals.  A table file stores no structure, so every
// command that opens one is given its fields, in the text form SPEC:
// `NAME:C:20,CITY:C:15,AMOUNT:N:12:2,DUE:D,PAID:L` (character, numeric with
// width and decimals, date, logical), where newlines may stand for the
// commas.  The field list with the file's options is a layout (layout.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/host.h"

namespace vrgcli {

struct FieldSpec {
  std::string name;        // as written; matched against input case-insensitively
  char kind;               // 'C', 'N', 'D' or 'L'
  std::uint32_t width;     // bytes in the record; D is always 8 and L always 1
  std::uint32_t decimals;  // N only

  std::uint32_t Type() const;     // the host's field type code
  host::Field HostField() const;  // the descriptor handed to the driver
};

constexpr std::uint32_t MAX_CHAR_WIDTH = 65535;
constexpr std::uint32_t MAX_NUMBER_WIDTH = 30;

// Parses the text of a field list.  An entry may leave its name empty
// (`:C:20`): the command names it (layout.h).  Throws UsageError naming the entry at
// fault: a missing or repeated name, an unknown type, a width out of range,
// decimals that leave no room for a digit before the point.
std::vector<FieldSpec> ParseFieldSpec(std::string_view text);

// Where the entry of a field list that starts at `start` ends: at the next
// comma or newline, or at the end of the text.
std::size_t EntryEnd(std::string_view text, std::size_t start);

// The name in ASCII upper case, the form names are compared in.
std::string UpperName(std::string_view name);

// The field called `name` (case-insensitive) in constant time, for the
// header row and the keys of every JSON record: a table of the upper-case
// names built once.
class FieldIndex {
 public:
  explicit FieldIndex(const std::vector<FieldSpec> &fields);
  int Find(std::string_view name) const;  // the index, or -1

 private:
  std::unordered_map<std::string, int> byName_;
  mutable std::string key_;  // the name looked up, upper-cased in place
};

}  // namespace vrgcli
