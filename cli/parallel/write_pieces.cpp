// write_pieces.cpp - `vrg write` in pieces: the parent reads the input's
// start, cuts the rest and joins the workers' parts; each worker writes its
// piece's records through a driver of its own into a table in memory.

#include "cli/parallel/write_pieces.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <exception>
#include <memory>

#include "base/line_ends.h"
#include "cli/cmd/options.h"
#include "cli/errors.h"
#include "cli/input/input_text.h"
#include "cli/input/record_input.h"
#include "cli/layout/layout.h"
#include "cli/notes.h"
#include "cli/parallel/csv_pieces.h"
#include "cli/parallel/jobs.h"
#include "cli/parallel/message.h"
#include "cli/parallel/text_counts.h"
#include "cli/parallel/worker_pool.h"
#include "cli/progress.h"
#include "cli/system/system_calls.h"
#include "cli/table/failure_text.h"
#include "cli/table/table_file.h"
#include "cli/table/table_setup.h"
#include "host/runtime_control.h"

namespace vrgcli {
namespace {

// A worker's table in memory holds at most 64 MiB: a piece's records are
// bounded so that theirs stay within half of it, by the longest line a
// record gives (every field full and enclosed, separators, CR LF).
constexpr std::uint64_t PART_ROOM = std::uint64_t{32} << 20;
constexpr std::uint64_t LONGEST_LINE_ALLOWED = std::uint64_t{16} << 20;
constexpr const char *PART_NAME = "piece.vrg";  // the worker's table, in memory
constexpr char END_MARKER = '\x1A';
constexpr std::size_t READ_BLOCK = std::size_t{1} << 20;
constexpr int STALL_MILLISECONDS = 100;

std::uint64_t LongestLine(const std::vector<FieldSpec> &fields) {
  std::uint64_t line = 2;
  for (const FieldSpec &f : fields) line += f.width + 3ull;
  return line;
}

// The line ends in `piece` as base::LineEndsIn counts them (CR LF once):
// every LF, and every CR with no LF after it; a piece never ends between
// the two.
std::size_t LineEnds(std::string_view piece) {
  return static_cast<std::size_t>(parallel::CountText(piece).LineEnds());
}

[[noreturn]] void OwnFault(const std::string &file, const std::string &what) {
  throw TableError(file + ": " + what + " (the tool's own fault)");
}

// A worker's job: the piece's first line and the header's columns, then
// its text.  The text starts with a line end of its own, which no reader
// takes for a row and which keeps its first bytes from being read as a
// byte order mark; the line is one less to make up for it.
std::string Job(std::size_t line, const std::vector<std::size_t> &columns, std::string_view piece) {
  std::string job;
  job.reserve(piece.size() + 8 * (columns.size() + 4));
  parallel::MessageWriter out(job);
  out.Number(line - 1).Number(columns.size());
  for (std::size_t c : columns) out.Number(c);
  out.Number(piece.size() + 1);
  job += '\n';
  job.append(piece);
  return job;
}

// What a worker answers for a piece.
struct Part {
  std::uint64_t records = 0;
  std::size_t lastLine = 0;  // of its last record; 0 for none
  std::string_view bytes;    // its records' lines, without the end marker
  std::vector<CapturedNote> notes;
  parallel::Failure failure;
};

void PutPart(std::string &result, const WrittenRecords &written, const std::string &bytes,
             const std::vector<CapturedNote> &notes, const parallel::Failure &failure) {
  parallel::MessageWriter out(result);
  out.Number(written.records).Number(written.lastLine).Text(bytes);
  parallel::PutNotes(out, notes);
  parallel::PutFailure(out, failure);
}

Part TakePart(std::string_view result) {
  parallel::MessageReader in(result);
  Part part;
  part.records = in.Number();
  part.lastLine = static_cast<std::size_t>(in.Number());
  part.bytes = in.Text();
  part.notes = parallel::TakeNotes(in);
  part.failure = parallel::TakeFailure(in);
  return part;
}

// Every byte of `bytes` written to `out`, or TableError saying `operation`.
void WriteAll(std::FILE *out, std::string_view bytes, const std::string &file,
              const std::string &operation) {
  if (bytes.empty()) return;
  errno = 0;
  if (sys::FileWrite(bytes.data(), bytes.size(), out) != bytes.size())
    throw TableError(file + ": " + operation +
                     ": cannot write: " + SystemReason(errno != 0 ? errno : EIO));
}

}  // namespace

bool MayWriteInPieces(const CommandOptions &command, const std::vector<FieldSpec> &fields) {
  if (command.table == "-" || LongestLine(fields) > LONGEST_LINE_ALLOWED) return false;
  // A FIFO or a device is written straight: by the driver, as it is.
  struct stat st {};
  return stat(TableFileName(command.table).c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

bool ReadPastOnePiece(InputSource &raw, int fd, std::string &head) {
  const std::uint64_t chunk = parallel::ChunkBytes();
  while (head.size() <= chunk) {
    // An input that comes slowly (a stalled pipe) is written as it comes,
    // by one process.
    if (!sys::Readable(fd, STALL_MILLISECONDS)) return false;
    const std::uint64_t want = std::min<std::uint64_t>(chunk + 1 - head.size(), READ_BLOCK);
    if (!raw.Append(head, static_cast<std::size_t>(want))) return false;
  }
  return true;
}

int WriteInPieces(const CommandOptions &command, const ResolvedLayout &layout,
                  const ValueRules &rules, InputSource &input, unsigned workers) {
  const std::vector<FieldSpec> &fields = layout.fields;
  const std::string &format = command.format;
  const bool csv = format != "json";
  // The input's text as one process opens it: CSV through its reader,
  // which reads the header row below; JSON lines have no start of their
  // own.
  std::unique_ptr<RecordInput> csvInput;
  std::unique_ptr<TextSource> jsonText;
  if (csv)
    csvInput = MakeRecordInput(format, fields, rules, input);
  else
    jsonText = std::make_unique<TextSource>(input);
  RequireLayoutUtf16(layout, csv ? csvInput->FromUtf16() : jsonText->FromUtf16());
  TableTarget target(command.table);  // outlives the pool and the table
  const std::string &file = target.Shown();
  // The tool writes the file itself: the descriptor waiting for the
  // driver's create is let go.
  brelom::AdoptForCreate(std::string(), -1);

  // Forked before this process loads its driver: each worker loads its
  // own.  A worker reads its piece with the reader the parent would use,
  // and writes its records into a table in memory.
  parallel::WorkerPool pool(workers, [&](std::string_view job, std::string &result) {
    parallel::MessageReader in(job);
    PieceStart start;
    start.line = static_cast<std::size_t>(in.Number());
    for (std::uint64_t n = in.Number(); n > 0; --n)
      start.columns.push_back(static_cast<std::size_t>(in.Number()));
    const std::string_view piece = in.Text();
    std::vector<CapturedNote> notes;
    CaptureNotes(&notes);
    parallel::Failure failure;
    WrittenRecords written;
    std::string bytes;
    parallel::CatchFailure(
        [&] {
          MemorySource source(piece, static_cast<std::size_t>(-1), input.Name());
          const std::unique_ptr<RecordInput> records =
              MakeRecordInput(format, fields, rules, source, &start);
          brelom::SetMemoryFiles(true);
          brelom::ClearMemoryFiles();
          {
            host::Table table;
            DefineFields(table, fields, file);
            CreateForWriting(table, PART_NAME, file, layout.options);
            written = WriteRecords(*records, table, fields, rules, file, nullptr);
            Require(table.Close(), table, file,
                    "close (writing the last record and the end marker)");
          }
          brelom::GetMemoryFile(PART_NAME, bytes);
          if (written.records == 0 ? !bytes.empty() : bytes.empty() || bytes.back() != END_MARKER)
            OwnFault(file,
                     "a piece's table in memory is not its records' lines and the end marker");
          if (!bytes.empty()) bytes.pop_back();
          brelom::ClearMemoryFiles();
        },
        failure);
    CaptureNotes(nullptr);
    PutPart(result, written, bytes, notes, failure);
  });

  // The driver's answers to the fields and the options, as one process
  // has them, from a table of no records in memory, which holds no byte:
  // a table is its records' lines and, after some, the end marker.
  {
    host::Table check;
    DefineFields(check, fields, file);
    brelom::SetMemoryFiles(true);
    CreateForWriting(check, target.Path(), file, layout.options);
    Require(check.Close(), check, file, "close (writing the last record and the end marker)");
    std::string empty;
    if (!brelom::GetMemoryFile(target.Path(), empty) || !empty.empty())
      OwnFault(file, "a table of no records is not empty");
    brelom::ClearMemoryFiles();
  }
  std::FILE *out = target.Stream();
  std::setvbuf(out, nullptr, _IONBF, 0);  // each part goes straight to the file

  struct stat size {};
  Progress progress("written", fstat(STDIN_FILENO, &size) == 0 && S_ISREG(size.st_mode)
                                   ? static_cast<std::uint64_t>(size.st_size)
                                   : 0);
  std::size_t line = 1;
  std::vector<std::size_t> columns;
  std::uint64_t bytesDone = 0;
  bool atEnd = false;
  if (csv) {
    atEnd = !csvInput->ReadHead();
    line = csvInput->HeadLine();
    columns = csvInput->Columns();
    bytesDone = csvInput->Bytes();
  }

  // The parts, in order: each one's notes, then its failure or its bytes.
  std::uint64_t records = 0;
  std::size_t lastLine = 0;
  std::deque<std::uint64_t> pieceBytes;  // of the pieces handed out, in order
  auto join = [&] {
    std::string result;
    pool.Next(result);
    const Part part = TakePart(result);
    ReplayNotes(part.notes);
    parallel::Rethrow(part.failure);
    WriteAll(out, part.bytes, file,
             "write (records up to input line " + std::to_string(lastLine) + ")");
    bytesDone += pieceBytes.front();
    pieceBytes.pop_front();
    for (std::uint64_t i = 0; i < part.records; ++i) progress.Update(++records, bytesDone);
    if (part.records > 0) lastLine = part.lastLine;
  };

  const std::uint64_t chunk = parallel::ChunkBytes();
  parallel::PieceCutter cutter(csv, chunk,
                               std::max<std::uint64_t>(1, PART_ROOM / LongestLine(fields)));
  const std::size_t inFlight = parallel::InFlight(workers);
  std::string pending;
  std::exception_ptr readFailure;  // said after the records read before it
  for (;;) {
    while (!pending.empty() && (atEnd || pending.size() >= chunk || cutter.Started())) {
      const std::size_t n = cutter.Cut(pending, atEnd);
      if (n == 0) break;
      const std::string_view piece = std::string_view(pending).substr(0, n);
      pool.Submit(Job(line, columns, piece));
      pieceBytes.push_back(n);
      line += LineEnds(piece);
      pending.erase(0, n);
      while (pool.Outstanding() >= inFlight) join();
    }
    if (atEnd) break;
    try {
      atEnd =
          !(csv ? csvInput->TakeText(pending, READ_BLOCK) : jsonText->Append(pending, READ_BLOCK));
    } catch (...) {
      readFailure = std::current_exception();
      break;
    }
  }
  while (pool.Outstanding() > 0) join();
  if (readFailure) std::rethrow_exception(readFailure);
  progress.Finish(records, bytesDone);
  if (records > 0)
    WriteAll(out, std::string_view(&END_MARKER, 1), file,
             "close (writing the last record and the end marker)");
  return CommitAndSay(target, records);
}

}  // namespace vrgcli
