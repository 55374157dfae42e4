// table_setup.h - a table put in the driver's hands: its fields defined,
// opened for reading or created for writing with its options, and the
// driver's answers turned into errors.
//
// "Define the fields" is the host's layout call: it hands the driver the
// field list, once, before the table is opened or created.
//
// The order matters to the driver.  The enclosure byte is set once the
// table is open, where the driver takes it as given (before opening it
// would read 'b' and 'B' as blank mode); host setting 1 is switched on once
// the table is open too, because a table opened while the setting is on is
// never translated.  An opened table has already read its first line, so
// it is rewound to read it again in the chosen mode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/layout/field_list.h"
#include "cli/layout/table_options.h"
#include "host/host.h"

namespace vrgcli {

// Throws UsageError, naming the limit, for a field list the driver cannot
// hold: its sizes are 32-bit counts of bytes (the offset block of 4
// bytes a field, the record length, the longest line the writer builds).
void EnsureDriverCanHold(const std::vector<FieldSpec> &fields);

// Gives the driver the fields of `table` (after EnsureDriverCanHold);
// throws TableError on refusal.
void DefineFields(host::Table &table, const std::vector<FieldSpec> &fields,
                  const std::string &file);

// Opens the table `name` for reading with the options applied, positioned
// before the first record.  Throws TableError naming `shown` as the file.
void OpenForReading(host::Table &table, const std::string &name, const std::string &shown,
                    const TableOptions &options);

// Creates the file `path` for writing with the options applied.  Throws
// TableError naming `shown` (the table the user asked for) as the file.
void CreateForWriting(host::Table &table, const std::string &path, const std::string &shown,
                      const TableOptions &options);

// Whether the table is at its end, record `recno` being the next one.
// Asking may read that record; a read that fails raises a record but has
// no status to answer, so it is found among the records raised and thrown
// as TableError.
bool AtEnd(host::Table &table, const std::string &file, std::uint64_t recno);

// The bytes of field `index` in the loaded record, as the driver took them
// from the line; valid until the next record is read.
std::string_view FieldInRecord(host::Table &table, std::size_t index, std::uint32_t width);

// Whether field `index` of the loaded record is all blank: the driver reads
// a blank numeric or logical field as 0 or false, but it holds no value.
bool BlankInRecord(host::Table &table, std::size_t index, std::uint32_t width);

// Requires a driver call to have succeeded: throws TableError describing
// the failure when `status` is not 0.
void Require(VrgStatus status, const host::Table &table, const std::string &file,
             const std::string &operation);

// The same, for the record loops: `operation` is called for the text only
// when the status is not 0, so a loop builds no message it does not need.
template <typename Operation>
void RequireEach(VrgStatus status, const host::Table &table, const std::string &file,
                 Operation &&operation) {
  if (status != 0) Require(status, table, file, operation());
}

}  // namespace vrgcli
