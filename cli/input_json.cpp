// input_json.cpp - JSON lines input: one object per line, keys naming
// fields (case-insensitive).

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "cli/cli_errors.h"
#include "cli/layout.h"
#include "cli/record_input.h"

namespace vrgcli {
namespace {

// Turns each non-blank input line into one record: Next reads a line, parses it as a JSON object,
// finds the field of each key and hands the value through FromJson to Store. A key is tried by its
// plain name first and by FoldedKey only when that fails. The folded matches are remembered from
// one record to the next, so Next is not a pure function of its line.
class JsonInput : public RecordInput {
 public:
  JsonInput(const std::vector<FieldSpec> &fields, const ValueRules &rules, std::istream &in)
      : RecordInput(fields, rules, in) {}

  bool Next(InputRecord &record) override {
    std::string line;
    bool newline = false;
    // The \r in the set makes a line holding only the CR of a CR LF count as blank.
    do {
      if (!ReadLine(line, newline)) return false;
    } while (line.find_first_not_of(" \t\r") == std::string::npos);

    record.line = lineNo_;
    // Clears what the previous record left, so a field without a key here has no value.
    record.values.assign(fields_.size(), std::nullopt);
    nlohmann::json object;
    try {
      object = nlohmann::json::parse(line);
    } catch (const nlohmann::json::parse_error &e) {
      throw InputError(InputMessage(lineNo_, nullptr, "not valid JSON: " + Reason(e.what())));
    }
    if (!object.is_object())
      throw InputError(InputMessage(lineNo_, nullptr, "expected a JSON object"));
    std::vector<bool> seen(fields_.size(), false);
    for (const auto &[key, value] : object.items()) {
      int index = FindField(fields_, key);
      if (index < 0) index = FoldedKey(key);
      if (index < 0)
        throw InputError(InputMessage(lineNo_, nullptr, "key \"" + key + "\" names no field"));
      if (seen[index]) throw InputError(InputMessage(lineNo_, &fields_[index], "given twice"));
      // Marked before the null test, so a null still claims its field: {"Price":null,"PRICE":1} is
      // refused if both keys find one field.
      seen[index] = true;
      if (value.is_null()) continue;
      Store(record, static_cast<std::size_t>(index), FromJson(fields_[index], value, rules_));
    }
    return true;
  }

 private:
  // The field a key names after folding ("Dividend Yield" for
  // Dividend_Yield), said on standard error the first time; -1 for none.
  int FoldedKey(const std::string &key) {
    const auto known = folded_.find(key);
    if (known != folded_.end()) return known->second;
    std::string others;
    const int found = FindFoldedField(fields_, key, others);
    if (found == -2)
      throw InputError(InputMessage(lineNo_, nullptr, "key \"" + key + "\" could name " + others));
    if (found >= 0)
      std::fprintf(stderr, "vrg: input key \"%s\" goes to field %s\n", key.c_str(),
                   fields_[found].name.c_str());
    // An ambiguous key has thrown by now, so only a field index or -1 is remembered.
    folded_.emplace(key, found);
    return found;
  }

  std::map<std::string, int> folded_;  // keys matched after folding

  // nlohmann's message without its "[json.exception.parse_error.101] " prefix.
  static std::string Reason(const std::string &what) {
    const std::size_t close = what.find("] ");
    return close == std::string::npos ? what : what.substr(close + 2);
  }
};

}  // namespace

// JsonInput is local to this file, so other code makes one through here.
std::unique_ptr<RecordInput> MakeJsonInput(const std::vector<FieldSpec> &fields,
                                           const ValueRules &rules, std::istream &in) {
  return std::make_unique<JsonInput>(fields, rules, in);
}

}  // namespace vrgcli
