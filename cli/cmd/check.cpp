// check.cpp - `vrg check`, its options and its run: every line of a table
// whose record does not hold exactly what the line says.
//
// The host's order of calls is that of read (define the fields, open, then
// per record: end of file?, get each field, skip); beside it the file's raw
// lines are read, cut where the driver cuts them (raw_lines.h), so line N
// is the line of record N.  Each line goes through the scanner
// (cli/lines/line_findings.h); a line it finds nothing on is compared with
// the driver's record as a last word (and a line it reads no record from
// is a finding of its own), so that no difference goes unreported.
// Findings are printed as they are found and only counted otherwise:
// memory stays flat whatever the size of the file.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <deque>
#include <nlohmann/json.hpp>

#include "base/trim.h"
#include "cli/cmd/commands.h"
#include "cli/cmd/options.h"
#include "cli/errors.h"
#include "cli/input/input_values.h"
#include "cli/layout/layout.h"
#include "cli/lines/line_findings.h"
#include "cli/lines/raw_lines.h"
#include "cli/notes.h"
#include "cli/output/checked_output.h"
#include "cli/output/number_text.h"
#include "cli/output/record_output.h"
#include "cli/parallel/jobs.h"
#include "cli/parallel/message.h"
#if !defined(_WIN32)
#include "cli/parallel/table_pieces.h"
#include "cli/parallel/worker_pool.h"
#endif
#include "cli/progress.h"
#include "cli/system/system_calls.h"
#include "cli/table/failure_text.h"
#include "cli/table/leading_lines.h"
#include "cli/table/table_file.h"
#include "cli/table/table_setup.h"
#include "cli/table/table_source.h"
#include "cli/text/encoding.h"
#include "cli/text/shown.h"
#include "frame/host_services.h"
#include "host/runtime_control.h"

namespace vrgcli {

void AddCheckOptions(CLI::App &command, CommandOptions &o) {
  AddTableOptions(command, o);
  AddJobs(command, o);
  AddEncoding(command, o);
  AddLeadingLines(command, o);
  AddFormat(command, o, {"table", "json"},
            "table (default, text is another name for it): a line per finding and a count per "
            "kind; json: an object per finding and a summary",
            {{"text", "table"}});
  command.footer(R"(Examples:
  vrg check examples/prices.csv --fields auto
  vrg check prices.csv --fields @prices.layout --header --format json)");
}

namespace {

// What the driver gave for one field, in words for a message, as read
// prints it.  `blank` says whether the field was all blank.
// For JSON a character value is given as it is (in UTF-8), not quoted.
std::string ReadAs(const FieldSpec &field, const host::Value &value, bool blank,
                   const Encoding &encoding, bool json) {
  switch (field.kind) {
    case 'N': {
      if (blank) return "blank";
      char text[MAX_NUMBER_TEXT];
      return std::string(text, WriteNumber(text, field, value));
    }
    case 'D': {
      if (value.date == 0) return "empty";
      char text[16];
      return std::string(text, WriteDate(text, value));
    }
    case 'L':
      return blank ? "blank" : value.l ? "true" : "false";
    default:
      if (json) {
        std::string utf8;
        encoding.ToUtf8(CharacterText(value), utf8);
        return utf8;
      }
      return Shown(CharacterText(value), encoding);
  }
}

class Report {
 public:
  // The findings go to standard output, or, with `into`, are kept there
  // (a worker's piece, printed by its parent).
  Report(const std::string &file, const std::vector<FieldSpec> &fields, bool json,
         std::string *into = nullptr)
      : file_(file), fields_(fields), json_(json), into_(into) {}

  // The counts, as a worker's piece carries them back.
  struct Counts {
    std::array<std::uint64_t, FINDING_KINDS> kinds{};
    std::uint64_t findings = 0, lines = 0;  // lines: with findings
  };
  Counts Counted() const { return Counts{counts_, findings_, lines_}; }
  // Adds a piece's counts and prints its findings' bytes, in the order of
  // the pieces: a line lies in one piece, so the sums are the whole file's.
  void Join(const Counts &counts, std::string_view printed) {
    for (int k = 0; k < FINDING_KINDS; ++k) counts_[k] += counts.kinds[k];
    findings_ += counts.findings;
    lines_ += counts.lines;
    CheckedOutput::Standard().Write(printed);
  }

  void Add(std::uint64_t line, const Finding &finding, const std::string *readAs) {
    ++counts_[static_cast<int>(finding.kind)];
    ++findings_;
    if (line != lastLine_) ++lines_, lastLine_ = line;
    const FieldSpec *field = finding.field >= 0 ? &fields_[finding.field] : nullptr;
    if (json_) {
      nlohmann::ordered_json o;
      o["line"] = line;
      o["field"] = field ? nlohmann::ordered_json(field->name) : nlohmann::ordered_json();
      o["kind"] = KindName(finding.kind);
      o["message"] = finding.why;
      if (field) o["read"] = readAs ? nlohmann::ordered_json(*readAs) : nlohmann::ordered_json();
      Print(o.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
      return;
    }
    std::string text = file_ + ":" + std::to_string(line) + ": ";
    if (field) text += "field " + field->name + ": ";
    text += finding.why;
    if (field) text += readAs ? "; read as " + *readAs : "; no record is read from this line";
    Print(text + " [" + KindName(finding.kind) + "]");
  }

  void Summary(std::uint64_t lines) {
    if (json_) {
      nlohmann::ordered_json kinds = nlohmann::ordered_json::object();
      for (int k = 0; k < FINDING_KINDS; ++k) {
        if (counts_[k]) kinds[KindName(static_cast<FindingKind>(k))] = counts_[k];
      }
      nlohmann::ordered_json o;
      o["lines"] = lines;
      o["lines_with_findings"] = lines_;
      o["findings"] = findings_;
      o["kinds"] = kinds;
      Print(nlohmann::ordered_json{{"summary", o}}.dump());
      return;
    }
    if (findings_ == 0) {
      Print(file_ + ": " + std::to_string(lines) + (lines == 1 ? " line" : " lines") +
            ", no findings");
      return;
    }
    Print(file_ + ": " + std::to_string(findings_) + (findings_ == 1 ? " finding" : " findings") +
          " on " + std::to_string(lines_) + " of " + std::to_string(lines) +
          (lines == 1 ? " line" : " lines"));
    for (int k = 0; k < FINDING_KINDS; ++k) {
      if (!counts_[k]) continue;
      char row[64];
      std::snprintf(row, sizeof row, "  %-20s %llu", KindName(static_cast<FindingKind>(k)),
                    static_cast<unsigned long long>(counts_[k]));
      Print(row);
    }
  }

  std::uint64_t Findings() const { return findings_; }

 private:
  void Print(const std::string &text) {
    if (into_) {
      into_->append(text);
      into_->push_back('\n');
      return;
    }
    CheckedOutput &out = CheckedOutput::Standard();
    out.Write(text);
    out.Write("\n");
  }

  const std::string &file_;
  const std::vector<FieldSpec> &fields_;
  bool json_;
  std::string *into_;
  std::array<std::uint64_t, FINDING_KINDS> counts_{};
  std::uint64_t findings_ = 0, lines_ = 0, lastLine_ = 0;
};

// The checker's lines read from `raw` at any offset: only the bytes the
// driver's reads were not handed (see SharedReads) are read through it.
RawLineReader::Source FileAt(std::FILE *raw, const std::string &file) {
  return [raw, &file](std::uint64_t at, char *into, std::size_t most) {
    errno = 0;
    if (std::fseek(raw, static_cast<long>(at), SEEK_SET) != 0)
      throw TableError(file + ": cannot read its lines: " + std::strerror(errno));
    const std::size_t got = std::fread(into, 1, most, raw);
    if (got == 0 && std::ferror(raw))
      throw TableError(file + ": cannot read its lines: " + std::strerror(errno));
    return got;
  };
}

// While it lives, the bytes each of the driver's reads of the table
// delivered are offered to the checker's lines, so that the file is read
// once: the lines take the bytes the driver was handed.  The driver reads
// one file here, the table; the first handle read is the one watched.
class SharedReads {
 public:
  explicit SharedReads(RawLineReader &lines) : lines_(lines) {
    brelom::WatchReads(&SharedReads::Seen, this);
  }
  ~SharedReads() { brelom::WatchReads(nullptr, nullptr); }
  SharedReads(const SharedReads &) = delete;
  SharedReads &operator=(const SharedReads &) = delete;

 private:
  static void Seen(void *context, VrgHandle handle, std::uint64_t position, const void *bytes,
                   std::uint32_t count) {
    auto *self = static_cast<SharedReads *>(context);
    if (self->handle_ == VRG_NO_FILE) self->handle_ = handle;
    if (handle == self->handle_) self->lines_.Offer(position, bytes, count);
  }

  RawLineReader &lines_;
  VrgHandle handle_ = VRG_NO_FILE;
};

// What the run over a table's lines is given: the table and its rules.
struct CheckRules {
  const std::string &file;
  const ResolvedLayout &resolved;
  const LineRules &lines;
  bool json;
};

// Where a run over lines starts and ends: the whole file, or one piece.
struct LineSpan {
  bool leading = true;      // the file's first lines: its leading lines are passed first
  bool continues = false;   // the line before ended inside an enclosure
  std::uint64_t recno = 1;  // the record number of the first line, in messages
  std::uint64_t bytes = RawLineReader::ALL;  // the lines end after this many bytes
};

struct SpanChecked {
  std::uint64_t lines = 0;           // checked
  bool endsInsideEnclosure = false;  // the last line's: for the line after the span
};

// Checks the lines of `lines` against the records of `table`, open on the
// same bytes, reporting each line's findings in turn.  The lines of a
// piece end with its bytes; only the lines that end the data know the
// last-line rules (a dropped line, a record read after the last line).
SpanChecked CheckLines(host::Table &table, RawLineReader &lines, const CheckRules &check,
                       const LineSpan &span, Report &report, Progress *progress) {
  const std::string &file = check.file;
  const ResolvedLayout &resolved = check.resolved;
  const std::vector<FieldSpec> &fields = resolved.fields;
  const LineRules &rules = check.lines;
  const Encoding &encoding = rules.encoding;
  std::vector<host::Value> values(fields.size());
  RawLine line;
  std::uint64_t recno = span.recno, checked = 0;
  bool continues = span.continues;
  std::string translated;  // the line as --translate gives it to the driver
  LineFindings scan;       // the line's, its storage kept for the next

  // The lines before the first record, passed by the raw lines beside the
  // driver.  A line --skip passes that reads as a record of the layout, not
  // blank and without a finding, may be a record lost: it is named, and
  // the lines --skip passes count among the lines checked.
  if (span.leading)
    recno = PassLeadingLines(table, file, resolved.leading, [&](std::uint64_t number) {
      lines.Next(line);
      if (number > resolved.leading.skip) return;
      ++checked;
      if (base::Trim(line.bytes, base::PADS).empty()) return;
      if (FindingsOf(line, rules, LineContext{number == 1, false}).findings.empty())
        report.Add(number,
                   Finding{FindingKind::SKIPPED_RECORD, -1,
                           "--skip passes this line, yet it reads as a record of the layout"},
                   nullptr);
    });

  // The driver reads a record before its line is taken, so that the
  // lines find the line's bytes among those the driver's reads delivered.
  while (span.bytes == RawLineReader::ALL || lines.Bytes() < span.bytes) {
    const bool record = !AtEnd(table, file, recno);
    if (!lines.Next(line)) {
      if (record && span.bytes == RawLineReader::ALL)
        throw TableError(file + ": the driver reads record " + std::to_string(recno) +
                         " after the last line of the file; the lines were not cut as it cuts "
                         "them");
      break;
    }
    const host::ValueScope recordValues;  // the record's values, held until its line is done
    if (record) {
      for (std::size_t i = 0; i < fields.size(); ++i) {
        // Fresh each time: an answer of another tag than the field's
        // leaves the field's member zero, not the last record's.
        values[i] = host::Value{};
        RequireEach(table.GetKept(static_cast<std::uint32_t>(i), values[i]), table, file, [&] {
          return "get " + fields[i].name + " of record " + std::to_string(recno);
        });
      }
    }
    if (resolved.options.translate && !line.bytes.empty()) {
      // The driver sees the file's bytes through host setting 1; so must
      // the scanner.
      translated.assign(line.bytes);
      RtTranslateIn(translated.data(), translated.data(),
                    static_cast<std::uint32_t>(translated.size()));
      line.bytes = translated;
    }
    FindingsOf(line, rules, LineContext{line.number == 1, continues}, scan);
    continues = scan.endsInsideEnclosure;
    if (scan.findings.empty() && !record) {
      scan.findings.push_back(
          Finding{FindingKind::DIFFERS, -1, "the driver reads no record from this line"});
    } else if (record && OthersStayInPlace(scan)) {
      const bool named = !scan.findings.empty();
      for (std::size_t i = 0; i < fields.size(); ++i) {
        const int f = static_cast<int>(i);
        const std::string_view read = i < scan.values.size() ? scan.values[i].read : "";
        if ((!named || !Named(scan, f)) &&
            !(i < scan.values.size() ? HoldsLineValue(fields[i], scan.values[i], values[i])
                                     : HoldsLineValue(fields[i], read, values[i])))
          scan.findings.push_back(
              Finding{FindingKind::DIFFERS, f, "the line says " + Shown(read, encoding)});
      }
      if (named)
        std::stable_sort(scan.findings.begin(), scan.findings.end(),
                         [](const Finding &a, const Finding &b) { return a.field < b.field; });
    }
    for (const Finding &finding : scan.findings) {
      std::string readAs;
      if (record && finding.field >= 0) {
        const FieldSpec &field = fields[finding.field];
        readAs = ReadAs(field, values[finding.field],
                        BlankInRecord(table, static_cast<std::size_t>(finding.field), field.width),
                        encoding, check.json);
      }
      report.Add(line.number, finding, record ? &readAs : nullptr);
    }
    ++checked;
    if (progress) progress->Update(checked, lines.Bytes());
    if (record) {
      RequireEach(table.Skip(), table, file,
                  [&] { return "read record " + std::to_string(recno + 1); });
      ++recno;
    }
  }
  return SpanChecked{checked, continues};
}

#if !defined(_WIN32)
// ---- check in pieces ----------------------------------------------------
// Each worker checks a piece of the file (table_pieces.h) through a driver
// of its own that is shown the piece and the rest of the file after it as
// the whole file (brelom::PresentRange): a line's record is read as the
// whole file's reader reads it, the bytes after the piece included for a
// reader that looks ahead.  The first piece holds the leading lines and
// the line after them, and its worker passes them as one process does; the
// piece that ends the data has the last-line findings.  A piece's findings
// are its lines' words exactly as printed, and its counts; the parent
// prints them in order, then the summary of the summed counts.
//
// One thing reaches across lines: a value left open at a line's end makes
// the next line a value's inside.  A piece is checked as if the line
// before it ended as the last piece joined did; when the piece before
// ends otherwise, the worker's words are dropped and the piece checked
// again from the state it ends in (the answers handed out after it are held meanwhile),
// so that the words are those of one process wherever the cuts fall.

struct PieceJob {
  parallel::TablePiece piece;
  bool first = false;      // holds the leading lines
  bool continues = false;  // checked as after a line that ends inside an enclosure
};

std::string JobOf(const PieceJob &job) {
  std::string bytes;
  parallel::MessageWriter out(bytes);
  out.Number(job.piece.offset).Number(job.piece.length).Number(job.piece.linesBefore);
  out.Number(job.piece.endsData).Number(job.first).Number(job.continues);
  return bytes;
}

PieceJob TakeJob(std::string_view bytes) {
  parallel::MessageReader in(bytes);
  PieceJob job;
  job.piece.offset = in.Number();
  job.piece.length = in.Number();
  job.piece.linesBefore = in.Number();
  job.piece.endsData = in.Number() != 0;
  job.first = in.Number() != 0;
  job.continues = in.Number() != 0;
  return job;
}

// What a worker answers for a piece.
struct PieceChecked {
  std::string_view printed;  // the findings' lines, as printed
  Report::Counts counts;
  SpanChecked span;
  std::vector<CapturedNote> notes;
  parallel::Failure failure;
};

void PutPiece(std::string &result, std::string_view printed, const Report::Counts &counts,
              const SpanChecked &span, const std::vector<CapturedNote> &notes,
              const parallel::Failure &failure) {
  parallel::MessageWriter out(result);
  out.Text(printed);
  for (std::uint64_t n : counts.kinds) out.Number(n);
  out.Number(counts.findings).Number(counts.lines);
  out.Number(span.lines).Number(span.endsInsideEnclosure);
  parallel::PutNotes(out, notes);
  parallel::PutFailure(out, failure);
}

PieceChecked TakePiece(std::string_view result) {
  parallel::MessageReader in(result);
  PieceChecked piece;
  piece.printed = in.Text();
  for (std::uint64_t &n : piece.counts.kinds) n = in.Number();
  piece.counts.findings = in.Number();
  piece.counts.lines = in.Number();
  piece.span.lines = in.Number();
  piece.span.endsInsideEnclosure = in.Number() != 0;
  piece.notes = parallel::TakeNotes(in);
  piece.failure = parallel::TakeFailure(in);
  return piece;
}

// The lines of a piece from `offset` of `fd` on, read where they lie,
// never moving the descriptor.
RawLineReader::Source PieceAt(int fd, std::uint64_t offset, const std::string &file) {
  return [fd, offset, &file](std::uint64_t at, char *into, std::size_t most) {
    for (;;) {
      const ssize_t got = sys::Pread(fd, into, most, offset + at);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR)
        throw TableError(file + ": cannot read its lines: " + SystemReason(errno));
    }
  };
}

// A descriptor of the table's, closed on every path; Close says a failed
// close, as every failed call of the tool's own is said.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) sys::Close(fd);
  }
  void Close(const std::string &file) {
    const int d = fd;
    fd = -1;
    if (sys::Close(d) != 0)
      throw TableError(file + ": cannot close it after reading its lines: " + SystemReason(errno));
  }
};

// Checks the table in pieces with `workers` workers; false, having done
// nothing, when the file is one piece (it is checked in one process).
bool CheckInPieces(TableSource &source, const CheckRules &check, unsigned workers, int &status) {
  const std::string &file = check.file;
  const std::string &path = source.Path();
  // A file no longer than a piece is one piece: nothing is opened for it.
  struct stat size {};
  if (stat(path.c_str(), &size) != 0 || !S_ISREG(size.st_mode) ||
      static_cast<std::uint64_t>(size.st_size) <= parallel::ChunkBytes())
    return false;
  Descriptor cutting{source.OpenAgain()};
  Descriptor data{source.OpenAgain()};
  if (cutting.fd < 0 || data.fd < 0)
    throw TableError(file + ": cannot open it to read its lines: " + SystemReason(errno));
  if (fstat(data.fd, &size) != 0 || !S_ISREG(size.st_mode)) return false;
  const auto fileSize = static_cast<std::uint64_t>(size.st_size);

  // The first piece holds the leading lines and the line after them.
  parallel::TablePieces pieces(cutting.fd, file, 0, 0, std::nullopt, parallel::ChunkBytes());
  parallel::TablePiece first, next;
  if (!pieces.Next(first)) return false;
  const std::uint64_t leading = check.resolved.leading.Count() + 1;
  bool more = false;
  while (!first.endsData && (more = pieces.Next(next)) && next.linesBefore < leading) {
    first.length = next.offset + next.length - first.offset;
    first.endsData = next.endsData;
    more = false;
  }
  if (!more) {
    cutting.Close(file);
    data.Close(file);
    return false;
  }

  // Forked before this process loads its driver: each worker loads its own.
  parallel::WorkerPool pool(workers, [&](std::string_view bytes, std::string &result) {
    const PieceJob job = TakeJob(bytes);
    std::vector<CapturedNote> notes;
    CaptureNotes(&notes);
    parallel::Failure failure;
    std::string printed;
    Report report(file, check.resolved.fields, check.json, &printed);
    SpanChecked span;
    parallel::CatchFailure(
        [&] {
          const parallel::TablePiece &piece = job.piece;
          RawLineReader lines(PieceAt(data.fd, piece.offset, file),
                              piece.endsData ? RawLineReader::ALL : piece.length);
          lines.NumberFrom(piece.linesBefore);
          const SharedReads shared(lines);
          if (!brelom::PresentRange(path, data.fd, piece.offset, fileSize - piece.offset))
            throw TableError(file +
                             ": cannot show a piece of it to the driver: " + SystemReason(errno));
          host::Table table;
          DefineFields(table, check.resolved.fields, file);
          OpenForReading(table, path, file, check.resolved.options);
          LineSpan from;
          from.leading = job.first;
          from.continues = job.continues;
          from.recno = piece.linesBefore + 1;
          from.bytes = piece.endsData ? RawLineReader::ALL : piece.length;
          span = CheckLines(table, lines, check, from, report, nullptr);
          Require(table.Close(), table, file, "close");
        },
        failure);
    CaptureNotes(nullptr);
    PutPiece(result, printed, report.Counted(), span, notes, failure);
  });
  source.Opened();

  Report report(file, check.resolved.fields, check.json);
  Progress progress("checked", fileSize);
  std::deque<PieceJob> handed;                         // in the order of Submit
  std::deque<std::pair<PieceJob, std::string>> early;  // answered ahead of a piece checked again
  auto submit = [&](const PieceJob &job) {
    pool.Submit(JobOf(job));
    handed.push_back(job);
  };
  auto take = [&](PieceJob &job, std::string &result) {
    if (!early.empty()) {
      job = early.front().first;
      result = std::move(early.front().second);
      early.pop_front();
      return;
    }
    pool.Next(result);
    job = handed.front();
    handed.pop_front();
  };
  std::uint64_t checked = 0, bytesDone = 0;
  bool continues = false;  // the last line joined ended inside an enclosure
  auto join = [&] {
    PieceJob job;
    std::string result;
    take(job, result);
    if (job.continues != continues) {
      // Checked from the wrong state: again, from the right one, after the
      // answers handed out before it.
      for (std::string r; pool.Next(r);) {
        early.emplace_back(handed.front(), std::move(r));
        handed.pop_front();
      }
      job.continues = continues;
      submit(job);
      pool.Next(result);
      handed.pop_front();
    }
    const PieceChecked piece = TakePiece(result);
    ReplayNotes(piece.notes);
    report.Join(piece.counts, piece.printed);
    parallel::Rethrow(piece.failure);
    continues = piece.span.endsInsideEnclosure;
    checked += piece.span.lines;
    bytesDone += job.piece.length;
    progress.Update(checked, bytesDone);
  };

  const std::size_t inFlight = parallel::InFlight(workers);
  submit(PieceJob{first, true, false});
  for (bool have = true; have; have = pieces.Next(next)) {
    // Checked as from the state the last piece joined ended in: a value
    // left open for many lines is checked again in a few pieces only.
    submit(PieceJob{next, false, continues});
    while (pool.Outstanding() + early.size() >= inFlight) join();
  }
  while (pool.Outstanding() + early.size() > 0) join();
  progress.Finish(checked, bytesDone);
  source.RequireUnchanged();
  cutting.Close(file);
  data.Close(file);
  source.Finish();

  report.Summary(checked);
  CheckedOutput::Standard().Finish("the findings");
  status = report.Findings() == 0 ? 0 : EXIT_FAILED;
  return true;
}
#endif  // !_WIN32

}  // namespace

int RunCheck(const CommandOptions &command) {
  // The driver and the line reader read the same file, byte order mark
  // and all: a pipe or standard input is copied once for both.
  TableSource source(command.table, true);
  const std::string &file = source.Shown();
  const ResolvedLayout resolved = source.Resolve(command);
  const std::vector<FieldSpec> &fields = resolved.fields;
  const unsigned char enclosure = EnclosureByte(resolved.options);
  const Encoding encoding(resolved.charset);
  const LineRules rules{fields, enclosure, encoding};
  const CheckRules check{file, resolved, rules, command.format == "json"};

#if !defined(_WIN32)
  const unsigned workers = parallel::Workers(command.jobs);
  int status = 0;
  if (workers > 1 && CheckInPieces(source, check, workers, status)) return status;
#endif

  std::FILE *raw = std::fopen(source.Path().c_str(), "rb");
  if (!raw) throw TableError(file + ": cannot open it to read its lines: " + std::strerror(errno));
  struct Closer {
    std::FILE *f;
    ~Closer() {
      if (f) std::fclose(f);
    }
  } closer{raw};
  RawLineReader lines(FileAt(raw, file));
  const SharedReads shared(lines);

  host::Table table;
  DefineFields(table, fields, file);
  OpenForReading(table, source.Path(), file, resolved.options);
  source.Opened();

  Report report(file, fields, check.json);
  // The lines are the file's bytes: their share read so far is the
  // progress, once the size is known.
  struct stat size {};
  Progress progress("checked", fstat(fileno(raw), &size) == 0 && S_ISREG(size.st_mode)
                                   ? static_cast<std::uint64_t>(size.st_size)
                                   : 0);
  const SpanChecked checked = CheckLines(table, lines, check, LineSpan{}, report, &progress);
  progress.Finish(checked.lines, lines.Bytes());
  Require(table.Close(), table, file, "close");
  source.RequireUnchanged();
  // The lines' file goes first: Windows removes no copy that is open.
  closer.f = nullptr;
  if (std::fclose(raw) != 0)
    throw TableError(file + ": cannot close it after reading its lines: " + std::strerror(errno));
  source.Finish();

  report.Summary(checked.lines);
  CheckedOutput::Standard().Finish("the findings");
  return report.Findings() == 0 ? 0 : EXIT_FAILED;
}

}  // namespace vrgcli
