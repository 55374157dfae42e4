// table_setup.cpp - defining a table's fields, opening or creating it with
// its options, and the driver's failures as errors.

#include "cli/table/table_setup.h"

#include "cli/errors.h"
#include "cli/table/failure_text.h"
#include "host/runtime_control.h"

namespace vrgcli {
namespace {

// Puts the options to a table that is open: translation on, then the
// enclosure byte, taken as it is.
void ApplyOptions(host::Table &table, const std::string &file, const TableOptions &options) {
  if (options.translate) brelom::SetSetting1(true);
  const unsigned char enclosure = EnclosureByte(options);
  const std::string text =
      enclosure == 0 ? std::string() : std::string(1, static_cast<char>(enclosure));
  Require(table.SetEnclosure(text), table, file, "set the enclosure");
}

}  // namespace

void Require(VrgStatus status, const host::Table &table, const std::string &file,
             const std::string &operation) {
  if (status != 0) throw TableError(DescribeFailure(file, operation, table, status));
}

bool AtEnd(host::Table &table, const std::string &file, std::uint64_t recno) {
  const std::size_t raised = table.Raised().size();
  // Straight through the method table: the end-of-file method makes no
  // host value, so there is nothing to release.
  std::uint32_t fEof = 0;
  const VrgStatus status = table.area().Call<MethodFlag>(SLOT_EOF, &fEof);
  const bool eof = fEof != 0;
  if (status != 0 || table.Raised().size() > raised)
    throw TableError(DescribeFailure(file, "read record " + std::to_string(recno), table,
                                     status != 0 ? status : host::ERROR_ANSWER));
  return eof;
}

void EnsureDriverCanHold(const std::vector<FieldSpec> &fields) {
  constexpr std::uint64_t LIMIT = 0xFFFFFFFFull;  // the driver counts bytes in 32 bits
  const std::uint64_t count = fields.size();
  std::uint64_t record = 1, line = 2;
  for (const FieldSpec &f : fields) {
    record += f.width;
    line += f.width + 3ull;
  }
  auto refuse = [&](const std::string &what, std::uint64_t bytes) {
    throw UsageError("the field list is too large for the driver: " + what + " would be " +
                     std::to_string(bytes) + " bytes, and the driver's limit is " +
                     std::to_string(LIMIT) + " bytes (4 GB - 1)");
  };
  if (count * 4 > LIMIT) refuse("the offsets of " + std::to_string(count) + " fields", count * 4);
  if (record > LIMIT) refuse("a record (1 byte plus the widths)", record);
  // The writer also keeps room for the longest line a record can give:
  // every field full and enclosed, the separators and CR LF, plus its
  // copying margin of 32 bytes.
  if (line + 32 > LIMIT) refuse("the longest line a record can give", line + 32);
}

void DefineFields(host::Table &table, const std::vector<FieldSpec> &fields,
                  const std::string &file) {
  EnsureDriverCanHold(fields);
  std::vector<host::Field> hostFields;
  for (const FieldSpec &f : fields) hostFields.push_back(f.HostField());
  Require(table.Layout(hostFields), table, file, "lay out the fields");
}

void OpenForReading(host::Table &table, const std::string &name, const std::string &shown,
                    const TableOptions &options) {
  EnclosureByte(options);  // a bad option is a usage error before any file is touched
  Require(table.Open(name), table, shown, "open");
  ApplyOptions(table, shown, options);
  Require(table.GoTop(), table, shown, "rewind");
}

void CreateForWriting(host::Table &table, const std::string &path, const std::string &shown,
                      const TableOptions &options) {
  EnclosureByte(options);
  Require(table.Create(path), table, shown, "create");
  ApplyOptions(table, shown, options);
}

std::string_view FieldInRecord(host::Table &table, std::size_t index, std::uint32_t width) {
  const WorkArea *wa = table.wa();
  return {reinterpret_cast<const char *>(wa->pRecord + wa->pFieldOffsets[index]), width};
}

bool BlankInRecord(host::Table &table, std::size_t index, std::uint32_t width) {
  for (char c : FieldInRecord(table, index, width))
    if (c != ' ') return false;
  return true;
}

}  // namespace vrgcli
