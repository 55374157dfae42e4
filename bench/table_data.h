// table_data.h - the benchmark's deterministic tables.
//
// Every record is a pure function of its index, so the generator, the
// round-trip check and the writer run all see the same values without
// keeping a table in memory.  The bytes written by WriteTableFile are the
// exact line format the driver writes for these fields (trailing blanks
// dropped, numbers from their first non-blank, CR LF, one 0x1A at the end),
// so a table written through the driver must equal the generated file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// One record of the main table: NAME C 20, CITY C 15, AMOUNT N 12 2,
// DUE D, PAID L.
struct Record {
  char szName[21];
  std::uint8_t ucNameLen;
  char szCity[16];
  std::uint8_t ucCityLen;
  std::int64_t lCents;  // AMOUNT in hundredths
  std::uint32_t ulDue;  // YYYYMMDD, 0 for the empty date
  bool fPaid;
};

enum class Shape {
  ENCLOSED,  // enclosure mode; some empty values, some holding a comma
  BLANK,     // blank mode; values without blanks, none empty
};

// The record at `index` in a table of the given shape.
Record MakeRecord(std::uint64_t index, Shape shape);

// Appends the record's line (CR LF included) as the driver writes it.
void AppendLine(const Record &rec, Shape shape, std::string &out);

// The main table's text of AMOUNT as a host renders 12,2 and the driver
// writes it: sign, integer digits, point, two decimals.
std::string AmountText(std::int64_t lCents);

// What a generated file holds.
struct TableFile {
  std::string path;
  std::uint64_t ulBytes = 0;
  std::uint64_t ulRecords = 0;
};

// Writes records 0, 1, ... of `shape` until the file reaches `ulTargetBytes`
// (at least one record), then the end marker.
TableFile WriteTableFile(const std::string &path, Shape shape, std::uint64_t ulTargetBytes);

// The long-line table: LONG_LINE_FIELDS character fields of LONG_LINE_WIDTH bytes,
// each line several I/O buffers long.
constexpr std::uint32_t LONG_LINE_FIELDS = 5;
constexpr std::uint32_t LONG_LINE_WIDTH = 3000;
TableFile WriteLongLineFile(const std::string &path, std::uint64_t ulTargetBytes);

// The table the peers run on (bench/peer_runs.h): the main table's records
// with an integer QTY N 7 before DUE, in enclosure mode.
constexpr char PEER_FIELD_SPEC[] = "NAME:C:20,CITY:C:15,AMOUNT:N:12:2,QTY:N:7,DUE:D,PAID:L";
TableFile WritePeerTableFile(const std::string &path, std::uint64_t ulTargetBytes);

}  // namespace bench
