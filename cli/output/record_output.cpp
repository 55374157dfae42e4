// record_output.cpp - the text forms of a field value, the output buffer,
// and the choice of output form.

#include "cli/output/record_output.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/trim.h"
#include "cli/errors.h"
#include "cli/output/number_text.h"
#include "frame/host_records.h"

namespace vrgcli {

// Each factory is defined in its form's own source file and declared only here, so a changed
// parameter list must be changed in both places or the program no longer links.
std::unique_ptr<RecordOutput> MakeTableOutput(const std::vector<FieldSpec> &, CheckedOutput &,
                                              bool wide);
std::unique_ptr<RecordOutput> MakeCsvOutput(const std::vector<FieldSpec> &, CheckedOutput &);
std::unique_ptr<RecordOutput> MakeJsonOutput(const std::vector<FieldSpec> &, CheckedOutput &);
std::unique_ptr<RecordOutput> MakeSqlOutput(const std::vector<FieldSpec> &, CheckedOutput &,
                                            const std::string &file, const std::string &argument,
                                            const std::string &name);

// Moving the count from used_ to bytes_ leaves Bytes() unchanged by a flush. The buffer is emptied
// even when the write fails, and its memory is kept for the next records.
bool RecordOutput::Flush() {
  if (used_ > 0) {
    out_.Write(std::string_view(buffer_.get(), used_));
    bytes_ += used_;
    used_ = 0;
  }
  return !out_.Failed();
}

// Growing moves the buffer, so a pointer from an earlier Room call is stale afterwards. Commit
// measures from the buffer's start, so finish one Room and Commit pair before opening another.
char *RecordOutput::Room(std::size_t n) {
  if (size_ - used_ < n) {
    // The extra block leaves slack, so that slightly longer records don't each cause another
    // reallocation.
    const std::size_t size = std::max(BLOCK * 2, used_ + n + BLOCK);
    auto grown = std::make_unique<char[]>(size);
    std::copy(buffer_.get(), buffer_.get() + used_, grown.get());
    buffer_ = std::move(grown);
    size_ = size;
  }
  return buffer_.get() + used_;
}

void RecordOutput::Replay(std::string_view text) {
  while (!text.empty()) {
    // The first line end at which the buffer holds a block, if any.
    std::size_t cut = text.size();
    if (used_ + text.size() >= BLOCK) {
      // The earliest index whose line end would fill the block: with 65000 bytes held, from is
      // 535, and a newline there gives a cut of 536 and exactly 65536 bytes.
      const std::size_t from = BLOCK > used_ + 1 ? BLOCK - used_ - 1 : 0;
      const void *end = std::memchr(text.data() + from, '\n', text.size() - from);
      if (end) cut = static_cast<std::size_t>(static_cast<const char *>(end) - text.data()) + 1;
    }
    // A final piece goes through the buffer even when it is large; Commit then writes it out if it
    // fills a block.
    if (used_ == 0 && cut < text.size()) {
      // A whole block from an empty buffer: written as it lies, at the
      // same line end the buffer would have written it.
      out_.Write(text.substr(0, cut));
      bytes_ += cut;
    } else {
      char *p = Room(cut);
      text.copy(p, cut);
      Commit(p + cut);
    }
    text.remove_prefix(cut);
  }
}

// The result keeps references to `fields` and `out`, so both must outlive it.
std::unique_ptr<RecordOutput> MakeRecordOutput(const std::string &format,
                                               const std::vector<FieldSpec> &fields,
                                               CheckedOutput &out, bool wide,
                                               const std::string &file, const std::string &argument,
                                               const std::string &name) {
  if (format == "table") return MakeTableOutput(fields, out, wide);
  if (format == "csv") return MakeCsvOutput(fields, out);
  if (format == "json") return MakeJsonOutput(fields, out);
  if (format == "sql") return MakeSqlOutput(fields, out, file, argument, name);
  throw UsageError("--format " + format + ": read prints table, csv, json or sql");
}

std::string_view CharacterText(const host::Value &v) {
  return base::TrimRight(v.s);
}

// An unmoved `p` is how the JSON and SQL forms recognise a missing number and print null instead.
char *WriteNumber(char *p, const FieldSpec &field, const host::Value &v) {
  if (v.Absent()) return p;
  if (v.type == TYPE_LONG) return WriteLong(p, v.l, field.decimals);
  return WriteFloat(p, v.d, field.decimals);
}

char *WriteLogic(char *p, const host::Value &v) {
  if (v.Absent()) return p;
  if (v.l) return std::copy_n("true", 4, p);
  return std::copy_n("false", 5, p);
}

char *WriteDate(char *p, const host::Value &v) {
  if (v.date == 0) return p;
  // The date is one decimal number, year first: 20240307 gives y 2024, m 3 and d 7, printed as
  // 2024-03-07.
  const std::uint32_t y = v.date / 10000 % 10000, m = v.date / 100 % 100, d = v.date % 100;
  const char text[10] = {static_cast<char>('0' + y / 1000),
                         static_cast<char>('0' + y / 100 % 10),
                         static_cast<char>('0' + y / 10 % 10),
                         static_cast<char>('0' + y % 10),
                         '-',
                         static_cast<char>('0' + m / 10),
                         static_cast<char>('0' + m % 10),
                         '-',
                         static_cast<char>('0' + d / 10),
                         static_cast<char>('0' + d % 10)};
  std::memcpy(p, text, sizeof text);
  return p + sizeof text;
}

}  // namespace vrgcli
