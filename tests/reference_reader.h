// reference_reader.h - a plain reading of the reader's rules, for comparing
// the driver's reader (its refills, its line scans, its stores of whole
// words) against it: a line at a time, each value walked through the five
// states by cli/lines/reader_walk.h.  Shared by the fast-path test and its fuzz target.
//
// The reference reads the whole file as one byte stream (the driver's
// 4096-byte refills must not show in any result), line by line, each
// line's values walked through the five states of the parser by
// cli/lines/reader_walk.h:
//   - CR, LF and 0x1A end the fields; a CR ends the line and an LF right
//     after it belongs to the same line end;
//   - blanks and NUL bytes before a field are skipped;
//   - every enclosed value, whatever its field's type, ends at its closing
//     enclosure and then waits for the separator; an enclosed value longer
//     than its area is dropped up to its closing enclosure;
//   - other values are cut at their area's width and dropped up to the
//     separator; a field of width 0 stays empty, its value dropped alike;
//   - the end of the data before any value byte of the first field (stored
//     or dropped) and before the second field is the end of the table; a
//     table without fields reads each line as an empty record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/line_ends.h"
#include "cli/lines/reader_walk.h"
#include "engine/text_format.h"
#include "host/host.h"

namespace reference {

// The layout the driver made of a field list, as the reference needs it.
struct Layout {
  std::vector<std::uint32_t> offsets, widths, types;
  std::uint32_t recordLength = 1;
  std::uint8_t enclosure = 0;  // 0: blank mode
};

// A plain reading of the reader's rules, one byte at a time: each line cut
// where the driver cuts it, each of its values walked by the reader's
// states (cli/lines/reader_walk.h) into its field's area.
class ReferenceReader {
 public:
  ReferenceReader(const std::string &data, const Layout &layout) : data_(data), lay_(layout) {}

  // The next record's buffer; false at the end of the table.
  bool Next(std::string &record) {
    record.assign(lay_.recordLength, ' ');
    const std::string_view rest = std::string_view(data_).substr(pos_);
    std::size_t length = 0;
    while (length < rest.size() && !base::IsLineEndByte(rest[length]) &&
           static_cast<unsigned char>(rest[length]) != vrg::BYTE_END)
      ++length;
    const bool dataEnds = length == rest.size() || !base::IsLineEndByte(rest[length]);
    if (!Fill(rest.substr(0, length), record) && dataEnds) return false;
    pos_ += length + base::LineEndAt(rest.substr(length));  // an end marker stays
    return true;
  }

 private:
  // Stores the values of `line` in their areas of `rec`; false when the
  // line holds no value byte of the first field (stored or cut) and no
  // second field, which at the end of the data is the end of the table.
  bool Fill(std::string_view line, std::string &rec) const {
    const std::size_t fields = lay_.widths.size();
    if (fields == 0) return !line.empty();  // no area takes anything
    std::size_t from = 0;
    for (std::size_t f = 0; f < fields; ++f) {
      const vrgcli::WalkedValue v = vrgcli::WalkValue(line, from, lay_.enclosure, lay_.widths[f]);
      rec.replace(lay_.offsets[f], v.stored.size(), v.stored);
      if (!v.separated) return f > 0 || !v.read.empty();
      from = v.end + 1;  // after the last field the rest of the line is skipped
    }
    return true;
  }

  const std::string &data_;
  const Layout &lay_;
  std::size_t pos_ = 0;
};

// The layout of an opened table, as the driver made it.
inline Layout LayoutOf(host::Table &t) {
  Layout lay;
  const WorkArea *wa = t.wa();
  for (std::uint32_t i = 0; i < wa->uiFieldCount; ++i) {
    lay.offsets.push_back(wa->pFieldOffsets[i]);
    lay.widths.push_back(wa->lpFields[i].uiLen);
    lay.types.push_back(wa->lpFields[i].uiType);
  }
  lay.recordLength = wa->ulRecordLength;
  lay.enclosure = t.ext()->cEnclosure;
  return lay;
}

}  // namespace reference
