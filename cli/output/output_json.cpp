// output_json.cpp - records as JSON lines: one object per record, keys in
// field order.
//
// Typed values: a number field gives a JSON number in the text of
// number_text.h (null when its text is all blank), a date field
// "YYYY-MM-DD" or null when empty, a logical field true or false (null
// when blank), a
// character field a string without its trailing blanks.  JSON text is
// UTF-8: each byte that does not belong to a valid UTF-8 sequence
// (base/utf8.h) comes out as U+FFFD.

#include <cstring>

#include "base/utf8.h"
#include "cli/output/byte_scan.h"
#include "cli/output/number_text.h"
#include "cli/output/record_output.h"

namespace vrgcli {
namespace {

class JsonOutput : public RecordOutput {
 public:
  JsonOutput(const std::vector<FieldSpec> &fields, CheckedOutput &out) : RecordOutput(fields, out) {
    // Names are letters, digits and '_': nothing in them needs escaping.
    longest_ = 3;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      keys_.push_back((i == 0 ? "{\"" : ",\"") + fields_[i].name + "\":");
      // A character value escapes each byte into at most 6.
      longest_ +=
          keys_.back().size() +
          (fields_[i].kind == 'C' ? 6 * std::size_t{fields_[i].width} + 2 : MAX_NUMBER_TEXT);
    }
  }

  void Record(const std::vector<host::Value> &values) override {
    char *p = Room(longest_);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      const FieldSpec &f = fields_[i];
      const host::Value &v = values[i];
      p = Put(p, keys_[i]);
      switch (f.kind) {
        case 'N': {
          char *const at = p;
          p = WriteNumber(p, f, v);
          if (p == at) p = Put(p, "null");
          break;
        }
        case 'D':
          if (v.date == 0) {
            p = Put(p, "null");
          } else {
            *p++ = '"';
            p = WriteDate(p, v);
            *p++ = '"';
          }
          break;
        case 'L':
          p = v.Absent() ? Put(p, "null") : WriteLogic(p, v);
          break;
        default:
          p = String(p, CharacterText(v));
      }
    }
    p = Put(p, fields_.empty() ? "{}\n" : "}\n");
    Commit(p);
  }

 private:
  static char *Put(char *p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
  }

  static char *String(char *p, std::string_view s) {
    static const char HEX[] = "0123456789abcdef";
    *p++ = '"';
    for (std::size_t i = 0; i < s.size();) {
      const std::size_t plain = JsonPlainRun(s.substr(i));
      std::memcpy(p, s.data() + i, plain);
      p += plain;
      i += plain;
      if (i == s.size()) break;
      const auto c = static_cast<unsigned char>(s[i]);
      if (c >= 0x80) {
        const std::size_t n = base::Utf8SequenceAt(s.substr(i));
        if (n == 0) {
          p = Put(p, "\xEF\xBF\xBD");
          ++i;
        } else {
          p = Put(p, s.substr(i, n));
          i += n;
        }
        continue;
      }
      *p++ = '\\';
      switch (c) {
        case '"':
          *p++ = '"';
          break;
        case '\\':
          *p++ = '\\';
          break;
        case '\b':
          *p++ = 'b';
          break;
        case '\f':
          *p++ = 'f';
          break;
        case '\n':
          *p++ = 'n';
          break;
        case '\r':
          *p++ = 'r';
          break;
        case '\t':
          *p++ = 't';
          break;
        default:
          p = Put(p, "u00");
          *p++ = HEX[c >> 4];
          *p++ = HEX[c & 0xF];
      }
      ++i;
    }
    *p++ = '"';
    return p;
  }

  std::vector<std::string> keys_;  // `{"NAME":` and `,"CITY":`, ...
  std::size_t longest_;            // the most bytes a line can take
};

}  // namespace

std::unique_ptr<RecordOutput> MakeJsonOutput(const std::vector<FieldSpec> &fields,
                                             CheckedOutput &out) {
  return std::make_unique<JsonOutput>(fields, out);
}

}  // namespace vrgcli
