// writer_fastpath_test.cpp - the writer, whether it composes a line in place
// or queues it piece by piece across a full buffer, writes exactly the line
// a plain byte-by-byte rendering of the record buffer gives:
//   - a separator before every field but the first (comma, or blank in
//     blank mode);
//   - date, numeric and logical fields from their first non-blank byte to
//     the end of the width, nothing when all blank;
//   - character fields without trailing blanks, between two enclosure
//     bytes in enclosure mode;
//   - nothing for any other type; CR LF after the last field.
// Record buffers are filled with random bytes rich in blanks, so texts
// start and end anywhere in their areas, and enough records are written
// for lines to meet the buffer's edge at every offset.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/text_format.h"
#include "host/host.h"
#include "host/runtime_control.h"
#include "test_support.h"

namespace {

using vrg::IO_BUFFER_SIZE;

// The line of a record buffer by the writer's rules, one byte at a time.
std::string ReferenceLine(const WorkArea *wa, std::uint8_t enclosure) {
  std::string line;
  for (std::uint32_t i = 0; i < wa->uiFieldCount; ++i) {
    if (i != 0) line += enclosure != 0 ? ',' : ' ';
    const char *text = reinterpret_cast<const char *>(wa->pRecord + wa->pFieldOffsets[i]);
    const std::uint32_t width = wa->lpFields[i].uiLen;
    switch (wa->lpFields[i].uiType) {
      case TYPE_DATE:
      case TYPE_FLOAT:
      case TYPE_LOGIC: {
        std::uint32_t from = 0;
        while (from < width && text[from] == ' ') ++from;
        line.append(text + from, width - from);
        break;
      }
      case TYPE_STRING: {
        std::uint32_t len = width;
        while (len > 0 && text[len - 1] == ' ') --len;
        if (enclosure != 0) line += static_cast<char>(enclosure);
        line.append(text, len);
        if (enclosure != 0) line += static_cast<char>(enclosure);
        break;
      }
      default:
        break;
    }
  }
  return line + "\r\n";
}

// Random field text: blanks at both ends in varying amounts around bytes
// from a small alphabet (NUL and the enclosure bytes included).
void FillRandom(std::mt19937 &rng, std::uint8_t *p, std::uint32_t width) {
  static const char kBytes[] = {'a', 'z', '9', '.', ',', '"', '\'', '\0', ' ', '-'};
  std::uniform_int_distribution<std::uint32_t> pick(0, sizeof kBytes - 1);
  const std::uint32_t lead = width == 0 ? 0 : rng() % (width + 1);
  const std::uint32_t trail = width - lead == 0 ? 0 : rng() % (width - lead + 1);
  for (std::uint32_t k = 0; k < width; ++k)
    p[k] = (k < lead || k >= width - trail) ? ' ' : static_cast<std::uint8_t>(kBytes[pick(rng)]);
}

struct FieldList {
  const char *name;
  std::vector<host::Field> fields;
};

TEST(WriterFastPath, LinesComposedInPlaceEqualAPlainRendering) {
  const FieldList lists[] = {
      {"every type",
       {{"NAME", TYPE_STRING, 20},
        {"CITY", TYPE_STRING, 15},
        {"AMOUNT", TYPE_FLOAT, 12, 2},
        {"DUE", TYPE_DATE, 8},
        {"PAID", TYPE_LOGIC, 1},
        {"X", 5, 4}}},
      {"one byte fields", {{"A", TYPE_STRING, 1}, {"N", TYPE_FLOAT, 1}, {"L", TYPE_LOGIC, 1}}},
      {"long character fields",
       {{"A", TYPE_STRING, 40}, {"B", TYPE_STRING, 33}, {"N", TYPE_FLOAT, 20, 3}}},
      {"wider than the buffer",
       {{"W", TYPE_STRING, IO_BUFFER_SIZE + 100}, {"N", TYPE_FLOAT, 7, 2}}},
      {"no fields", {}},
  };
  const char *const modes[] = {"\"", "'", "b"};
  testsupport::ScratchDir dir;
  std::mt19937 rng(1234);
  for (const FieldList &list : lists)
    for (const char *mode : modes) {
      const std::string name = std::string(list.name) + " / enclosure " + mode;
      const std::string path = dir.File("w.txt");
      std::string expected;
      {
        host::Table t;
        ASSERT_EQ(t.Layout(list.fields), 0) << name;
        ASSERT_EQ(t.SetEnclosure(mode), 0) << name;
        ASSERT_EQ(t.Create(path), 0) << name;
        const std::uint8_t enclosure = t.ext()->cEnclosure;
        WorkArea *wa = t.wa();
        const int records = 600;
        for (int r = 0; r < records; ++r) {
          ASSERT_EQ(t.Append(), 0) << name;
          for (std::uint32_t i = 0; i < wa->uiFieldCount; ++i)
            FillRandom(rng, wa->pRecord + wa->pFieldOffsets[i], wa->lpFields[i].uiLen);
          wa->fRecordChanged = 1;  // as a value put into the record leaves it
          expected += ReferenceLine(wa, enclosure);
        }
        ASSERT_EQ(t.Close(), 0) << name;
      }
      expected += '\x1A';
      const std::string written = testsupport::ReadBytes(path);
      ASSERT_EQ(written.size(), expected.size()) << name;
      for (std::size_t k = 0; k < expected.size(); ++k)
        ASSERT_EQ(written[k], expected[k]) << name << ": first difference at byte " << k;
    }
}

}  // namespace
