// reader_fuzz.cpp - fuzz target: the reader over any bytes and any layout.
//
// Input: a flag byte (bit 0 blank mode, bit 1 translation on, bit 2 spaced
// layout, bit 3 'B' instead of 'b' for blank mode), the enclosure byte, the
// field count (1 to 12) and three bytes per field (type, width 0 to 64,
// decimals); the rest is the table file.  The table is read to its end,
// rewound and read again, twice.
//
// Besides the sanitizers, every record loaded must keep the reader's
// guarantees: byte 0 of the record buffer blank, nothing written outside
// the field areas, the I/O buffer's position within its length and its
// length within 4096, the end of the data reached within one step per byte
// plus one, every pass after a rewind the same as the one before, every
// buffer given back and the file closed at the end.
//
// Inter-field overruns are invisible to the sanitizers, since every area
// lies inside one record buffer.  With the spaced layout the harness moves
// the fields apart (three bytes between neighbours and after the last)
// before the table is opened; the reader blanks the whole buffer and may
// store only inside the areas, so every byte between them must stay blank.
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/text_format.h"
#include "frame/errors.h"
#include "frame/host_records.h"
#include "fuzz/byte_source.h"
#include "fuzz/harness.h"
#include "fuzz/layout.h"
#include "host/host.h"
#include "host/runtime_control.h"

namespace {

using fuzz::Require;

constexpr std::uint32_t MAX_FIELDS = 12;
constexpr std::uint32_t MAX_WIDTH = 64;
constexpr std::uint32_t GAP = 3;  // spaced layout: blank bytes after every area

// Field types a layout draws from: the served ones more often, and some the
// reader stores like numbers but the value methods refuse.
constexpr std::uint32_t TYPES[] = {TYPE_STRING, TYPE_STRING, TYPE_FLOAT,   TYPE_FLOAT,
                                   TYPE_DATE,   TYPE_LOGIC,  TYPE_LONG,    5,
                                   6,           0,           TYPE_SKIPPED, 200};

using fuzz::Area;

// What no read may change: the layout, the buffers' places and sizes, the
// host's own words of the work area.
struct Fixed {
  std::vector<std::uint8_t> fields, offsets, methods, hostWords;
  std::uint8_t *pRecord, *pBuffer;
  std::uint32_t ulRecordLength, ulBufferSize;
  VrgHandle hFile;
  std::uint8_t cEnclosure;

  static Fixed Of(WorkArea *wa, VrgAreaExt *ext) {
    auto bytes = [](const void *p, std::size_t n) {
      const auto *b = static_cast<const std::uint8_t *>(p);
      return std::vector<std::uint8_t>(b, b + n);
    };
    return {bytes(wa->lpFields, sizeof(FieldDescriptor) * wa->uiFieldCount),
            bytes(wa->pFieldOffsets, sizeof(std::uint32_t) * wa->uiFieldCount),
            bytes(&wa->methods, sizeof(MethodTable)),
            bytes(wa->ulHostWords, sizeof(wa->ulHostWords)),
            wa->pRecord,
            ext->pBuffer,
            wa->ulRecordLength,
            ext->ulBufferSize,
            wa->hFile,
            ext->cEnclosure};
  }
  // True when the work area still holds exactly this (compared in place,
  // without copying anything per record).
  bool Holds(const WorkArea *wa, const VrgAreaExt *ext) const {
    auto same = [](const std::vector<std::uint8_t> &v, const void *p, std::size_t n) {
      return v.size() == n && (n == 0 || std::memcmp(v.data(), p, n) == 0);
    };
    return same(fields, wa->lpFields, sizeof(FieldDescriptor) * wa->uiFieldCount) &&
           same(offsets, wa->pFieldOffsets, sizeof(std::uint32_t) * wa->uiFieldCount) &&
           same(methods, &wa->methods, sizeof(MethodTable)) &&
           same(hostWords, wa->ulHostWords, sizeof(wa->ulHostWords)) && pRecord == wa->pRecord &&
           pBuffer == ext->pBuffer && ulRecordLength == wa->ulRecordLength &&
           ulBufferSize == ext->ulBufferSize && hFile == wa->hFile && cEnclosure == ext->cEnclosure;
  }
};

std::uint64_t Hash(const std::uint8_t *p, std::size_t n) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

bool IsTrueLetter(std::uint8_t c) {
  return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

class ReaderRun {
 public:
  ReaderRun(host::Table &t, std::vector<Area> areas, std::size_t ulFileSize)
      : t_(t), areas_(std::move(areas)), ulFileSize_(ulFileSize) {}

  // Checks the record just loaded: the buffer guarantees, then every
  // field's value against its area.
  void CheckRecord() {
    WorkArea *wa = t_.wa();
    VrgAreaExt *ext = t_.ext();
    Require(fixed_.Holds(wa, ext), "layout, buffers and host words unchanged by a read");
    Require(wa->fRecordLoaded == 1, "record marked loaded");
    Require(ext->ulBufferPos <= ext->ulBufferLen, "buffer position within its length",
            static_cast<long>(ext->ulBufferPos));
    Require(ext->ulBufferLen <= vrg::IO_BUFFER_SIZE, "buffer length within 4096",
            static_cast<long>(ext->ulBufferLen));
    const std::uint8_t *rec = wa->pRecord;
    Require(rec[0] == vrg::BYTE_BLANK, "first byte of the record blank");
    // Every byte that belongs to no area is blank.
    std::uint32_t uiNext = 1;
    for (const Area &a : areas_) {
      for (std::uint32_t i = uiNext; i < a.uiOffset; ++i)
        Require(rec[i] == vrg::BYTE_BLANK, "byte between field areas blank", static_cast<long>(i));
      uiNext = a.uiOffset + a.uiLen;
    }
    for (std::uint32_t i = uiNext; i < wa->ulRecordLength; ++i)
      Require(rec[i] == vrg::BYTE_BLANK, "byte after the last area blank", static_cast<long>(i));

    if (fValues_)
      for (std::uint32_t i = 0; i < areas_.size(); ++i) CheckValue(i);
    t_.area().ClearRaised();
  }

  // One pass from the current record to the end of the data; answers the
  // hash of every record before the end.  With fValues every field is also
  // read as a value (the later passes compare the hashes instead).
  std::vector<std::uint64_t> Pass(bool fValues) {
    fValues_ = fValues;
    std::vector<std::uint64_t> hashes;
    for (std::size_t ulSteps = 0;; ++ulSteps) {
      const bool fEof = t_.Eof();
      CheckRecord();
      Require(t_.Recno() == ulSteps + 1, "record number counts the steps",
              static_cast<long>(ulSteps));
      if (fEof) break;
      Require(ulSteps <= ulFileSize_, "end of the data within one step per byte plus one",
              static_cast<long>(ulSteps));
      hashes.push_back(Hash(t_.wa()->pRecord, t_.wa()->ulRecordLength));
      Require(t_.Skip() == 0, "a step succeeds");
    }
    // At the end a further step loads an all-blank record and stays there.
    Require(t_.Skip() == 0, "a step past the end succeeds");
    Require(t_.Eof(), "the end stays the end");
    CheckRecord();
    const WorkArea *wa = t_.wa();
    for (std::uint32_t i = 0; i < wa->ulRecordLength; ++i)
      Require(wa->pRecord[i] == vrg::BYTE_BLANK, "a record past the end is blank");
    return hashes;
  }

  void TakeFixed() { fixed_ = Fixed::Of(t_.wa(), t_.ext()); }

 private:
  void CheckValue(std::uint32_t i) {
    const Area &a = areas_[i];
    const std::uint8_t *p = t_.wa()->pRecord + a.uiOffset;
    host::Value v;
    const VrgStatus st = t_.Get(i, v);
    switch (a.uiType) {
      case TYPE_STRING:
        Require(st == 0 && v.type == TYPE_STRING, "a character field reads", st);
        Require(v.s.size() == a.uiLen && std::memcmp(v.s.data(), p, a.uiLen) == 0,
                "a character value is its whole area", static_cast<long>(i));
        break;
      case TYPE_LOGIC:
        Require(st == 0 && v.type == TYPE_LOGIC, "a logical field reads", st);
        Require(v.l == (IsTrueLetter(p[0]) ? 1 : 0), "a logical value is its first byte", v.l);
        break;
      case TYPE_DATE:
        Require(st == 0 && v.type == TYPE_DATE, "a date field reads", st);
        break;
      case TYPE_FLOAT:
        Require(st == 0, "a numeric field reads", st);
        break;
      default: {
        Require(st == host::ERROR_ANSWER, "a field of another type is refused", st);
        const auto &raised = t_.Raised();
        Require(!raised.empty() && raised.back().ulSiteCode == SITE_TYPE &&
                    raised.back().ulKindCode == KIND_TYPE,
                "the refusal raised 1120/33");
        break;
      }
    }
  }

  host::Table &t_;
  std::vector<Area> areas_;
  std::size_t ulFileSize_;
  Fixed fixed_{};
  bool fValues_ = true;
};

}  // namespace

void FuzzDriverInput(fuzz::ByteSource &in) {
  const std::uint8_t flags = in.Byte();
  const bool fBlank = flags & 1, fTranslate = flags & 2, fSpaced = flags & 4;
  const std::uint8_t cEnclosure = in.Byte();
  const std::uint32_t uiCount = 1 + in.Below(MAX_FIELDS);

  fuzz::StoredLayout layout;
  for (std::uint32_t i = 0; i < uiCount; ++i) {
    const std::uint32_t uiType = TYPES[in.Below(sizeof TYPES / sizeof TYPES[0])];
    const std::uint32_t uiLen = in.Below(MAX_WIDTH + 1);
    layout.Add(uiType, uiLen, in.Below(uiLen + 2));
  }
  const std::vector<host::Field> &fields = layout.fields;
  std::vector<Area> &areas = layout.areas;  // the stored fields, as the driver must lay them out
  const std::uint32_t uiEnd = layout.uiEnd;
  const std::string file = in.Rest();
  const fuzz::ScratchFile scratch("reader");
  const std::string &path = scratch.Path();
  fuzz::WriteFile(path, file);

  brelom::SetSetting1(false);
  const std::uint64_t ulLiveBefore = brelom::Allocations().live;
  {
    host::Table t;
    Require(t.Layout(fields) == 0, "layout accepted");
    WorkArea *wa = t.wa();
    Require(wa->uiFieldCount == areas.size(), "only stored fields counted");
    Require(wa->ulRecordLength == uiEnd, "record length is 1 plus the widths", wa->ulRecordLength);
    for (std::uint32_t i = 0; i < areas.size(); ++i) {
      Require(wa->pFieldOffsets[i] == areas[i].uiOffset, "fields follow each other", i);
      Require(wa->lpFields[i].uiLen == areas[i].uiLen, "date and logical widths forced", i);
    }
    if (fSpaced) {
      std::uint32_t uiAt = 1;
      for (std::uint32_t i = 0; i < areas.size(); ++i) {
        areas[i].uiOffset = uiAt;
        wa->pFieldOffsets[i] = uiAt;
        uiAt += areas[i].uiLen + GAP;
      }
      wa->ulRecordLength = uiAt;
    }
    if (fBlank)
      t.SetEnclosure((flags & 8) ? "B" : "b");
    else
      fuzz::SetEnclosure(t, std::string(1, static_cast<char>(cEnclosure)));
    const std::uint8_t cHeld = fuzz::IsLineBreak(cEnclosure) ? 0 : cEnclosure;
    Require(t.Open(path, ".txt") == 0, "a readable file opens");
    Require(t.Enclosure() == (fBlank ? 0 : vrg::NormalisedEnclosure(cHeld)),
            "enclosure normalised at open", t.Enclosure());
    if (fTranslate) brelom::SetSetting1(true);  // every later read is translated

    ReaderRun run(t, areas, file.size());
    run.TakeFixed();
    const auto first = run.Pass(true);
    Require(t.GoTop() == 0, "rewind succeeds");
    const auto second = run.Pass(fTranslate);
    Require(t.GoTop() == 0, "rewind succeeds");
    const auto third = run.Pass(false);
    // The first buffer of the first pass was read before translation was on.
    if (!fTranslate) Require(first == second, "a pass after a rewind reads the same records");
    Require(second == third, "every pass after a rewind reads the same records");
    Require(t.Close() == 0, "close of an opened table succeeds");
    Require(t.wa()->hFile == VRG_NO_FILE, "no file after close");
    for (const auto &r : t.Raised())
      Require(r.ulSiteCode == SITE_TYPE, "nothing else raised", r.ulSiteCode);
  }
  brelom::SetSetting1(false);
  Require(brelom::Allocations().live == ulLiveBefore, "every buffer given back",
          static_cast<long>(brelom::Allocations().live - ulLiveBefore));
  Require(brelom::OpenFiles() == 0, "the file closed");
}
