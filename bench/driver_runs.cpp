// driver_runs.cpp - reading and writing tables through the host double.
#include "driver_runs.h"

#include <chrono>
#include <cmath>
#include <cstring>

#include "host/runtime_control.h"
#include "measure.h"

namespace bench {
namespace {

std::string StatusText(const char *what, VrgStatus s) {
  return std::string(what) + " answered " + std::to_string(s);
}

// Block of records whose values are made before they are put.
constexpr std::uint64_t WRITE_BLOCK = 8192;
constexpr std::uint32_t MAIN_FIELD_COUNT = 5;

// The end-of-file and skip methods called straight through the area's
// method table, as the host calls them (host::Table's wrappers also mark
// and release host values around every call, which a host does not need
// for these two).
bool AtEnd(host::Table &t, VrgStatus &s) {
  std::uint32_t fEof = 0;
  s = t.area().Call<MethodFlag>(SLOT_EOF, &fEof);
  return fEof != 0;
}
VrgStatus SkipOne(host::Table &t) {
  return t.area().Call<MethodSkip>(SLOT_SKIP, 1);
}

std::string Padded(const char *p, std::size_t n, std::size_t width) {
  std::string s(p, n);
  s.resize(width, ' ');
  return s;
}

}  // namespace

std::vector<host::Field> MainFields() {
  return {{"NAME", TYPE_STRING, 20, 0},
          {"CITY", TYPE_STRING, 15, 0},
          {"AMOUNT", TYPE_FLOAT, 12, 2},
          {"DUE", TYPE_DATE, 8, 0},
          {"PAID", TYPE_LOGIC, 1, 0}};
}

std::vector<host::Field> LongFields() {
  std::vector<host::Field> fields;
  for (std::uint32_t i = 0; i < LONG_LINE_FIELDS; ++i)
    fields.push_back({"TEXT" + std::to_string(i + 1), TYPE_STRING, LONG_LINE_WIDTH, 0});
  return fields;
}

namespace {

// Uses a value the way a host would look at it; answers a number to add to
// the run's checksum, so the work cannot be left out.
std::uint64_t Look(const host::Value &v) {
  switch (v.type) {
    case TYPE_STRING:
      return v.s.empty() ? 0 : static_cast<unsigned char>(v.s[0]);
    case TYPE_FLOAT:
      return static_cast<std::uint64_t>(static_cast<std::int64_t>(v.d));
    case TYPE_DATE:
      return v.date;
    default:
      return v.raw;
  }
}

// Opens the table of `fields` at `path` and steps to its end through the
// method table; with `fValues` every field of every record is taken with
// the get-value method and the record's host values released after use.
// Open, steps and close are timed.
DriverRun ReadToEnd(const std::string &path, const std::vector<host::Field> &fields, bool blankMode,
                    bool fValues) {
  DriverRun run;
  host::Table t;
  VrgStatus s = t.Layout(fields);
  if (s == 0 && blankMode) s = t.SetEnclosure("b");
  if (s != 0) {
    run.error = StatusText("layout", s);
    return run;
  }
  Stopwatch sw;
  sw.Start();
  s = t.Open(path);
  if (s != 0) {
    run.error = StatusText("open", s);
    return run;
  }
  const auto uiFields = static_cast<std::uint32_t>(fields.size());
  const std::uint64_t a0 = brelom::Allocations().allocs;
  std::uint64_t sum = 0;
  while (!AtEnd(t, s) && s == 0) {
    ++run.records;
    if (fValues) {
      {
        const host::ValueScope record;
        for (std::uint32_t f = 0; f < uiFields && s == 0; ++f) {
          host::Value v;
          s = t.GetKept(f, v);
          if (s == 0) sum += Look(v);
        }
      }
      if (s != 0) {
        run.error = StatusText("get value", s);
        break;
      }
    }
    s = SkipOne(t);
    if (s != 0) {
      run.error = StatusText("skip", s);
      break;
    }
  }
  if (s != 0 && run.error.empty()) run.error = StatusText("end of file", s);
  run.allocs = brelom::Allocations().allocs - a0;
  s = t.Close();
  sw.Stop();
  if (s != 0 && run.error.empty()) run.error = StatusText("close", s);
  run.seconds = sw.Seconds();
  run.checksum = sum;
  return run;
}

}  // namespace

DriverRun SkipToEnd(const std::string &path, const std::vector<host::Field> &fields,
                    bool blankMode) {
  return ReadToEnd(path, fields, blankMode, false);
}

DriverRun FullRead(const std::string &path) {
  ResetPeakResident();
  const std::uint64_t rss0 = ResidentBytes();
  DriverRun run = ReadToEnd(path, MainFields(), false, true);
  const std::uint64_t peak = PeakResidentBytes();
  run.peakGrowth = peak > rss0 ? peak - rss0 : 0;
  return run;
}

DriverRun WriteTable(const std::string &path, std::uint64_t count) {
  DriverRun run;
  host::Table t;
  VrgStatus s = t.Layout(MainFields());
  if (s != 0) {
    run.error = StatusText("layout", s);
    return run;
  }
  Stopwatch sw;
  sw.Start();
  s = t.Create(path);
  sw.Stop();
  if (s != 0) {
    run.error = StatusText("create", s);
    return run;
  }
  std::uint64_t allocs = 0;
  std::vector<ValueCell> cells(WRITE_BLOCK * MAIN_FIELD_COUNT);
  for (std::uint64_t base = 0; base < count && run.error.empty(); base += WRITE_BLOCK) {
    const std::uint64_t n = count - base < WRITE_BLOCK ? count - base : WRITE_BLOCK;
    // The host's values for this block (not measured).
    const std::size_t mark = brelom::ValueMark();
    for (std::uint64_t i = 0; i < n; ++i) {
      const Record rec = MakeRecord(base + i, Shape::ENCLOSED);
      ValueCell *c = &cells[i * MAIN_FIELD_COUNT];
      c[0] = host::CellOf(host::Value::String(std::string_view(rec.szName, rec.ucNameLen)));
      c[1] = host::CellOf(host::Value::String(std::string_view(rec.szCity, rec.ucCityLen)));
      c[2] = host::CellOf(host::Value::Float(static_cast<double>(rec.lCents) / 100.0));
      c[3] = host::CellOf(host::Value::Date(rec.ulDue));
      c[4] = host::CellOf(host::Value::Logic(rec.fPaid));
    }
    const std::uint64_t a0 = brelom::Allocations().allocs;
    sw.Start();
    for (std::uint64_t i = 0; i < n && run.error.empty(); ++i) {
      s = t.area().Call<MethodAreaCount>(SLOT_APPEND, 0u);
      if (s != 0) run.error = StatusText("append", s);
      for (std::uint32_t f = 0; f < MAIN_FIELD_COUNT && s == 0; ++f) {
        s = t.area().Call<MethodValue>(SLOT_PUTVALUE, f, &cells[i * MAIN_FIELD_COUNT + f]);
        if (s != 0) run.error = StatusText("put value", s);
      }
    }
    sw.Stop();
    allocs += brelom::Allocations().allocs - a0;
    brelom::ReleaseValues(mark);
    run.records += n;
  }
  sw.Start();
  s = t.Close();
  sw.Stop();
  if (s != 0 && run.error.empty()) run.error = StatusText("close", s);
  run.allocs = allocs;
  run.seconds = sw.Seconds();
  return run;
}

std::string VerifyRead(const std::string &path, Shape shape, std::uint64_t count) {
  host::Table t;
  VrgStatus s = t.Layout(MainFields());
  if (s == 0 && shape == Shape::BLANK) s = t.SetEnclosure("b");
  if (s == 0) s = t.Open(path);
  if (s != 0) return StatusText("layout or open", s);
  std::uint64_t i = 0;
  for (; !t.Eof(); ++i) {
    if (i == count) return "more records than written: " + std::to_string(count);
    const Record rec = MakeRecord(i, shape);
    const host::ValueScope values;  // the record's values, held together
    host::Value v[MAIN_FIELD_COUNT];
    for (std::uint32_t f = 0; f < MAIN_FIELD_COUNT; ++f) {
      s = t.GetKept(f, v[f]);
      if (s != 0) return StatusText("get value", s);
    }
    const bool ok = v[0].type == TYPE_STRING && v[0].s == Padded(rec.szName, rec.ucNameLen, 20) &&
                    v[1].type == TYPE_STRING && v[1].s == Padded(rec.szCity, rec.ucCityLen, 15) &&
                    v[2].type == TYPE_FLOAT && std::llround(v[2].d * 100) == rec.lCents &&
                    v[3].type == TYPE_DATE && v[3].date == rec.ulDue && v[4].type == TYPE_LOGIC &&
                    v[4].l == (rec.fPaid ? 1 : 0);
    if (!ok) {
      std::string line;
      AppendLine(rec, shape, line);
      return "record " + std::to_string(i + 1) + " reads back wrong; written as " +
             line.substr(0, line.size() - 2);
    }
    s = t.Skip(1);
    if (s != 0) return StatusText("skip", s);
  }
  if (i != count) return std::to_string(i) + " records read of " + std::to_string(count);
  s = t.Close();
  return s == 0 ? std::string() : StatusText("close", s);
}

}  // namespace bench
