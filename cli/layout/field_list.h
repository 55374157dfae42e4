// field_list.h - the field list of a table as the user writes it.
//
// A table file stores no structure, so every command is given the fields
// in order: `NAME:C:20,CITY:C:15,AMOUNT:N:12:2,DUE:D,PAID:L` (character,
// numeric with width and decimals, date, logical), or `@FILE` to read the
// same text from a file, where newlines may stand for the commas and lines
// starting with '#' are comments.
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

// The --fields argument: the text itself, or `@FILE` read from FILE.
// Throws UsageError when the file cannot be read or its text is wrong.
std::vector<FieldSpec> LoadFieldSpec(const std::string &argument);

// The index of the field called `name` (case-insensitive), or -1.
int FindField(const std::vector<FieldSpec> &fields, std::string_view name);

// Where the entry of a field list that starts at `start` ends: at the next
// comma or newline, or at the end of the text.
std::size_t EntryEnd(std::string_view text, std::size_t start);

// The name in ASCII upper case, the form names are compared in.
std::string UpperName(std::string_view name);

// The same look-up in constant time, for the header row and the keys of
// every JSON record: a table of the upper-case names built once.
class FieldIndex {
 public:
  explicit FieldIndex(const std::vector<FieldSpec> &fields);
  int Find(std::string_view name) const;  // the index, or -1

 private:
  std::unordered_map<std::string, int> byName_;
  mutable std::string key_;  // the name looked up, upper-cased in place
};

}  // namespace vrgcli
