// input_json.cpp - JSON lines input: one object per line, keys naming
// fields (case-insensitive).
//
// A key is seen as it is written: one given twice is an error whether the
// two are written alike or differ in case, and a number keeps the text it
// was written in for the count of its significant digits.  A number out of
// the range of a host number (1e400) is an error of its line.
//
// Two readings, one meaning.  The quick reading takes the form nearly
// every line has, one object whose keys name fields and whose values are
// strings, numbers, true, false or null, straight from the line's bytes
// with buffers kept from line to line, so that a record allocates nothing
// once they have grown.  It declines everything else: JSON of any other
// form, a line that is no JSON, a key it has not yet seen name a field
// except after folding, a key given twice, a value its field refuses.  A
// declined line is read again from its start through the JSON parser's
// event interface, which decides it and words every error as it always
// has.  The quick reading takes only lines that parser reads alike (the
// same keys and values in the same order) and leaves nothing the second
// reading sees: it says nothing on standard error, and the record is
// cleared before the second reading fills it.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "base/line_ends.h"
#include "base/trim.h"
#include "base/utf8.h"
#include "base/words.h"
#include "cli/input/input_buffer.h"
#include "cli/input/record_input.h"
#include "cli/layout/layout.h"
#include "cli/notes.h"

namespace vrgcli {
namespace {

using Json = nlohmann::json;

// Keys matched after folding, kept from line to line (-1: names no field).
using FoldedKeys = std::map<std::string, int, std::less<>>;

// The length of the line that starts `bytes`, as base::LineLength has it,
// found eight bytes at a time.
std::size_t LineLengthOf(std::string_view bytes) {
  std::size_t n = 0;
  if constexpr (base::WORDWISE) {
    for (; bytes.size() - n >= 8; n += 8) {
      const std::uint64_t w = base::LoadWord(bytes.data() + n);
      const std::uint64_t ends = base::EqualBytes(w, '\n') | base::EqualBytes(w, '\r');
      if (ends) return n + base::FirstFlagged(ends);
    }
  }
  return n + base::LineLength(bytes.substr(n));
}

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
      const std::size_t length = LineLengthOf(rest);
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
               FoldedKeys &folded)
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
  std::vector<std::string> &texts_;  // by field: the record's string values
  FoldedKeys &folded_;
  std::vector<bool> seen_;
  std::size_t current_ = static_cast<std::size_t>(-1);
  int depth_ = 0;
};

// The quick reading of a line (see the top of the file): Read fills the
// record and answers true, or answers false for the parser to read the line
// again.  It declines at the first thing it does not take; whatever it has
// put into the record by then the second reading clears.
class QuickReader {
 public:
  QuickReader(const std::vector<FieldSpec> &fields, const FieldIndex &index,
              const ValueRules &rules, const FoldedKeys &folded)
      : fields_(fields),
        index_(index),
        rules_(rules),
        folded_(folded),
        texts_(fields.size()),
        seen_(fields.size(), 0) {}

  bool Read(std::string_view line, InputRecord &record) {
    p_ = line.data();
    end_ = p_ + line.size();
    ++stamp_;
    SkipBlanks();
    if (!Take('{')) return false;
    SkipBlanks();
    if (!Take('}')) {
      for (std::size_t place = 0;; ++place) {
        std::string_view key;
        if (!Take('"') || !String(key, keyRoom_)) return false;
        const int index = FieldOfKey(place, key);
        if (index < 0) return false;
        const auto f = static_cast<std::size_t>(index);
        if (seen_[f] == stamp_) return false;  // given twice
        seen_[f] = stamp_;
        SkipBlanks();
        if (!Take(':')) return false;
        SkipBlanks();
        if (!Value(f, record)) return false;
        SkipBlanks();
        if (Take('}')) break;
        if (!Take(',')) return false;
        SkipBlanks();
      }
    }
    SkipBlanks();
    return p_ == end_;
  }

 private:
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  // Blanks and tabs: the parser's white space that a line can hold.
  void SkipBlanks() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\t')) ++p_;
  }
  bool Take(char c) {
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }
  bool TakeWord(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() ||
        std::string_view(p_, word.size()) != word)
      return false;
    p_ += word.size();
    return true;
  }

  // The field a key names: the one it named at the same place of the last
  // line when written alike, else the field index's answer, else the one
  // it was found to name after folding on an earlier line; -1 for none
  // known.
  int FieldOfKey(std::size_t place, std::string_view key) {
    if (place >= fields_.size()) return -1;  // more keys than fields: one is given twice
    if (place >= keys_.size()) keys_.resize(place + 1);
    KnownKey &known = keys_[place];
    if (known.field >= 0 && known.text == key) return known.field;
    int index = index_.Find(key);
    if (index < 0) {
      const auto folded = folded_.find(key);
      if (folded == folded_.end()) return -1;
      index = folded->second;
    }
    if (index >= 0) {
      known.text.assign(key);
      known.field = index;
    }
    return index;
  }

  // The value of field `f`, converted into the record.
  bool Value(std::size_t f, InputRecord &record) {
    if (p_ == end_) return false;
    const FieldSpec &field = fields_[f];
    host::Value &slot = record.values[f];
    switch (*p_) {
      case '"': {
        ++p_;
        std::string_view text;
        return String(text, texts_[f]) &&
               FromText(field, text, rules_, record.texts[f], slot, why_);
      }
      case 't':
        return TakeWord("true") && FromJsonLogic(field, true, slot, why_);
      case 'f':
        return TakeWord("false") && FromJsonLogic(field, false, slot, why_);
      case 'n':
        return TakeWord("null");
      default:
        return Number(field, slot);
    }
  }

  // A JSON number.  The parser gives an integer that fits 64 bits (signed
  // when it has a minus) as an integer, -0 as 0, and any other number with
  // its text and its double.
  bool Number(const FieldSpec &field, host::Value &slot) {
    const char *start = p_;
    const bool minus = Take('-');
    std::uint64_t magnitude = 0;
    bool fits = true;
    if (!Take('0')) {
      // No leading zero: digits up to the first that overflows 64 bits.
      if (p_ == end_ || !IsDigit(*p_)) return false;
      constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
      for (; p_ != end_ && IsDigit(*p_); ++p_) {
        const auto d = static_cast<std::uint64_t>(*p_ - '0');
        if (fits && magnitude <= (MAX - d) / 10)
          magnitude = magnitude * 10 + d;
        else
          fits = false;
      }
    }
    bool integral = true;
    if (Take('.')) {
      integral = false;
      if (!Digits()) return false;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      integral = false;
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!Digits()) return false;
    }
    constexpr std::uint64_t MAX_NEGATIVE = std::uint64_t{1} << 63;
    if (integral && fits && (!minus || magnitude <= MAX_NEGATIVE))
      return FromJsonInteger(field, minus && magnitude != 0, magnitude, slot, why_);
    // Beyond a double's range either way (1e400, 1e-400) is the parser's
    // to judge.
    double d = 0;
    const auto [ptr, ec] = std::from_chars(start, p_, d);
    if (ec != std::errc() || ptr != p_) return false;
    return FromJsonNumber(field, std::string_view(start, static_cast<std::size_t>(p_ - start)), d,
                          slot, why_);
  }
  bool Digits() {
    const char *start = p_;
    while (p_ != end_ && IsDigit(*p_)) ++p_;
    return p_ != start;
  }

  // The rest of a string after its opening quote, unescaped.  `text` views
  // the line itself when the string holds no escape, else `room`; either
  // stays valid until the next line is read.  Declines a control byte, a
  // byte that starts no valid UTF-8 sequence, an escape the parser would
  // refuse and a string the line does not close.
  bool String(std::string_view &text, std::string &room) {
    const char *chunk = p_;  // the first byte not yet in `room`
    bool escaped = false;
    for (;;) {
      if constexpr (base::WORDWISE) {
        // Eight bytes at a time past words with no quote, backslash,
        // control byte or byte of a sequence.
        while (end_ - p_ >= 8) {
          const std::uint64_t w = base::LoadWord(p_);
          const std::uint64_t stops = base::EqualBytes(w, '"') | base::EqualBytes(w, '\\') |
                                      base::ControlBytes(w) | (w & base::HIGH_BITS);
          if (stops) {
            p_ += base::FirstFlagged(stops);
            break;
          }
          p_ += 8;
        }
      }
      if (p_ == end_) return false;
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        if (escaped) {
          room.append(chunk, p_);
          text = room;
        } else {
          text = std::string_view(chunk, static_cast<std::size_t>(p_ - chunk));
        }
        ++p_;
        return true;
      }
      if (c == '\\') {
        if (!escaped) room.clear();
        escaped = true;
        room.append(chunk, p_);
        if (!Escape(room)) return false;
        chunk = p_;
      } else if (c < 0x20) {
        return false;
      } else if (c >= 0x80) {
        const std::size_t n =
            base::Utf8SequenceAt(std::string_view(p_, static_cast<std::size_t>(end_ - p_)));
        if (n == 0) return false;
        p_ += n;
      } else {
        ++p_;
      }
    }
  }

  // The escape at p_ (a backslash) appended to `room` as UTF-8: \" \\ \/
  // \b \f \n \r \t, and \uXXXX, a high surrogate only with the low one
  // after it.
  bool Escape(std::string &room) {
    if (end_ - p_ < 2) return false;
    char c = p_[1];
    switch (c) {
      case '"':
      case '\\':
      case '/':
        break;
      case 'b':
        c = '\b';
        break;
      case 'f':
        c = '\f';
        break;
      case 'n':
        c = '\n';
        break;
      case 'r':
        c = '\r';
        break;
      case 't':
        c = '\t';
        break;
      case 'u': {
        std::uint32_t cp = 0;
        if (!Hex4(p_ + 2, cp)) return false;
        p_ += 6;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          std::uint32_t low = 0;
          if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u' || !Hex4(p_ + 2, low) ||
              low < 0xDC00 || low > 0xDFFF)
            return false;
          p_ += 6;
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        base::AppendUtf8(room, cp);
        return true;
      }
      default:
        return false;
    }
    room.push_back(c);
    p_ += 2;
    return true;
  }
  // Four hex digits at `at`, within the line.
  bool Hex4(const char *at, std::uint32_t &cp) const {
    if (end_ - at < 4) return false;
    cp = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = at[i];
      std::uint32_t v;
      if (c >= '0' && c <= '9')
        v = static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        v = static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        v = static_cast<std::uint32_t>(c - 'A' + 10);
      else
        return false;
      cp = cp << 4 | v;
    }
    return true;
  }
  // A key met before at a place of a line and the field it named.
  struct KnownKey {
    std::string text;
    int field = -1;
  };

  const std::vector<FieldSpec> &fields_;
  const FieldIndex &index_;
  const ValueRules &rules_;
  const FoldedKeys &folded_;
  std::vector<std::string> texts_;   // by field: an escaped string's text
  std::string keyRoom_;              // an escaped key's text
  std::vector<KnownKey> keys_;       // by place in the line
  std::vector<std::uint64_t> seen_;  // by field: the stamp of the last line giving it
  std::uint64_t stamp_ = 0;          // counts the lines read
  std::string why_;                  // a refusal's reason: the parser's reading words it
  const char *p_ = nullptr;
  const char *end_ = nullptr;
};

class JsonInput : public RecordInput {
 public:
  JsonInput(const std::vector<FieldSpec> &fields, const ValueRules &rules, InputSource &in)
      : RecordInput(fields, rules),
        lines_(in),
        quick_(fields_, index_, rules_, folded_),
        texts_(fields.size()) {}

  bool Next(InputRecord &record) override {
    std::string_view line;
    do {
      if (!lines_.Next(line)) return false;
    } while (base::Trim(line, base::BLANKS_AND_TABS).empty());

    Clear(record, lines_.Line());
    if (quick_.Read(line, record)) return true;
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
  FoldedKeys folded_;  // before quick_, which reads it
  QuickReader quick_;
  std::vector<std::string> texts_;  // by field: the parser's string values
};

}  // namespace

std::unique_ptr<RecordInput> MakeJsonInput(const std::vector<FieldSpec> &fields,
                                           const ValueRules &rules, InputSource &in) {
  return std::make_unique<JsonInput>(fields, rules, in);
}

}  // namespace vrgcli
