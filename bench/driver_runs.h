// driver_runs.h - the driver's side of the benchmark, driven the way the
// host drives a table: through the registered method table of a work area
// made by the host double.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"
#include "table_data.h"

namespace bench {

// The field lists of the generated tables.
std::vector<host::Field> MainFields();
std::vector<host::Field> LongFields();

// What one run of the driver did.
struct DriverRun {
  double seconds = 0;            // the measured part
  std::uint64_t records = 0;     // records the host saw
  std::uint64_t allocs = 0;      // RtAlloc calls between open/create and close
  std::uint64_t checksum = 0;    // of the values taken, so none is optimised away
  std::uint64_t peakGrowth = 0;  // peak resident set over the run minus the set before it
  std::string error;             // empty when every call answered 0
};

// Opens the table and skips to its end: Eof, then Skip, until Eof answers
// true; no values are taken.
DriverRun SkipToEnd(const std::string &path, const std::vector<host::Field> &fields,
                    bool blankMode);

// Opens the main table and takes every field of every record with the
// get-value method, releasing each record's values after use, as a host
// does.
DriverRun FullRead(const std::string &path);

// Creates `path` and writes records 0 .. count-1 of the main table: per
// record one append and one put per field.  The host's values are made
// outside the measured time, a block of records at a time.
DriverRun WriteTable(const std::string &path, std::uint64_t count);

// Reads the table back through the host double's Get and compares every
// value with the generator's record.  Answers an empty text when all agree,
// else what differed first.
std::string VerifyRead(const std::string &path, Shape shape, std::uint64_t count);

}  // namespace bench
