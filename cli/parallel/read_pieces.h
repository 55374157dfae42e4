// read_pieces.h - a table read in pieces by worker processes, for the
// commands that only read it (read, info, stat): the parent's part and the
// worker's part of one run.
//
// The parent opens the table and passes what comes before the first
// record itself (the leading lines, --offset), as one process does.  Then
// the record at hand starts a line, found by counting line ends from the
// file's start, and the table from there on is cut at line ends
// (table_pieces.h), after `lines` more line ends at most (--limit: every
// line is a record).  Each piece goes to a worker as a job: its place, the
// line ends before it (so its messages name the lines one process names)
// and the records of the run before it.  A worker presents its piece to
// the host as the whole file (brelom::PresentRange), opens it as the
// parent opened the table, and does the command's work on it; its notes
// are captured and go back with its answer, and a failure goes back as
// its answer's end (the answer holds what was done before it).  The
// parent takes the answers in the order of the pieces: replays the notes
// (a note said once per column: once in all, notes.h), takes the answer,
// and throws the failure as one process would have.
//
// The file the driver reads is held open from before the table's
// temporary names go (TableSource::Opened) to the end of the run, by one
// descriptor that the workers read at their offsets.  With one worker, on
// Windows, or when the table from the record at hand is one piece, nothing
// is started: the command reads on in its own process.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/layout/field_list.h"
#include "cli/layout/table_options.h"
#include "cli/parallel/message.h"
#include "cli/table/table_source.h"
#include "host/host.h"

namespace vrgcli::parallel {

// A piece as a worker gets it.
struct PieceJob {
  std::uint64_t offset = 0, length = 0;  // in the file the driver reads
  std::uint64_t linesBefore = 0;         // line ends before it: its first record is line +1
  std::uint64_t recordsBefore = 0;       // records of the run before it
};

// The command's work on one piece, in a worker: `failure` keeps what the
// work failed with (CatchFailure), `answer` what it did, up to the failure
// too.
using PieceWork = std::function<void(const PieceJob &job, Failure &failure, std::string &answer)>;
// The parent's part of one answer, in the order of the pieces; false stops
// the run (the command's output has failed).
using PieceTake = std::function<bool(MessageReader &answer)>;

class ReadPieces {
 public:
  // Keeps `path` (the file the driver opens, `shown` in messages) open for
  // the workers when `workers` is more than 1; throws TableError when it
  // cannot be opened.
  // `source`: the table's file, which the parent and the workers read
  // through a descriptor of their own (TableSource::OpenAgain).
  ReadPieces(unsigned workers, const TableSource &source, const std::string &shown);
  ~ReadPieces();
  ReadPieces(const ReadPieces &) = delete;
  ReadPieces &operator=(const ReadPieces &) = delete;

  // Works the table in pieces from line `first` (the record at hand, lines
  // counted from 1), `lines` line ends at most.  False, having done
  // nothing, when one process reads it.  Throws what a worker failed with.
  bool Run(std::uint64_t first, std::optional<std::uint64_t> lines, const PieceWork &work,
           const PieceTake &take);
  // The bytes of the file the pieces answered so far (for the progress).
  std::uint64_t BytesDone() const { return bytesDone_; }

  // In a worker: `table` laid out with `fields` and open on the piece of
  // `job` as its whole file, as OpenForReading opens a table.
  void Open(host::Table &table, const PieceJob &job, const std::vector<FieldSpec> &fields,
            const TableOptions &options) const;

  // Closes the file; throws TableError when the close fails.
  void Close();

 private:
  std::string path_;  // as the driver opens it: TableSource gives it an extension
  std::string shown_;
  int fd_ = -1;
  unsigned workers_;
  std::uint64_t bytesDone_ = 0;
};

// A stream whose bytes go to memory (`bytes`, `length`: as open_memstream
// keeps them), for a worker's output; null, errno set, when none can be
// made (Windows makes none: it reads in one process).
std::FILE *OpenMemory(char **bytes, std::size_t *length);

}  // namespace vrgcli::parallel
