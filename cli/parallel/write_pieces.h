// write_pieces.h - `vrg write` on every core: its input cut into pieces
// at rows' ends (csv_pieces.h), each piece's records parsed, converted and
// written by a worker process (worker_pool.h) into a table in memory, and
// the parts joined in order into the table by the command's own process.
//
// The table is exactly the one process's: the parent reads the input as
// the one process does up to its first record (the byte order mark and
// UTF-16 input, the lines --skip passes, the header row with its notes and
// errors), and each worker reads its piece with the same reader, the
// header's columns and the line the piece starts on, so every message
// names the line it names in one process.  A driver's table is its
// records' lines one after the other and, when there are any, the end
// marker its close writes, nothing before them: a worker answers its
// records' bytes without the marker, which the parent writes once after
// the last part.  The parts
// are written through the tool's own system calls (system_calls.h) into
// the temporary file the table is put in place from (table_file.h), every
// write checked.  A failure in a piece is said after the notes of the
// pieces before it and its own, as the one process says them, and leaves
// the user's files as they were.  At most InFlight(workers) pieces are
// held at a time, so memory stays flat whatever the input's size.
//
// One process writes instead (today's path through the driver) when -j
// is 1 (and on Windows), when the input is one piece or stalls before its
// first piece is read, when the table goes
// to standard output, a FIFO or a device (written straight, as the driver
// writes them), or when one record's line is too long for the room a
// worker's table has in memory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/input/input_source.h"
#include "cli/layout/field_list.h"

namespace host {
class Table;
}

namespace vrgcli {

struct CommandOptions;
struct ResolvedLayout;
struct ValueRules;
class RecordInput;
class Progress;
class TableTarget;

// An input of which the start was read ahead: `head` first, then the rest
// of `rest`.  Both must outlive it.
class HeadThenRest : public InputSource {
 public:
  HeadThenRest(const std::string &head, InputSource &rest)
      : InputSource(rest.Name()), head_(head), rest_(rest) {}
  bool Append(std::string &data, std::size_t want) override {
    if (given_ == head_.size()) return rest_.Append(data, want);
    const std::size_t n = std::min(want, head_.size() - given_);
    data.append(head_, given_, n);
    given_ += n;
    return true;
  }

 private:
  const std::string &head_;  // read ahead, maybe after this source was made
  std::size_t given_ = 0;    // of head_, handed out
  InputSource &rest_;
};

// POSIX only, as the worker pool is (Workers() is 1 on Windows).
// Whether a write with these options may go in pieces at all (see above,
// but for the input's size).
bool MayWriteInPieces(const CommandOptions &command, const std::vector<FieldSpec> &fields);

// Reads the start of `raw` (descriptor `fd`) into `head`, up to one
// piece's bytes and one more: true when the input goes on past one piece.
// False too when the input stalls on the way (a pipe whose writer waits):
// one process writes such an input's records as they come.
bool ReadPastOnePiece(InputSource &raw, int fd, std::string &head);

// The write in pieces, from opening the input (`input`: the head read
// ahead and the rest) to the count said.  Answers the exit status.
int WriteInPieces(const CommandOptions &command, const ResolvedLayout &layout,
                  const ValueRules &rules, InputSource &input, unsigned workers);

// What the one process and the workers share (write.cpp).
// Writes every record of `input` into `table` (created), as the host's
// order of calls asks; answers the count and the line of the last record.
// `progress` may be null.
struct WrittenRecords {
  std::uint64_t records = 0;
  std::size_t lastLine = 0;
};
WrittenRecords WriteRecords(RecordInput &input, host::Table &table,
                            const std::vector<FieldSpec> &fields, const ValueRules &rules,
                            const std::string &file, Progress *progress);
// Puts the closed table in place and says its count; the exit status.
int CommitAndSay(TableTarget &target, std::uint64_t records);
// The input's failures and notes that come before its table is created:
// the UTF-16 the layout says the input is, and the UTF-16 input refused.
void RequireLayoutUtf16(const ResolvedLayout &layout, bool fromUtf16);

}  // namespace vrgcli
