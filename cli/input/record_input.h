// record_input.h - the records `vrg write` reads from standard input.
//
// Two forms, one interface:
//   csv   RFC 4180 (csv_reader.h), a header row naming the fields (any
//         order, any subset, case-insensitive), then one row per record;
//         an empty cell leaves its field blank; values separated by
//         commas or by the byte -d/-t chose (ValueRules::separator)
//   json  one object per line, keys naming fields (case-insensitive; a key
//         given twice, in the same or another case, is an error); null or
//         a missing key leaves the field blank; blank lines are skipped
// CR LF, LF and CR alone each end an input line, and lines are numbered
// that way.  Each value is converted for its field as input_values.h says.
// A record that cannot be stored throws InputError naming its input line
// and field; input that cannot be read, or UTF-16 input that is not
// UTF-16 text, throws InputError naming the input (input_text.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/errors.h"
#include "cli/input/input_source.h"
#include "cli/input/input_values.h"
#include "cli/layout/field_list.h"

namespace vrgcli {

// "input line N, field NAME: why" (or without the field when it is null).
std::string InputMessage(std::size_t line, const FieldSpec *field, const std::string &why);

// Where a piece of an input starts, when the input is read in pieces by
// several readers: its first byte begins input line `line`, and CSV rows
// go to the fields `columns` names (by column; the lines --skip passes and
// the header row were read by the reader of the input's start).
struct PieceStart {
  std::size_t line = 1;
  std::vector<std::size_t> columns;
};

struct InputRecord {
  std::size_t line = 0;             // input line the record starts on
  std::vector<host::Value> values;  // by field index; no value: nothing is put
  std::vector<std::string> texts;   // by field index: room for a value's text (input_values.h)
};

class RecordInput {
 public:
  virtual ~RecordInput() = default;
  // The next record, or false at the end of the input.  The record's
  // values are filled in place.
  virtual bool Next(InputRecord &record) = 0;
  virtual std::uint64_t Bytes() const = 0;  // input consumed so far
  virtual bool FromUtf16() const = 0;       // the input is UTF-16 text (input_text.h)

  // For an input read in pieces (a CSV input; JSON lines have no start of
  // their own).  ReadHead reads what comes before the first record (the
  // lines --skip passes and the header row, with the notes and errors Next
  // gives for them); false when the input ends first.  Columns then
  // answers the field of each column, HeadLine the line the rest starts
  // on, and TakeText hands out the rest of the text, those bytes first
  // (as InputSource::Append does).
  virtual bool ReadHead() { return true; }
  virtual std::vector<std::size_t> Columns() const { return {}; }
  virtual std::size_t HeadLine() const { return 1; }
  virtual bool TakeText(std::string &, std::size_t) { return false; }
  // Reads the input as the piece `start` says (before the first Next).
  virtual void StartPiece(const PieceStart &start) { lineOffset_ = start.line - 1; }

 protected:
  RecordInput(const std::vector<FieldSpec> &fields, const ValueRules &rules)
      : fields_(fields), rules_(rules), index_(fields) {}
  // Starts a record: every value absent.
  void Clear(InputRecord &record, std::size_t line) const;
  // Throws InputError for a value that did not convert.
  void RequireConverted(const InputRecord &record, std::size_t field, bool converted) const {
    if (!converted) throw InputError(InputMessage(record.line, &fields_[field], why_));
  }

  const std::vector<FieldSpec> &fields_;
  ValueRules rules_;
  FieldIndex index_;
  mutable std::string why_;     // the reason of the last conversion that failed
  std::size_t lineOffset_ = 0;  // added to the lines Clear is given (StartPiece)
};

// `format` is "csv" or "json"; `in` must outlive the input.  Reads the
// start of `in` at once (input_text.h), so an input that cannot be read
// fails here, and says on standard error what its byte order mark made of
// it.  With `piece` the input is that piece (StartPiece).
std::unique_ptr<RecordInput> MakeRecordInput(const std::string &format,
                                             const std::vector<FieldSpec> &fields,
                                             const ValueRules &rules, InputSource &in,
                                             const PieceStart *piece = nullptr);

}  // namespace vrgcli
