// reference_reader.h - a plain, byte-at-a-time reading of the reader's
// rules, for comparing the driver's reader (with its runs of bytes taken in
// one step) against it.  Shared by the fast-path test and its fuzz target.
//
// The reference reads the whole file as one byte stream (the driver's
// 4096-byte refills must not show in any result) with the five states of
// the parser and the line skip:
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
#include "engine/text_format.h"
#include "host/host.h"

namespace reference {

// The layout the driver made of a field list, as the reference needs it.
struct Layout {
  std::vector<std::uint32_t> offsets, widths, types;
  std::uint32_t recordLength = 1;
  std::uint8_t enclosure = 0;  // 0: blank mode
};

// A plain reading of the reader's rules, one byte at a time.
class ReferenceReader {
 public:
  ReferenceReader(const std::string &data, const Layout &layout) : data_(data), lay_(layout) {}

  // The next record's buffer; false at the end of the table.
  bool Next(std::string &record) {
    record.assign(lay_.recordLength, ' ');
    Parse(record);
    if (eof_) return false;
    SkipLine();
    return true;
  }

 private:
  // The engine's five states (engine/reader.cpp), by its names.
  enum State { FIELD_START = 1, ENCLOSED = 2, DROP_ENCLOSED = 3, WAIT_SEPARATOR = 4, BARE = 5 };

  int Peek() const { return pos_ < data_.size() ? static_cast<unsigned char>(data_[pos_]) : -1; }

  void Parse(std::string &rec) {
    const bool blankMode = lay_.enclosure == 0;
    const std::uint8_t separator = blankMode ? ' ' : ',';
    const std::size_t fields = lay_.widths.size();
    std::size_t field = 0, cursor = 0, end = 0;
    bool taken = false;  // a value byte of the first field was met (stored or dropped)
    State state = FIELD_START;
    auto enter = [&](std::size_t f) {
      cursor = lay_.offsets[f];
      end = cursor + lay_.widths[f];
      state = FIELD_START;
    };
    if (fields > 0) enter(0);
    for (;;) {
      const int c = Peek();
      if (c < 0 || c == vrg::BYTE_END) {
        if (field == 0 && !taken) eof_ = true;
        return;
      }
      if (c == vrg::BYTE_LF || c == vrg::BYTE_CR) return;
      if (fields == 0) return;  // no area takes anything: the line is skipped
      const auto b = static_cast<std::uint8_t>(c);
      bool advance = false;
      auto store = [&]() {
        taken = true;
        if (cursor < end) {
          rec[cursor++] = static_cast<char>(b);
          if (cursor < end) return;
        }
        state = state == ENCLOSED ? DROP_ENCLOSED : WAIT_SEPARATOR;
      };
      switch (state) {
        case FIELD_START:
          if (b == 0x00 || b == ' ') break;
          if (!blankMode && b == lay_.enclosure) {
            state = ENCLOSED;
          } else if (b == separator) {  // an empty field (only in enclosure mode: blanks are pads)
            advance = true;
          } else {
            state = BARE;
            store();
          }
          break;
        case ENCLOSED:
          if (b == lay_.enclosure)
            state = WAIT_SEPARATOR;
          else
            store();
          break;
        case BARE:
          if (b == separator)
            advance = true;
          else
            store();
          break;
        case DROP_ENCLOSED:
          if (b == lay_.enclosure)
            state = WAIT_SEPARATOR;
          else
            taken = true;
          break;
        case WAIT_SEPARATOR:
          if (b == separator) advance = true;
          break;
      }
      if (advance) {
        if (++field == fields) return;  // the byte in hand is left to the line skip
        enter(field);
      }
      ++pos_;
    }
  }

  void SkipLine() {
    for (int c = Peek(); c >= 0 && c != vrg::BYTE_END; c = Peek()) {
      const std::size_t end = base::LineEndAt(std::string_view(data_).substr(pos_));
      pos_ += end > 0 ? end : 1;
      if (end > 0) return;
    }
  }

  const std::string &data_;
  const Layout &lay_;
  std::size_t pos_ = 0;
  bool eof_ = false;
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
