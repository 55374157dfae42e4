// cli_input_fuzz.cpp - fuzz target: the command line's input side, the
// field-list parser and the CSV and JSON records that `vrg write` reads.
//
// Input: a flag byte (bit 0 JSON lines rather than CSV, bit 1 blank mode,
// bit 2 CSV without a header row, bits 3-5 the enclosure byte's choice,
// bits 6-7 the CSV separator's),
// then the text of a field list up to the first NUL byte, then the records.
// Without a NUL the whole rest is a field list and only that is parsed.
//
// A wrong field list or a bad record must be refused with a usage or input
// error, never anything else.  Every record the input gives must hold only
// values the table can give back whole: a string no wider than its field
// and free of line breaks, the end marker, NUL and the byte that ends a
// value in the mode, and valid UTF-8; a finite number; a real calendar
// day or the empty date; a logical of 0 or 1.  Input lines never go back,
// and the bytes consumed never exceed the input (nor, for UTF-16 input,
// half as much again: its UTF-8).  The input is handed out in pieces of
// a size the field list's length chooses, so the readers see their bytes
// cut anywhere.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "cli/errors.h"
#include "cli/input/record_input.h"
#include "cli/layout/layout.h"
#include "cli/text/utf16.h"
#include "frame/host_records.h"
#include "fuzz/harness.h"

namespace {

using fuzz::Require;

constexpr std::size_t MAX_FIELDS = 2000;  // keeps one record's checks small
constexpr unsigned char ENCLOSURES[] = {'"', '\'', '|', 'b', 0x7F, 0xE9, '"', '"'};
constexpr char SEPARATORS[] = {',', ';', '\t', '|'};

bool LeapYear(unsigned y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

bool RealDay(std::uint32_t ymd) {
  static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const unsigned y = ymd / 10000, m = ymd / 100 % 100, d = ymd % 100;
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  return d <= (m == 2 && LeapYear(y) ? 29u : days[m - 1]);
}

void CheckValue(const vrgcli::FieldSpec &field, const host::Value &v, unsigned char enclosure) {
  switch (field.kind) {
    case 'C': {
      Require(v.type == TYPE_STRING, "a character field takes a string", v.type);
      Require(v.s.size() <= field.width, "a string fits its field", static_cast<long>(v.s.size()));
      for (char c : v.s) {
        const auto u = static_cast<unsigned char>(c);
        Require(u != 0 && u != '\r' && u != '\n' && u != 0x1A, "no byte a line cannot hold", u);
        Require(enclosure == 0 ? u != ' ' : u != enclosure, "no byte that ends a value", u);
      }
      Require(v.s.empty() || v.s.back() != ' ', "no trailing blank");
      Require(base::Utf8Characters(v.s) != base::NOT_UTF8, "valid UTF-8");
      break;
    }
    case 'N':
      Require(v.type == TYPE_LONG || v.type == TYPE_FLOAT, "a numeric field takes a number",
              v.type);
      if (v.type == TYPE_FLOAT) Require(std::isfinite(v.d), "a finite number");
      break;
    case 'D':
      Require(v.type == TYPE_DATE, "a date field takes a date", v.type);
      Require(v.date == 0 || RealDay(v.date), "a real day", static_cast<long>(v.date));
      break;
    default:
      Require(v.type == TYPE_LOGIC, "a logical field takes a logical", v.type);
      Require(v.l == 0 || v.l == 1, "a logical is 0 or 1", v.l);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *pData, std::size_t ulSize) {
  if (ulSize == 0) return 0;
  const std::uint8_t flags = pData[0];
  const std::string_view rest(reinterpret_cast<const char *>(pData + 1), ulSize - 1);
  const std::size_t nul = rest.find('\0');
  const std::string_view spec = rest.substr(0, nul);

  vrgcli::Layout layout;
  try {
    layout = vrgcli::ParseLayout(spec);
  } catch (const vrgcli::UsageError &) {
    return 0;  // a wrong field list is refused
  }
  Require(!layout.fields.empty(), "a field list that parses has a field");
  if (nul == std::string_view::npos || layout.fields.size() > MAX_FIELDS) return 0;
  for (vrgcli::FieldSpec &f : layout.fields) {
    if (f.name.empty()) f.name = "F" + std::to_string(&f - layout.fields.data());
  }

  const bool json = flags & 1, blank = flags & 2, byPosition = (flags & 4) && !json;
  const unsigned char enclosure = blank ? 0 : ENCLOSURES[(flags >> 3) % sizeof ENCLOSURES];
  const char separator = SEPARATORS[flags >> 6];
  static const vrgcli::Encoding utf8(vrgcli::Charset::UTF8);
  const vrgcli::ValueRules rules{enclosure, &utf8, byPosition, separator};
  const std::string_view records = rest.substr(nul + 1);
  const bool utf16 = vrgcli::Utf16MarkOf(records) != vrgcli::Utf16Order::NONE;
  const std::size_t most = utf16 ? records.size() / 2 * 3 : records.size();
  vrgcli::MemorySource in(records, 1 + spec.size() % 7 * 4096);
  try {
    auto input = vrgcli::MakeRecordInput(json ? "json" : "csv", layout.fields, rules, in);
    vrgcli::InputRecord record;
    std::size_t lastLine = 0;
    while (input->Next(record)) {
      Require(record.line >= 1 && record.line > lastLine, "input lines go forward",
              static_cast<long>(record.line));
      lastLine = record.line;
      Require(record.values.size() == layout.fields.size(), "a value slot per field");
      for (std::size_t i = 0; i < layout.fields.size(); ++i)
        if (!record.values[i].Absent()) CheckValue(layout.fields[i], record.values[i], enclosure);
      Require(input->Bytes() <= most, "no more bytes consumed than given",
              static_cast<long>(input->Bytes()));
    }
  } catch (const vrgcli::InputError &) {
    // a bad record is refused
  }
  return 0;
}
