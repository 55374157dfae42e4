// writer_fuzz.cpp - fuzz target: the file the writer makes, byte for byte,
// under any layout, any sequence of calls and any failing write.
//
// Input: a flag byte (bit 0 host setting 1 on at create, bits 1-2 the way
// the fault answers: none, failing, short, failing from then on), the
// initial enclosure byte (a line break is refused), the write call that fails (1 to 32), the field
// count (1 to 300) and two or three bytes per field (type, width 0 to 40,
// or up to 4999 for one in four); then operations until the input ends:
// append, put (field, value drawn for it or of any tag), enclosure change,
// host setting 1 switched, close.  The table is closed at the end if no
// operation closed it.
//
// The harness keeps its own plain rendering of what the file must hold:
// each record line as the line format says (separator of the mode at the
// time, dates, numbers and logicals from their first non-blank byte,
// character fields without trailing blanks and between enclosure bytes in
// enclosure mode, other types nothing, CR LF), rendered from the record
// buffer when the line is queued; the lines cut into 4096-byte buffers,
// each written when the next byte needs room, translated when it is written
// while setting 1 is on for a table created with it off; at close the rest
// and the end marker.  At the failing write the file keeps what that write
// took (nothing, or the first half of the buffer) and nothing more reaches
// it; every later append of a pending record and the close report the
// failure.  Checks: every answer of append and close, the record raised,
// the file byte for byte, every buffer given back, the file closed, no host
// value left.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text_format.h"
#include "frame/errors.h"
#include "frame/host_records.h"
#include "frame/host_services.h"
#include "fuzz/byte_source.h"
#include "fuzz/harness.h"
#include "fuzz/layout.h"
#include "host/host.h"
#include "host/runtime_control.h"

namespace {

using fuzz::Require;

constexpr std::uint32_t MAX_FIELDS = 300;
constexpr std::uint32_t MAX_RECORD = 64 * 1024;  // keeps one line within a few MiB of file
constexpr std::uint32_t BUFFER = vrg::IO_BUFFER_SIZE;
constexpr std::uint8_t FRESH_FILL = 0xCD;  // what the runtime fills fresh memory with

constexpr std::uint32_t TYPES[] = {TYPE_STRING, TYPE_STRING,  TYPE_STRING, TYPE_FLOAT, TYPE_FLOAT,
                                   TYPE_DATE,   TYPE_LOGIC,   TYPE_LONG,   5,          6,
                                   0,           TYPE_SKIPPED, TYPE_HANDLE, 200};
constexpr std::uint32_t TAGS[] = {TYPE_LONG,  TYPE_FLOAT, TYPE_DATE,   TYPE_STRING,
                                  TYPE_LOGIC, 0,          TYPE_HANDLE, 99};

using fuzz::Area;

// The file as the line format and the buffering make it.
class Model {
 public:
  Model(std::uint64_t ulFailAt, bool fShort, bool fFromThenOn)
      : ulFailAt_(ulFailAt), fShort_(fShort), fFrom_(fFromThenOn) {}

  // Queues one line; false when a write failed now or had failed before
  // (the line then stays pending).
  bool QueueLine(const std::string &line, bool fTranslate) {
    if (fFailed_) return false;
    for (std::size_t at = 0; at < line.size();) {
      if (queued_.size() == BUFFER && !Write(queued_, fTranslate)) return false;
      if (queued_.size() == BUFFER) queued_.clear();
      const std::size_t n = std::min(BUFFER - queued_.size(), line.size() - at);
      queued_.append(line, at, n);
      at += n;
    }
    fLineQueued_ = true;
    return true;
  }

  // Ends the output as close does; false when a write failed now or before.
  bool Finish(bool fTranslate) {
    if (fFailed_) return false;
    if (!fLineQueued_) return true;
    if (!queued_.empty() && !Write(queued_, fTranslate)) return false;
    queued_.clear();
    return Write(std::string(1, static_cast<char>(vrg::BYTE_END)), false);
  }

  bool Failed() const { return fFailed_; }
  const std::string &File() const { return file_; }

 private:
  // One RtFileWrite of `bytes`; false when it is the one that fails.
  bool Write(std::string bytes, bool fTranslate) {
    if (fTranslate)
      RtTranslateOut(bytes.data(), bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    ++ulWrites_;
    const bool fStruck =
        ulFailAt_ != 0 && (ulWrites_ == ulFailAt_ || (fFrom_ && ulWrites_ > ulFailAt_));
    if (!fStruck) {
      file_ += bytes;
      return true;
    }
    if (fShort_) file_ += bytes.substr(0, bytes.size() / 2);
    fFailed_ = true;
    return false;
  }

  std::uint64_t ulFailAt_;
  bool fShort_, fFrom_;
  std::uint64_t ulWrites_ = 0;
  std::string queued_;  // the I/O buffer's filled part
  std::string file_;
  bool fLineQueued_ = false, fFailed_ = false;
};

// The line of the record buffer `rec` in the mode of `cEnclosure`.
std::string RenderLine(const std::uint8_t *rec, const std::vector<Area> &areas,
                       std::uint8_t cEnclosure) {
  std::string line;
  for (std::size_t i = 0; i < areas.size(); ++i) {
    if (i != 0) line.push_back(cEnclosure != 0 ? ',' : ' ');
    const Area &a = areas[i];
    const std::string_view text(reinterpret_cast<const char *>(rec + a.uiOffset), a.uiLen);
    switch (a.uiType) {
      case TYPE_DATE:
      case TYPE_FLOAT:
      case TYPE_LOGIC: {  // from the first non-blank byte
        const std::size_t from = text.find_first_not_of(' ');
        if (from != std::string_view::npos) line.append(text.substr(from));
        break;
      }
      case TYPE_STRING: {  // without the trailing blanks
        const std::size_t last = text.find_last_not_of(' ');
        if (cEnclosure != 0) line.push_back(static_cast<char>(cEnclosure));
        if (last != std::string_view::npos) line.append(text.substr(0, last + 1));
        if (cEnclosure != 0) line.push_back(static_cast<char>(cEnclosure));
        break;
      }
      default:
        break;
    }
  }
  return line + "\r\n";
}

// A value for a put into field `a`: mostly one of its own type, sometimes
// of any tag.  Strings never carry the fresh-memory fill; a string's text
// is drawn into `text`, which the value views.
host::Value DrawValue(fuzz::ByteSource &in, const Area &a, std::string &text) {
  std::uint32_t tag = 0;
  switch (a.uiType) {
    case TYPE_STRING:
    case TYPE_DATE:
    case TYPE_LOGIC:
      tag = a.uiType;
      break;
    case TYPE_FLOAT:
      tag = in.Byte() & 1 ? TYPE_LONG : TYPE_FLOAT;
      break;
    default:
      tag = TAGS[in.Below(sizeof TAGS / sizeof TAGS[0])];
  }
  if (in.Below(8) == 0) tag = TAGS[in.Below(sizeof TAGS / sizeof TAGS[0])];
  switch (tag) {
    case TYPE_STRING: {
      const std::uint32_t n = in.Below(a.uiLen + 3);
      std::string &s = text;
      s.clear();
      const std::uint8_t run = in.Byte();  // a repeated byte makes long values cheap
      for (std::uint32_t i = 0; i < n; ++i) {
        std::uint8_t c = (run & 1) || i < 16 ? in.Byte() : static_cast<std::uint8_t>(s[i % 16]);
        if (c == FRESH_FILL) c = 'x';
        if (fuzz::IsLineBreak(c) && in.Below(16) != 0) c = ' ';
        s.push_back(static_cast<char>(c));
      }
      return host::Value::String(s);
    }
    case TYPE_LONG:
      return host::Value::Long(static_cast<std::int32_t>(in.Word()) >> in.Below(32));
    case TYPE_FLOAT: {
      static constexpr double SCALE[] = {1, 10, 100, 1000, 1e6, 1e-3};
      const auto l = static_cast<std::int32_t>(in.Word()) >> in.Below(32);
      return host::Value::Float(static_cast<double>(l) / SCALE[in.Below(6)]);
    }
    case TYPE_DATE: {
      const std::uint32_t d = in.Below(8) == 0 ? 0
                                               : (1 + in.Below(2999)) * 10000 +
                                                     (1 + in.Below(12)) * 100 + 1 + in.Below(28);
      return host::Value::Date(d);
    }
    case TYPE_LOGIC:
      return host::Value::Logic(in.Byte() & 1);
    default:
      return host::Value::Tagged(tag, in.Word());
  }
}

// Sets enclosure byte `c` as information code 6 does, checking that a line
// break (it would break the lines or end the table) is refused and changes
// nothing; answers the enclosure then held.
std::uint8_t SetEnclosure(host::Table &t, std::uint8_t c, std::uint8_t cHeld) {
  const VrgStatus st = t.SetEnclosure(std::string(1, static_cast<char>(c)));
  if (!fuzz::IsLineBreak(c)) {
    Require(st == 0, "an enclosure set", st);
    return c;
  }
  Require(st == host::ERROR_ANSWER, "a line break refused as enclosure", st);
  const auto &raised = t.Raised();
  Require(!raised.empty() && raised.back().ulSiteCode == SITE_TYPE, "the refusal raised 1120");
  t.area().ClearRaised();
  return cHeld;
}

void CheckRaised(host::Table &t, std::uint32_t uiSite) {
  const auto &raised = t.Raised();
  Require(!raised.empty() && raised.back().ulSiteCode == uiSite, "the failure raised",
          raised.empty() ? 0 : static_cast<long>(raised.back().ulSiteCode));
  t.area().ClearRaised();
}

}  // namespace

void FuzzDriverInput(fuzz::ByteSource &in) {
  const std::uint8_t flags = in.Byte();
  const bool fSettingAtCreate = flags & 1;
  const std::uint32_t uiFault = (flags >> 1) & 3;  // none, failing, short, failing from then on
  const std::uint8_t cInitial = in.Byte();
  const std::uint64_t ulFailAt = uiFault == 0 ? 0 : 1 + in.Below(32);
  const std::uint32_t uiCount = 1 + in.Below(MAX_FIELDS);

  fuzz::StoredLayout layout;
  for (std::uint32_t i = 0; i < uiCount; ++i) {
    const std::uint32_t uiType = TYPES[in.Below(sizeof TYPES / sizeof TYPES[0])];
    const std::uint8_t w = in.Byte();
    std::uint32_t uiLen = (w & 3) == 0 ? in.Below(5000) : (w >> 2) % 41;
    if (layout.uiEnd + uiLen > MAX_RECORD) uiLen = 0;
    layout.Add(uiType, uiLen, in.Below(uiLen + 1));
  }
  const std::vector<host::Field> &fields = layout.fields;
  const std::vector<Area> &areas =
      layout.areas;  // the stored fields, as the driver must lay them out
  const std::uint32_t uiEnd = layout.uiEnd;

  const fuzz::ScratchFile scratch("writer");
  brelom::ResetFaults();
  brelom::SetSetting1(fSettingAtCreate);
  const std::uint64_t ulLiveBefore = brelom::Allocations().live;
  const std::size_t ulValuesBefore = brelom::LiveValues();
  Model model(ulFailAt, uiFault == 2, uiFault == 3);
  {
    host::Table t;
    Require(t.Layout(fields) == 0, "layout accepted");
    const WorkArea *wa = t.wa();
    Require(wa->uiFieldCount == areas.size() && wa->ulRecordLength == uiEnd,
            "the layout the fields give");
    for (std::uint32_t i = 0; i < areas.size(); ++i)
      Require(wa->pFieldOffsets[i] == areas[i].uiOffset && wa->lpFields[i].uiLen == areas[i].uiLen,
              "fields follow each other", i);
    const std::uint8_t cAsked = SetEnclosure(t, cInitial, 0);
    Require(t.Create(scratch.Path(), "") == 0, "the table is created");
    if (ulFailAt != 0)
      brelom::FailAt(brelom::Service::WRITE, ulFailAt, uiFault == 3,
                     uiFault == 2 ? brelom::Answer::SHORT : brelom::Answer::FAIL);
    std::uint8_t cEnclosure = vrg::NormalisedEnclosure(cAsked);
    Require(t.Enclosure() == cEnclosure, "enclosure normalised at create");
    bool fSetting = fSettingAtCreate;
    auto translate = [&] { return !fSettingAtCreate && fSetting; };
    bool fPending = false, fClosed = false;

    while (!in.Empty() && !fClosed) {
      const std::uint8_t op = in.Byte() % 16;
      if (op < 4) {  // append
        std::string line;
        if (fPending) line = RenderLine(wa->pRecord, areas, cEnclosure);
        const bool fOk = !fPending || model.QueueLine(line, translate());
        const VrgStatus st = t.Append();
        Require(st == (fOk ? 0 : host::ERROR_ANSWER), "append answers as the writes went", st);
        if (!fOk) CheckRaised(t, SITE_WRITE);
        if (fOk) fPending = false;
        Require(wa->fRecordChanged == (fPending ? 1u : 0u),
                "a record stays pending while unwritten");
      } else if (op < 12 && !areas.empty()) {  // put
        const std::uint32_t i = in.Below(static_cast<std::uint32_t>(areas.size()));
        std::string text;
        const host::Value v = DrawValue(in, areas[i], text);
        const VrgStatus st = t.Put(i, v);
        fPending = true;
        if (st != 0) {
          Require(st == host::ERROR_ANSWER, "a refused put answers the error method's answer", st);
          const auto &raised = t.Raised();
          Require(!raised.empty() && (raised.back().ulSiteCode == SITE_TYPE ||
                                      raised.back().ulSiteCode == SITE_OVERFLOW),
                  "a refused value raised 1120 or 1121");
          t.area().ClearRaised();
        } else if (v.type == TYPE_STRING && areas[i].uiType == TYPE_STRING) {
          std::string want(v.s.substr(0, areas[i].uiLen));
          want.resize(areas[i].uiLen, ' ');
          Require(std::memcmp(wa->pRecord + areas[i].uiOffset, want.data(), want.size()) == 0,
                  "a string put fills its field", i);
        }
      } else if (op < 14) {  // the enclosure of the open table changes
        cEnclosure = SetEnclosure(t, in.Byte(), cEnclosure);
      } else if (op == 14) {  // host setting 1 switched
        fSetting = !fSetting;
        brelom::SetSetting1(fSetting);
      } else {
        fClosed = true;
      }
    }
    std::string line;
    if (fPending) line = RenderLine(wa->pRecord, areas, cEnclosure);
    const bool fOk = (!fPending || model.QueueLine(line, translate())) && model.Finish(translate());
    const VrgStatus st = t.Close();
    Require(st == (fOk ? 0 : host::ERROR_ANSWER), "close answers as the writes went", st);
    if (!fOk) CheckRaised(t, SITE_WRITE);
    Require(wa->hFile == VRG_NO_FILE, "no file after close");
  }
  brelom::ResetFaults();
  brelom::SetSetting1(false);
  const std::string file = fuzz::ReadFile(scratch.Path());
  if (file != model.File()) {
    std::size_t at = 0;
    while (at < file.size() && at < model.File().size() && file[at] == model.File()[at]) ++at;
    fuzz::Show("file from the first difference", file.substr(at, 64));
    fuzz::Show("rendering from there", model.File().substr(at, 64));
  }
  Require(file == model.File(), "the file is the rendering", static_cast<long>(file.size()));
  Require(brelom::Allocations().live == ulLiveBefore, "every buffer given back");
  Require(brelom::OpenFiles() == 0, "the file closed");
  Require(brelom::LiveValues() == ulValuesBefore, "no host value left");
}
