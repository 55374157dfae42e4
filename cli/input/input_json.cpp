// input_json.cpp - JSON lines input: one object per line, keys naming
// fields (case-insensitive).
//
// Each line goes through the JSON parser's event interface, so a key is
// seen as it is written: one given twice is an error whether the two are
// written alike or differ in case, and a number keeps the text it was
// written in for the count of its significant digits.  A number out of
// the range of a host number (1e400) is an error of its line.

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "base/line_ends.h"
#include "base/trim.h"
#include "cli/input/input_buffer.h"
#include "cli/input/record_input.h"
#include "cli/layout/layout.h"
#include "cli/notes.h"

namespace vrgcli {
namespace {

using Json = nlohmann::json;

// Lines ended by CR LF, LF or CR alone (base/line_ends.h), of the input's
// text (input_text.h: a byte order mark is gone already).
class LineReader : public InputBuffer {
 public:
  explicit LineReader(InputSource &in) : InputBuffer(in) {}

  // The next line without its end, valid until the next call; false at the
  // end of the input.
  bool Next(std::string_view &line) {
    for (;;) {
      const std::string_view rest = std::string_view(data_).substr(start_);
      const std::size_t length = base::LineLength(rest);
      const std::size_t end = base::LineEndAt(rest.substr(length), eof_);
      if (end != 0 && end != base::UNDECIDED) {
        line = rest.substr(0, length);
        start_ += length + end;
        ++line_;
        return true;
      }
      if (eof_) {
        if (rest.empty()) return false;
        line = rest;
        start_ = data_.size();
        ++line_;
        return true;
      }
      More();
    }
  }

  std::size_t Line() const { return line_; }

 private:
  std::size_t line_ = 0;
};

// The events of one line's object, filling a record.  An event handler
// that answers false stops the parser; the reason is kept in `why`.
class RecordEvents {
 public:
  RecordEvents(const std::vector<FieldSpec> &fields, const FieldIndex &index,
               const ValueRules &rules, InputRecord &record, std::vector<std::string> &texts,
               std::map<std::string, int> &folded)
      : fields_(fields),
        index_(index),
        rules_(rules),
        record_(record),
        texts_(texts),
        folded_(folded),
        seen_(fields.size()) {}

  std::string why;
  const FieldSpec *field = nullptr;  // the field of the failure, if any

  bool null() {
    return Value([&] { return true; });
  }
  bool boolean(bool b) {
    return Value([&] { return FromJsonLogic(*Field(), b, Slot(), why); });
  }
  bool number_integer(Json::number_integer_t n) {
    const bool negative = n < 0;
    const auto magnitude =
        negative ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    return Value([&] { return FromJsonInteger(*Field(), negative, magnitude, Slot(), why); });
  }
  bool number_unsigned(Json::number_unsigned_t n) {
    return Value([&] { return FromJsonInteger(*Field(), false, n, Slot(), why); });
  }
  bool number_float(Json::number_float_t d, const Json::string_t &text) {
    return Value([&] { return FromJsonNumber(*Field(), text, d, Slot(), why); });
  }
  bool string(Json::string_t &s) {
    // The parser reuses its text: the value keeps a copy of its own.
    return Value([&] {
      std::string &text = texts_[current_];
      text.assign(s);
      return FromText(*Field(), text, rules_, record_.texts[current_], Slot(), why);
    });
  }
  bool binary(Json::binary_t &) { return Refuse("holds binary data", Field()); }
  bool start_object(std::size_t) {
    if (depth_++ == 0) return true;
    return Refuse("an object is not a value", Field());
  }
  bool end_object() {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) {
    if (depth_ == 0) return Refuse("expected a JSON object", nullptr);
    return Refuse("an array is not a value", Field());
  }
  bool end_array() { return true; }
  bool key(Json::string_t &k) {
    int index = index_.Find(k);
    if (index < 0) index = FoldedKey(k);
    if (index < 0) return Refuse("key \"" + k + "\" names no field", nullptr);
    current_ = static_cast<std::size_t>(index);
    if (seen_[current_]) return Refuse("given twice", Field());
    seen_[current_] = true;
    return true;
  }
  bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &e) {
    // The parser's message without its "[json.exception.parse_error.101] ".
    const std::string what = e.what();
    const std::size_t close = what.find("] ");
    why = "not valid JSON: " + (close == std::string::npos ? what : what.substr(close + 2));
    field = nullptr;
    return false;
  }

 private:
  // A value: at the top it is no object; inside, it belongs to the field
  // of the last key.
  template <typename Convert>
  bool Value(Convert &&convert) {
    if (depth_ == 0) return Refuse("expected a JSON object", nullptr);
    if (convert()) return true;
    field = Field();
    return false;
  }
  bool Refuse(std::string reason, const FieldSpec *of) {
    why = std::move(reason);
    field = of;
    return false;
  }
  // The field a key names after folding ("Dividend Yield" for
  // Dividend_Yield), said on standard error the first time; -1 for none.
  int FoldedKey(const std::string &key) {
    const auto known = folded_.find(key);
    if (known != folded_.end()) return known->second;
    std::string others;
    const int found = FindFoldedField(fields_, key, others);
    if (found == -2)
      throw InputError(
          InputMessage(record_.line, nullptr, "key \"" + key + "\" could name " + others));
    if (found >= 0)
      NoteOnce("input key " + key, "",
               "input key \"" + key + "\" goes to field " +
                   fields_[static_cast<std::size_t>(found)].name);
    folded_.emplace(key, found);
    return found;
  }

  const FieldSpec *Field() const { return &fields_[current_]; }
  host::Value &Slot() { return record_.values[current_]; }

  const std::vector<FieldSpec> &fields_;
  const FieldIndex &index_;
  const ValueRules &rules_;
  InputRecord &record_;
  std::vector<std::string> &texts_;     // by field: the record's string values
  std::map<std::string, int> &folded_;  // keys matched after folding, kept from line to line
  std::vector<bool> seen_;
  std::size_t current_ = static_cast<std::size_t>(-1);
  int depth_ = 0;
};

class JsonInput : public RecordInput {
 public:
  JsonInput(const std::vector<FieldSpec> &fields, const ValueRules &rules, InputSource &in)
      : RecordInput(fields, rules), lines_(in), texts_(fields.size()) {}

  bool Next(InputRecord &record) override {
    std::string_view line;
    do {
      if (!lines_.Next(line)) return false;
    } while (base::Trim(line, base::BLANKS_AND_TABS).empty());

    Clear(record, lines_.Line());
    RecordEvents events(fields_, index_, rules_, record, texts_, folded_);
    if (!Json::sax_parse(line.begin(), line.end(), &events))
      throw InputError(InputMessage(record.line, events.field, events.why));
    return true;
  }

  std::uint64_t Bytes() const override { return lines_.Bytes(); }
  bool FromUtf16() const override { return lines_.FromUtf16(); }

 private:
  LineReader lines_;
  std::vector<std::string> texts_;
  std::map<std::string, int> folded_;
};

}  // namespace

std::unique_ptr<RecordInput> MakeJsonInput(const std::vector<FieldSpec> &fields,
                                           const ValueRules &rules, InputSource &in) {
  return std::make_unique<JsonInput>(fields, rules, in);
}

}  // namespace vrgcli
