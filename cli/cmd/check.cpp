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

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "base/trim.h"
#include "cli/cmd/commands.h"
#include "cli/cmd/options.h"
#include "cli/errors.h"
#include "cli/input/input_values.h"
#include "cli/layout/layout.h"
#include "cli/lines/line_findings.h"
#include "cli/lines/raw_lines.h"
#include "cli/output/checked_output.h"
#include "cli/output/number_text.h"
#include "cli/output/record_output.h"
#include "cli/progress.h"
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
  Report(const std::string &file, const std::vector<FieldSpec> &fields, bool json)
      : file_(file), fields_(fields), json_(json) {}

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
  std::uint64_t Bytes() const { return bytes_; }

 private:
  void Print(const std::string &text) {
    CheckedOutput &out = CheckedOutput::Standard();
    out.Write(text);
    out.Write("\n");
    bytes_ += text.size() + 1;
  }

  const std::string &file_;
  const std::vector<FieldSpec> &fields_;
  bool json_;
  std::array<std::uint64_t, FINDING_KINDS> counts_{};
  std::uint64_t findings_ = 0, lines_ = 0, lastLine_ = 0, bytes_ = 0;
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

  const LineRules rules{fields, enclosure, encoding};
  Report report(file, fields, command.format == "json");
  // The lines are the file's bytes: their share read so far is the
  // progress, once the size is known.
  struct stat size {};
  Progress progress("checked", fstat(fileno(raw), &size) == 0 && S_ISREG(size.st_mode)
                                   ? static_cast<std::uint64_t>(size.st_size)
                                   : 0);
  std::vector<host::Value> values(fields.size());
  RawLine line;
  std::uint64_t recno = 1, checked = 0;
  bool continues = false;
  std::string translated;  // the line as --translate gives it to the driver
  LineFindings scan;       // the line's, its storage kept for the next

  // The lines before the first record, passed by the raw lines beside the
  // driver.  A line --skip passes that reads as a record of the layout, not
  // blank and without a finding, may be a record lost: it is named, and
  // the lines --skip passes count among the lines checked.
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
  while (true) {
    const bool record = !AtEnd(table, file, recno);
    if (!lines.Next(line)) {
      if (record)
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
                        encoding, command.format == "json");
      }
      report.Add(line.number, finding, record ? &readAs : nullptr);
    }
    ++checked;
    progress.Update(checked, lines.Bytes());
    if (record) {
      RequireEach(table.Skip(), table, file,
                  [&] { return "read record " + std::to_string(recno + 1); });
      ++recno;
    }
  }
  progress.Finish(checked, lines.Bytes());
  Require(table.Close(), table, file, "close");
  source.RequireUnchanged();
  // The lines' file goes first: Windows removes no copy that is open.
  closer.f = nullptr;
  if (std::fclose(raw) != 0)
    throw TableError(file + ": cannot close it after reading its lines: " + std::strerror(errno));
  source.Finish();

  report.Summary(checked);
  CheckedOutput::Standard().Finish("the findings");
  return report.Findings() == 0 ? 0 : EXIT_FAILED;
}

}  // namespace vrgcli
