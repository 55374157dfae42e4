// layout.h - the table layouts fuzz targets draw from their input, and
// where the driver must store each field of a layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/text_format.h"
#include "frame/host_records.h"
#include "fuzz/byte_source.h"
#include "host/host.h"

namespace fuzz {

// The enclosure text a mode byte of `in` chooses: double quote, apostrophe,
// blank mode, or the next byte of `in` as the enclosure.
inline std::string DrawEnclosure(ByteSource &in) {
  switch (in.Byte() % 4) {
    case 0:
      return "\"";
    case 1:
      return "'";
    case 2:
      return "b";
    default:
      return std::string(1, static_cast<char>(in.Byte()));
  }
}

// A field list for the reader: the count (0 to 12) and two bytes per field,
// its type (character, number, date, logical or another code) and its
// width (0 to 64, or wider than the I/O buffer).
inline std::vector<host::Field> DrawFields(ByteSource &in) {
  static constexpr std::uint32_t TYPES[] = {TYPE_STRING, TYPE_STRING, TYPE_FLOAT,
                                            TYPE_DATE,   TYPE_LOGIC,  5};
  const std::uint32_t uiCount = in.Below(13);
  std::vector<host::Field> fields;
  for (std::uint32_t i = 0; i < uiCount; ++i) {
    const std::uint8_t type = in.Byte(), width = in.Byte();
    const std::uint32_t uiLen = width == 0xFF ? vrg::IO_BUFFER_SIZE + 904 : width % 65;
    fields.push_back({"F" + std::to_string(i), TYPES[type % 6], uiLen, 0});
  }
  return fields;
}

// Where the driver stores one field in the record buffer.
struct Area {
  std::uint32_t uiOffset, uiLen, uiType;
};

// A layout as the host gives it, with the areas the driver must lay it out
// in: after the deletion flag byte, one area a field in order, a date 8
// bytes and a logical 1 whatever its width, a skipped field none.
struct StoredLayout {
  std::vector<host::Field> fields;
  std::vector<Area> areas;
  std::uint32_t uiEnd = 1;  // the record length so far

  // Adds the next field, named F0, F1, ...
  void Add(std::uint32_t uiType, std::uint32_t uiLen, std::uint32_t uiDec) {
    fields.push_back({"F" + std::to_string(fields.size()), uiType, uiLen, uiDec});
    if (uiType == TYPE_SKIPPED) return;
    const std::uint32_t uiStored = uiType == TYPE_DATE ? 8 : uiType == TYPE_LOGIC ? 1 : uiLen;
    areas.push_back({uiEnd, uiStored, uiType});
    uiEnd += uiStored;
  }
};

}  // namespace fuzz
