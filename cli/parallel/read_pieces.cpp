// read_pieces.cpp - the pieces of a table read by workers (read_pieces.h):
// the start of the record at hand, the jobs handed out a few in flight per
// worker, the answers taken in order.

#include "cli/parallel/read_pieces.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <limits>

#include "cli/errors.h"
#include "cli/notes.h"
#include "cli/parallel/jobs.h"
#include "cli/system/system_calls.h"
#include "cli/table/table_setup.h"
#include "host/runtime_control.h"
#if !defined(_WIN32)
#include "cli/parallel/table_pieces.h"
#include "cli/parallel/worker_pool.h"
#endif

namespace vrgcli::parallel {
// Spreads the reading of one table over worker processes that share a single descriptor, and
// merges their answers in file order. The parent finds the byte where the current record starts,
// then alternates between topping up the jobs in flight and taking the oldest answer. A worker
// turns job bytes into a PieceJob, runs the command's work on it and packs notes, failure and
// answer into one result. A descriptor of -1 means there is nothing to share, and Run then
// declines.
ReadPieces::ReadPieces(unsigned workers, const TableSource &source, const std::string &shown)
    : path_(source.Path()), shown_(shown), workers_(workers) {
#if !defined(_WIN32)
  if (workers_ < 2) return;
  fd_ = source.OpenAgain();
  if (fd_ < 0) throw TableError(shown_ + ": cannot open it: " + std::strerror(errno));
#endif
}

ReadPieces::~ReadPieces() {
  if (fd_ >= 0) sys::Close(fd_);
}

void ReadPieces::Close() {
  if (fd_ < 0) return;
  // Forgotten before the close, so the destructor does not close the same number again when this
  // throws.
  const int fd = fd_;
  fd_ = -1;
  if (sys::Close(fd) != 0) throw TableError(shown_ + ": cannot close it: " + std::strerror(errno));
}

void ReadPieces::Open(host::Table &table, const PieceJob &job, const std::vector<FieldSpec> &fields,
                      const TableOptions &options) const {
  DefineFields(table, fields, shown_);
  // The range has to be in place before the table is opened, because the open must already see the
  // piece as the whole file.
  if (!brelom::PresentRange(path_, fd_, job.offset, job.length))
    throw TableError(shown_ + ": cannot read a piece of it: " + std::strerror(errno));
  OpenForReading(table, path_, shown_, options);
}

#if defined(_WIN32)

std::FILE *OpenMemory(char **, std::size_t *) {
  errno = ENOSYS;
  return nullptr;
}

bool ReadPieces::Run(std::uint64_t, std::optional<std::uint64_t>, const PieceWork &,
                     const PieceTake &) {
  return false;
}

#else

std::FILE *OpenMemory(char **bytes, std::size_t *length) {
  return open_memstream(bytes, length);
}

namespace {

// A worker's answer: its notes, its failure, the command's own answer.
void Answer(const PieceWork &work, std::string_view jobBytes, std::string &result) {
  MessageReader in(jobBytes);
  PieceJob job;
  job.offset = in.Number();
  job.length = in.Number();
  job.linesBefore = in.Number();
  job.recordsBefore = in.Number();
  std::vector<CapturedNote> notes;
  CaptureNotes(&notes);
  Failure failure, escaped;
  std::string answer;
  // Two failures are kept apart: the one `work` records itself, and one that escapes from it,
  // which wins below. Either way the answer built so far is still sent.
  CatchFailure([&] { work(job, failure, answer); }, escaped);
  CaptureNotes(nullptr);
  if (escaped.kind != Failure::NONE) failure = escaped;
  MessageWriter out(result);
  PutNotes(out, notes);
  PutFailure(out, failure);
  out.Text(answer);
}

}  // namespace

bool ReadPieces::Run(std::uint64_t first, std::optional<std::uint64_t> lines, const PieceWork &work,
                     const PieceTake &take) {
  if (fd_ < 0) return false;
  // The record at hand starts after first - 1 line ends.
  std::uint64_t start = 0;
  // With first = 5 the leading piece is cut after 4 line ends, and its end is the start of record
  // 5. With first = 1 the start stays 0.
  if (first > 1) {
    TablePieces before(fd_, shown_, 0, 0, first - 1, std::numeric_limits<std::uint64_t>::max());
    TablePiece lead;
    if (!before.Next(lead)) return false;
    start = lead.offset + lead.length;
  }
  TablePieces pieces(fd_, shown_, start, first - 1, lines, ChunkBytes());
  TablePiece piece;
  // Decided before the pool exists, so a table of one piece starts no worker.
  if (!pieces.Next(piece) || piece.endsData) return false;

  WorkerPool pool(workers_,
                  [&](std::string_view job, std::string &result) { Answer(work, job, result); });
  const std::size_t inFlight = InFlight(pool.Workers());
  std::deque<std::uint64_t> lengths;  // of the pieces handed out, oldest first
  bool more = true;
  std::string result;
  for (;;) {
    while (more && pool.Outstanding() < inFlight) {
      std::string job;
      // linesBefore counts from the file's start and recordsBefore from the run's: with first = 5,
      // a piece after 104 line ends has 100 records before it.
      MessageWriter(job)
          .Number(piece.offset)
          .Number(piece.length)
          .Number(piece.linesBefore)
          .Number(piece.linesBefore - (first - 1));
      pool.Submit(std::move(job));
      lengths.push_back(piece.length);
      // `piece` now holds the next job to hand out; after the piece that ends the data the cutter
      // is not asked again.
      more = !piece.endsData && pieces.Next(piece);
    }
    result.clear();
    if (!pool.Next(result)) break;
    // Answers come in the order of submission, so the front length belongs to this result.
    bytesDone_ += lengths.front();
    lengths.pop_front();
    MessageReader in(result);
    ReplayNotes(TakeNotes(in));
    const Failure failure = TakeFailure(in);
    MessageReader answer(in.Text());
    // The answer is taken before the failure is thrown, so what the worker did up to that point
    // still reaches the output.
    const bool go = take(answer);
    Rethrow(failure);
    if (!go) break;
  }
  return true;
}

#endif

}  // namespace vrgcli::parallel
