// round_trip_fuzz.cpp - fuzz target: what the writer writes, the reader
// gives back.
//
// Input: a flag byte (bit 0 blank mode, bit 1 some fields left unfilled),
// an enclosure byte, the field count (1 to 12) and three bytes per field
// (type, width, decimals), a count of filler records that move the records
// across the I/O buffer's edges, then the records: per record a byte (bit 0:
// appended but nothing put, so never written) and each field's value.
//
// Values are drawn only from what the format can hold: no CR, LF or 0x1A in
// a character value, nor the enclosure byte in enclosure mode; in blank mode
// no blank and no empty value (the reader takes a run of blanks as one
// separator) and no NUL at a value's start (it is skipped before a field);
// numbers that fit their field; an enclosure byte that no number, date or
// logical text can start with.  Trailing blanks are not kept, so character
// values compare without them.
//
// Checks: every value put is accepted, the file is the written records'
// lines (one LF each) and one end marker (none when no record was written),
// the table reads back record by record with the same values and then ends,
// and every buffer is given back.
#include <cmath>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/text_format.h"
#include "frame/host_records.h"
#include "fuzz/byte_source.h"
#include "fuzz/harness.h"
#include "host/host.h"
#include "host/runtime_control.h"

namespace {

using fuzz::Require;

constexpr std::uint32_t MAX_FIELDS = 12;
constexpr std::uint32_t MAX_CHAR_WIDTH = 64;
constexpr std::uint32_t MAX_NUMBER_WIDTH = 16;  // 15 significant digits stay exact in a double
constexpr std::uint32_t MAX_RECORDS = 400;
constexpr std::uint32_t MAX_FILLERS = 64;
constexpr std::uint32_t OTHER_TYPE = 5;    // written as nothing, never put
constexpr std::uint8_t FRESH_FILL = 0xCD;  // what the runtime fills fresh memory with

// One value as put and as it must read back.
struct Expect {
  bool fPut = false;
  std::string s;       // character: without trailing blanks
  std::int64_t m = 0;  // numeric: the value times 10^decimals
  std::uint32_t date = 0;
  bool logic = false;
};

struct Layout {
  bool fBlank;
  std::uint8_t cEnclosure;
  std::vector<host::Field> fields;
};

std::int64_t Pow10(std::uint32_t n) {
  std::int64_t p = 1;
  while (n--) p *= 10;
  return p;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// An enclosure byte that no field text can be taken for.
std::uint8_t SafeEnclosure(std::uint8_t c) {
  const std::string unsafe = std::string("0123456789.+-*TFtfYyNnbB ,\r\n\x1a", 29) + '\0';
  return unsafe.find(static_cast<char>(c)) == std::string::npos ? c : vrg::BYTE_QUOTE;
}

// Integer places of a numeric field: width less the point and decimals.
std::uint32_t IntegerPlaces(const host::Field &f) {
  return f.len - (f.dec ? f.dec + 1 : 0);
}

// Draws a value for field `f` from the input; a string's text is kept in
// `texts`, which the value views.
Expect DrawValue(fuzz::ByteSource &in, const Layout &lay, const host::Field &f, host::Value &v,
                 std::deque<std::string> &texts) {
  Expect e;
  e.fPut = true;
  switch (f.type) {
    case TYPE_STRING: {
      const std::uint32_t uiLen = lay.fBlank ? 1 + in.Below(f.len) : in.Below(f.len + 1);
      for (std::uint32_t i = 0; i < uiLen; ++i) {
        std::uint8_t c = in.Byte();
        const bool fBad =
            c == vrg::BYTE_CR || c == vrg::BYTE_LF || c == vrg::BYTE_END ||
            (lay.fBlank ? (c == vrg::BYTE_BLANK || (i == 0 && c == 0)) : c == lay.cEnclosure);
        // The runtime takes runs of its fresh-memory fill in a write for
        // bytes the driver never set; a value never holds that byte.
        if (fBad || c == FRESH_FILL) c = lay.cEnclosure == 'x' ? 'y' : 'x';
        e.s.push_back(static_cast<char>(c));
      }
      v = host::Value::String(texts.emplace_back(e.s));
      e.s = TrimRight(e.s);
      break;
    }
    case TYPE_FLOAT: {
      const std::uint32_t uiPlaces = IntegerPlaces(f);
      const bool fNegative = uiPlaces >= 2 && (in.Byte() & 1);
      const bool fLong = in.Byte() & 1;
      std::uint32_t uiDigits = fNegative ? uiPlaces - 1 : uiPlaces;
      if (fLong && uiDigits > 9) uiDigits = 9;
      if (!fLong && uiDigits + f.dec > 15) uiDigits = 15 - f.dec;
      const std::uint64_t whole = (static_cast<std::uint64_t>(in.Word()) << 32 | in.Word()) %
                                  static_cast<std::uint64_t>(Pow10(uiDigits));
      if (fLong) {
        const auto l = static_cast<std::int32_t>(fNegative ? -static_cast<std::int64_t>(whole)
                                                           : static_cast<std::int64_t>(whole));
        e.m = static_cast<std::int64_t>(l) * Pow10(f.dec);
        v = host::Value::Long(l);
      } else {
        const std::uint64_t frac = in.Word() % static_cast<std::uint64_t>(Pow10(f.dec));
        e.m = static_cast<std::int64_t>(whole) * Pow10(f.dec) + static_cast<std::int64_t>(frac);
        if (fNegative) e.m = -e.m;
        v = host::Value::Float(static_cast<double>(e.m) / static_cast<double>(Pow10(f.dec)));
      }
      break;
    }
    case TYPE_DATE: {
      const bool fEmpty = !lay.fBlank && in.Below(8) == 0;
      e.date =
          fEmpty ? 0 : (1900 + in.Below(200)) * 10000 + (1 + in.Below(12)) * 100 + 1 + in.Below(28);
      v = host::Value::Date(e.date);
      break;
    }
    case TYPE_LOGIC:
      e.logic = in.Byte() & 1;
      v = host::Value::Logic(e.logic);
      break;
    default:
      e.fPut = false;
      break;
  }
  return e;
}

// A filler value, the same for every input with this layout; a string's
// text is kept in `texts`, which the value views.
Expect FillerValue(std::uint32_t uiRecord, std::uint32_t uiField, const Layout &lay,
                   const host::Field &f, host::Value &v, std::deque<std::string> &texts) {
  Expect e;
  e.fPut = true;
  switch (f.type) {
    case TYPE_STRING: {
      std::uint8_t c = static_cast<std::uint8_t>('a' + (uiRecord + uiField) % 26);
      if (c == lay.cEnclosure) c = c == 'z' ? 'a' : c + 1;
      e.s.assign(f.len, static_cast<char>(c));
    }
      if (e.s.empty()) e.fPut = false;  // nothing a blank-mode reader could find
      v = host::Value::String(texts.emplace_back(e.s));
      break;
    case TYPE_FLOAT:
      e.m = (uiRecord % 10) * Pow10(f.dec);
      v = host::Value::Long(static_cast<std::int32_t>(uiRecord % 10));
      break;
    case TYPE_DATE:
      e.date = 20240101 + uiRecord % 28;
      v = host::Value::Date(e.date);
      break;
    case TYPE_LOGIC:
      e.logic = uiRecord & 1;
      v = host::Value::Logic(e.logic);
      break;
    default:
      e.fPut = false;
      break;
  }
  return e;
}

// Checks one field of the record read back against what was put.
void CheckValue(host::Table &t, std::uint32_t i, const host::Field &f, const Expect &e) {
  if (f.type == OTHER_TYPE) return;
  host::Value v;
  Require(t.Get(i, v) == 0, "a value reads back", static_cast<long>(i));
  switch (f.type) {
    case TYPE_STRING:
      Require(v.s.size() == f.len, "a character value has its field's width", static_cast<long>(i));
      if (TrimRight(std::string(v.s)) != e.s) {
        fuzz::Show("put", e.s);
        fuzz::Show("read", std::string(v.s));
      }
      Require(TrimRight(std::string(v.s)) == e.s, "a character value reads back",
              static_cast<long>(i));
      break;
    case TYPE_FLOAT: {
      const double d = v.type == TYPE_LONG ? static_cast<double>(v.l) : v.d;
      const auto m = std::llround(d * static_cast<double>(Pow10(f.dec)));
      Require(m == e.m, "a number reads back", static_cast<long>(i));
      break;
    }
    case TYPE_DATE:
      Require(v.date == e.date, "a date reads back", static_cast<long>(v.date));
      break;
    case TYPE_LOGIC:
      Require((v.l != 0) == e.logic, "a logical value reads back", static_cast<long>(i));
      break;
  }
}

}  // namespace

void FuzzDriverInput(fuzz::ByteSource &in) {
  const std::uint8_t flags = in.Byte();
  Layout lay{(flags & 1) != 0, 0, {}};
  const bool fGaps = !lay.fBlank && (flags & 2);
  lay.cEnclosure = lay.fBlank ? 0 : SafeEnclosure(in.Byte());
  const std::uint32_t uiCount = 1 + in.Below(MAX_FIELDS);
  for (std::uint32_t i = 0; i < uiCount; ++i) {
    static constexpr std::uint32_t TYPES[] = {TYPE_STRING, TYPE_STRING, TYPE_FLOAT,
                                              TYPE_DATE,   TYPE_LOGIC,  OTHER_TYPE};
    std::uint32_t uiType = TYPES[in.Below(lay.fBlank ? 5 : 6)];
    host::Field f{"F" + std::to_string(i), uiType, 0, 0};
    const std::uint8_t w = in.Byte(), d = in.Byte();
    if (uiType == TYPE_STRING)
      f.len = lay.fBlank ? 1 + w % MAX_CHAR_WIDTH : w % (MAX_CHAR_WIDTH + 1);
    if (uiType == TYPE_FLOAT) {
      f.len = 1 + w % MAX_NUMBER_WIDTH;
      f.dec = f.len >= 3 ? d % (f.len - 1) : 0;
    }
    if (uiType == TYPE_DATE) f.len = 8;
    if (uiType == TYPE_LOGIC) f.len = 1;
    if (uiType == OTHER_TYPE) f.len = 1 + w % 8;
    lay.fields.push_back(f);
  }
  const std::uint32_t uiFillers = in.Below(MAX_FILLERS + 1);

  // The records, drawn first so that the table is written in one go.
  std::vector<std::vector<Expect>> written;  // records that reach the file
  std::vector<std::vector<std::pair<std::uint32_t, host::Value>>> puts;  // per appended record
  std::deque<std::string> texts;  // the text of each string value put, viewed by its value
  for (std::uint32_t r = 0; r < uiFillers + MAX_RECORDS; ++r) {
    const bool fFiller = r < uiFillers;
    if (!fFiller && in.Empty()) break;
    const bool fNothing = !fFiller && (in.Byte() & 1);
    std::vector<Expect> rec;
    std::vector<std::pair<std::uint32_t, host::Value>> p;
    for (std::uint32_t i = 0; i < lay.fields.size(); ++i) {
      host::Value v;
      Expect e = fFiller ? FillerValue(r, i, lay, lay.fields[i], v, texts)
                         : DrawValue(in, lay, lay.fields[i], v, texts);
      if (fNothing || (fGaps && !fFiller && (in.Byte() & 1))) e = Expect{};
      if (e.fPut) p.emplace_back(i, v);
      rec.push_back(e);
    }
    // A blank-mode record needs every field, or its values move up.
    if (lay.fBlank && p.size() != lay.fields.size()) p.clear();
    if (!p.empty()) written.push_back(rec);
    puts.push_back(std::move(p));
  }

  const fuzz::ScratchFile scratch("round-trip");
  const std::string &path = scratch.Path();
  brelom::SetSetting1(false);
  const std::uint64_t ulLiveBefore = brelom::Allocations().live;
  {
    host::Table t;
    Require(t.Layout(lay.fields) == 0, "layout accepted");
    t.SetEnclosure(lay.fBlank ? std::string("b")
                              : std::string(1, static_cast<char>(lay.cEnclosure)));
    Require(t.Create(path, ".txt") == 0, "the table is created");
    for (const auto &p : puts) {
      Require(t.Append() == 0, "append succeeds");
      for (const auto &[i, v] : p) Require(t.Put(i, v) == 0, "a value the format holds is put", i);
    }
    Require(t.Close() == 0, "close writes the table");
    Require(t.Raised().empty(), "nothing raised while writing");
  }
  const std::string bytes = fuzz::ReadFile(path);
  std::size_t ulLines = 0, ulMarks = 0;
  for (char c : bytes) {
    ulLines += c == '\n';
    ulMarks += c == '\x1a';
  }
  Require(ulLines == written.size(), "one line per record written", static_cast<long>(ulLines));
  if (written.empty()) {
    Require(bytes.empty(), "a table without records is an empty file");
  } else {
    Require(ulMarks == 1 && bytes.back() == '\x1a', "one end marker, at the end");
  }
  {
    host::Table t;
    Require(t.Layout(lay.fields) == 0, "layout accepted");
    t.SetEnclosure(lay.fBlank ? std::string("b")
                              : std::string(1, static_cast<char>(lay.cEnclosure)));
    Require(t.Open(path, ".txt") == 0, "the written table opens");
    for (std::size_t r = 0; r < written.size(); ++r) {
      Require(!t.Eof(), "a written record is there", static_cast<long>(r));
      for (std::uint32_t i = 0; i < lay.fields.size(); ++i)
        CheckValue(t, i, lay.fields[i], written[r][i]);
      Require(t.Skip() == 0, "a step succeeds");
    }
    Require(t.Eof(), "the table ends after its records");
    Require(t.Close() == 0, "close of an opened table succeeds");
    Require(t.Raised().empty(), "nothing raised while reading");
  }
  Require(brelom::Allocations().live == ulLiveBefore, "every buffer given back");
}
