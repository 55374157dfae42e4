// field_list.cpp - parsing the text of a field list, and finding its
// fields by name.
//
// Each entry is NAME:TYPE[:WIDTH[:DECIMALS]]; the parser checks every part
// and names the entry in its message, so a mistake is found before any
// file is touched.

#include "cli/layout/field_list.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "base/trim.h"
#include "cli/errors.h"

namespace vrgcli {
namespace {

// ASCII upper case without the locale: names are ASCII letters, digits and
// '_' (ValidName), and keys looked up may hold any bytes.
char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

bool ValidName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  const auto first = static_cast<unsigned char>(name.front());
  if (!std::isalpha(first) && first != '_') return false;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && u != '_') return false;
  }
  return true;
}

// Reads a decimal count of the whole part; false when it is not one.
bool ParseCount(std::string_view part, std::uint32_t &out) {
  if (part.empty()) return false;
  const auto *end = part.data() + part.size();
  auto [ptr, ec] = std::from_chars(part.data(), end, out);
  return ec == std::errc() && ptr == end;
}

[[noreturn]] void Bad(std::string_view entry, const std::string &why) {
  throw UsageError("field spec entry \"" + std::string(entry) + "\": " + why);
}

FieldSpec ParseEntry(std::string_view entry) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t colon = entry.find(':', start);
    parts.push_back(base::Trim(entry.substr(start, colon - start), base::SPACE));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (parts.size() < 2 || parts.size() > 4) Bad(entry, "expected NAME:TYPE[:WIDTH[:DECIMALS]]");
  if (!parts[0].empty() && !ValidName(parts[0]))
    Bad(entry, "a name is 1 to 64 letters, digits or '_', not starting with a digit");
  if (parts[1].size() != 1) Bad(entry, "the type is one of C, N, D, L");

  FieldSpec f{std::string(parts[0]),
              static_cast<char>(std::toupper(static_cast<unsigned char>(parts[1][0]))), 0, 0};
  std::uint32_t width = 0, decimals = 0;
  const bool hasWidth = parts.size() >= 3;
  if (hasWidth && !ParseCount(parts[2], width)) Bad(entry, "the width is not a number");
  if (parts.size() == 4 && !ParseCount(parts[3], decimals))
    Bad(entry, "the decimals are not a number");
  if (parts.size() == 4 && f.kind != 'N') Bad(entry, "only numeric fields have decimals");

  switch (f.kind) {
    case 'C':
      if (!hasWidth) Bad(entry, "a character field needs a width");
      if (width < 1 || width > MAX_CHAR_WIDTH)
        Bad(entry, "a character width is 1 to " + std::to_string(MAX_CHAR_WIDTH));
      f.width = width;
      break;
    case 'N':
      if (!hasWidth) Bad(entry, "a numeric field needs a width");
      if (width < 1 || width > MAX_NUMBER_WIDTH)
        Bad(entry, "a numeric width is 1 to " + std::to_string(MAX_NUMBER_WIDTH));
      if (decimals != 0 && decimals + 2 > width)
        Bad(entry, "the decimals leave no room for a digit and the point");
      f.width = width;
      f.decimals = decimals;
      break;
    case 'D':
      if (hasWidth && width != 8) Bad(entry, "a date field is always 8 wide");
      f.width = 8;
      break;
    case 'L':
      if (hasWidth && width != 1) Bad(entry, "a logical field is always 1 wide");
      f.width = 1;
      break;
    default:
      Bad(entry, "the type is one of C, N, D, L");
  }
  return f;
}

// The names of a field list as it is parsed, to find one used twice in
// constant time: an open-addressed table of hashes of the upper-case names
// with the index of the field, flat in memory (one look-up touches one or
// two slots, where a node-based set would follow pointers).
class NameSet {
 public:
  explicit NameSet(std::size_t expected) {
    std::size_t size = 16;
    while (size < expected * 2) size *= 2;
    slots_.assign(size, Slot{});
  }

  // Adds `name`, the name of the field about to be appended to `fields`;
  // false when a field of `fields` has the name already (in any case).
  bool Insert(const std::vector<FieldSpec> &fields, std::string_view name) {
    if (count_ * 2 >= slots_.size()) Grow();
    const std::uint64_t hash = Hash(name);
    std::size_t i = hash & (slots_.size() - 1);
    for (; slots_[i].hash != 0; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i].hash == hash && EqualNoCase(fields[slots_[i].field].name, name)) return false;
    }
    slots_[i] = Slot{hash, static_cast<std::uint32_t>(fields.size())};
    ++count_;
    return true;
  }

 private:
  struct Slot {
    std::uint64_t hash = 0;  // 0: free
    std::uint32_t field = 0;
  };

  // FNV-1a of the upper-case name, never 0.
  static std::uint64_t Hash(std::string_view name) {
    std::uint64_t h = 14695981039346656037ull;
    for (char c : name) h = (h ^ static_cast<unsigned char>(Upper(c))) * 1099511628211ull;
    return h | 1;
  }

  void Grow() {
    std::vector<Slot> old(slots_.size() * 2, Slot{});
    old.swap(slots_);
    for (const Slot &s : old) {
      if (s.hash == 0) continue;
      std::size_t i = s.hash & (slots_.size() - 1);
      while (slots_[i].hash != 0) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

}  // namespace

std::uint32_t FieldSpec::Type() const {
  switch (kind) {
    case 'N':
      return TYPE_FLOAT;
    case 'D':
      return TYPE_DATE;
    case 'L':
      return TYPE_LOGIC;
    default:
      return TYPE_STRING;
  }
}

host::Field FieldSpec::HostField() const {
  return host::Field{name, Type(), width, decimals};
}

std::vector<FieldSpec> ParseFieldSpec(std::string_view text) {
  std::vector<FieldSpec> fields;
  const auto separators = static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return c == ',' || c == '\n'; }));
  NameSet names(separators + 1);
  fields.reserve(separators + 1);
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = EntryEnd(text, start);
    std::string_view entry = base::Trim(text.substr(start, end - start), base::SPACE);
    if (!entry.empty()) {
      FieldSpec f = ParseEntry(entry);
      if (!f.name.empty() && !names.Insert(fields, f.name))
        Bad(entry, "the name \"" + f.name + "\" is used twice");
      fields.push_back(std::move(f));
    }
    start = end + 1;
  }
  if (fields.empty()) throw UsageError("the field spec names no field");
  return fields;
}

std::size_t EntryEnd(std::string_view text, std::size_t start) {
  while (start < text.size() && text[start] != ',' && text[start] != '\n') ++start;
  return start < text.size() ? start : text.size();
}

std::string UpperName(std::string_view name) {
  std::string upper(name);
  for (char &c : upper) c = Upper(c);
  return upper;
}

FieldIndex::FieldIndex(const std::vector<FieldSpec> &fields) {
  byName_.reserve(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i)
    byName_.emplace(UpperName(fields[i].name), static_cast<int>(i));
}

int FieldIndex::Find(std::string_view name) const {
  key_.assign(name);
  for (char &c : key_) c = Upper(c);
  const auto it = byName_.find(key_);
  return it == byName_.end() ? -1 : it->second;
}

}  // namespace vrgcli
