// record_output.cpp - the text forms of a field value, and the choice of
// output form.

#include "cli/record_output.h"

#include <cstdio>

#include "cli/cli_errors.h"

namespace vrgcli {

std::unique_ptr<RecordOutput> MakeTableOutput(const std::vector<FieldSpec> &, std::FILE *);
std::unique_ptr<RecordOutput> MakeCsvOutput(const std::vector<FieldSpec> &, std::FILE *);
std::unique_ptr<RecordOutput> MakeJsonOutput(const std::vector<FieldSpec> &, std::FILE *);

// The length is passed explicitly, so a NUL byte inside `text` does not cut the output short.
void RecordOutput::Write(const std::string &text) {
  std::fwrite(text.data(), 1, text.size(), out_);
  bytes_ += text.size();
}

// The name must match exactly, in lower case; any other is a UsageError, thrown before an output
// is made.
std::unique_ptr<RecordOutput> MakeRecordOutput(const std::string &format,
                                               const std::vector<FieldSpec> &fields,
                                               std::FILE *out) {
  if (format == "table") return MakeTableOutput(fields, out);
  if (format == "csv") return MakeCsvOutput(fields, out);
  if (format == "json") return MakeJsonOutput(fields, out);
  throw UsageError("--format " + format + ": read prints table, csv or json");
}

// Drops trailing blanks only; leading and inner ones stay, and a value of nothing but blanks gives
// empty text.
std::string CharacterText(const host::Value &v) {
  const std::size_t end = v.s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : v.s.substr(0, end + 1);
}

// An integer without decimals is printed directly; everything else goes through a double with the
// field's decimals, so integer 5 with two decimals gives 5.00. With two decimals -0.004 formats as
// -0.00 and loses its sign, while -0.01 keeps it.
std::string NumberText(const FieldSpec &field, const host::Value &v) {
  char text[64];
  if (v.type == TYPE_LONG && field.decimals == 0) {
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(v.l));
  } else {
    const double d = v.type == TYPE_LONG ? static_cast<double>(v.l) : v.d;
    std::snprintf(text, sizeof text, "%.*f", static_cast<int>(field.decimals), d);
  }
  std::string s = text;
  // A negative value that rounds to zero prints as zero.
  if (s.front() == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

// The date is one number with year, month and day as decimal digits: 20240315 splits into 2024, 3
// and 15 and prints as 2024-03-15. Zero means no date and gives empty text.
std::string DateText(const host::Value &v) {
  if (v.date == 0) return {};
  char text[16];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", v.date / 10000, v.date / 100 % 100,
                v.date % 100);
  return text;
}

}  // namespace vrgcli
