// commands.h - the three commands of `vrg`, each a run of the driver
// through the host's table API from layout to close.
//
//   read   lay out, open, then for each record: get every field, print, skip
//   write  lay out, create, then for each input record: append, put its
//          values; close, and only then give the file its name
//   info   lay out, open, ask the information codes, count the records
//
// Each answers the exit status of a success (0) and throws the errors of
// cli_errors.h otherwise.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/table_setup.h"

namespace vrgcli {

struct CommandOptions {
  std::string table;                   // TABLE
  std::string fields;                  // --fields SPEC or @FILE
  std::string format;                  // --format
  std::optional<std::uint64_t> limit;  // --limit (read)
  TableOptions options;                // --enclosure, --blank, --translate
};

int RunRead(const CommandOptions &command);
int RunWrite(const CommandOptions &command);
int RunInfo(const CommandOptions &command);

}  // namespace vrgcli
