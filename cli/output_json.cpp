// output_json.cpp - records as JSON lines: one object per record, keys in
// field order.
//
// Typed values: a number field gives a JSON number (an integer when the
// field has no decimals, else rounded to its decimals), a date field
// "YYYY-MM-DD" or null when empty, a logical field true or false, a
// character field a string without its trailing blanks.  Bytes that are not
// UTF-8 come out as U+FFFD, since JSON text is UTF-8.

#include <cmath>
#include <nlohmann/json.hpp>

#include "cli/record_output.h"

namespace vrgcli {
namespace {

class JsonOutput : public RecordOutput {
 public:
  JsonOutput(const std::vector<FieldSpec> &fields, std::FILE *out) : RecordOutput(fields, out) {}

  void Record(const std::vector<host::Value> &values) override {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      const FieldSpec &f = fields_[i];
      const host::Value &v = values[i];
      switch (f.kind) {
        case 'N':
          object[f.name] = Number(f, v);
          break;
        case 'D':
          if (v.date == 0) {
            object[f.name] = nullptr;
          } else {
            object[f.name] = DateText(v);
          }
          break;
        case 'L':
          object[f.name] = v.l != 0;
          break;
        default:
          object[f.name] = CharacterText(v);
      }
    }
    Write(object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
  }

 private:
  static nlohmann::ordered_json Number(const FieldSpec &f, const host::Value &v) {
    if (v.type == TYPE_LONG) {
      if (f.decimals == 0) return v.l;
      return static_cast<double>(v.l);
    }
    const double scale = std::pow(10.0, static_cast<double>(f.decimals));
    const double d = std::round(v.d * scale) / scale;
    if (f.decimals == 0 && std::fabs(d) < 9.0e15) return static_cast<std::int64_t>(d);
    return d == 0 ? 0.0 : d;  // no -0
  }
};

}  // namespace

std::unique_ptr<RecordOutput> MakeJsonOutput(const std::vector<FieldSpec> &fields, std::FILE *out) {
  return std::make_unique<JsonOutput>(fields, out);
}

}  // namespace vrgcli
