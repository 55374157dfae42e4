// table.cpp - a table as a host program drives it, through the method
// table of the registered driver, and the host's values.
//
// Every call that makes host values (the cells the host builds for put,
// the answers of get) releases them before it returns, so a program can
// run through any number of records in flat memory; GetKept and PutKept
// leave the release to the caller's ValueScope.  A value's text is viewed
// in the pool, never copied out: reading a value allocates nothing.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/runtime_control.h"

namespace host {
namespace {

// Copies `name` into a fixed field of the OpenInfo, cut to fit.
void CopyName(char *dst, std::size_t size, const std::string &name) {
  const std::size_t n = name.size() < size - 1 ? name.size() : size - 1;
  std::memcpy(dst, name.data(), n);
  dst[n] = '\0';
}

}  // namespace

// ---- Values --------------------------------------------------------------

Value Value::Long(std::int32_t v) {
  Value x;
  x.type = TYPE_LONG;
  x.l = v;
  return x;
}
Value Value::Float(double v) {
  Value x;
  x.type = TYPE_FLOAT;
  x.d = v;
  return x;
}
Value Value::String(std::string_view v) {
  Value x;
  x.type = TYPE_STRING;
  x.s = v;
  return x;
}
Value Value::Date(std::uint32_t yyyymmdd) {
  Value x;
  x.type = TYPE_DATE;
  x.date = yyyymmdd;
  return x;
}
Value Value::Logic(bool v) {
  Value x;
  x.type = TYPE_LOGIC;
  x.l = v ? 1 : 0;
  return x;
}
Value Value::Tagged(std::uint32_t tag, VrgWord payload) {
  Value x;
  x.type = tag;
  x.isRaw = true;
  x.raw = payload;
  x.l = static_cast<std::int32_t>(payload);
  x.h = static_cast<VrgHandle>(payload);
  return x;
}

// ---- Table ---------------------------------------------------------------

Table::Table() : area_(Driver::Get().Registered(), Driver::Get().RegisteredIndex()) {
  area_.Call<MethodArea>(SLOT_NEW);
}

Table::~Table() {
  if (open_ || laidOut_) Close();
}

VrgStatus Table::Layout(const std::vector<Field> &fields) {
  names_.clear();
  laidOut_ = true;
  VrgStatus st =
      area_.Call<MethodAreaCount>(SLOT_SETFIELDEXTENT, static_cast<std::uint32_t>(fields.size()));
  if (st) return st;
  for (const Field &f : fields) {
    names_.push_back(f.name);
    FieldDescriptor fd{};
    fd.ulHost0 = static_cast<std::uint32_t>(names_.size() - 1);  // the host's name index
    fd.uiType = f.type;
    fd.uiLen = f.len;
    fd.uiDec = f.dec;
    if ((st = area_.Call<MethodField>(SLOT_ADDFIELD, &fd)) != 0) return st;
  }
  return 0;
}

VrgStatus Table::Open(const std::string &name, const std::string &ext) {
  ValueScope scope;
  OpenInfo info{};
  CopyName(info.szFileName, sizeof info.szFileName, name);
  CopyName(info.szExtension, sizeof info.szExtension, ext);
  const VrgStatus st = area_.Call<MethodOpen>(SLOT_OPEN, &info);
  open_ = st == 0;
  return st;
}

VrgStatus Table::Create(const std::string &name, const std::string &ext) {
  ValueScope scope;
  OpenInfo info{};
  CopyName(info.szFileName, sizeof info.szFileName, name);
  CopyName(info.szExtension, sizeof info.szExtension, ext);
  const VrgStatus st = area_.Call<MethodOpen>(SLOT_CREATE, &info);
  open_ = st == 0;
  return st;
}

VrgStatus Table::Close() {
  ValueScope scope;
  open_ = laidOut_ = false;
  return area_.Call<MethodArea>(SLOT_CLOSE);
}

VrgStatus Table::Get(std::uint32_t index, Value &out) {
  ValueScope scope;
  return GetKept(index, out);
}

VrgStatus Table::Put(std::uint32_t index, const Value &v) {
  ValueScope scope;
  return PutKept(index, v);
}

VrgStatus Table::Append() {
  ValueScope scope;
  return area_.Call<MethodAreaCount>(SLOT_APPEND, 0u);
}

VrgStatus Table::Skip(std::int32_t count) {
  ValueScope scope;
  return area_.Call<MethodSkip>(SLOT_SKIP, count);
}

VrgStatus Table::GoTop() {
  ValueScope scope;
  return area_.Call<MethodArea>(SLOT_GOTOP);
}

bool Table::Eof() {
  ValueScope scope;
  std::uint32_t fEof = 0;
  area_.Call<MethodFlag>(SLOT_EOF, &fEof);
  return fEof != 0;
}

std::uint32_t Table::Recno() {
  ValueScope scope;
  ValueCell cell{0, 0};
  area_.Call<MethodCell>(SLOT_RECNO, &cell);
  return static_cast<std::uint32_t>(cell.ulValue);
}

VrgStatus Table::Info(std::uint32_t code, ValueCell *cell) {
  return area_.Call<MethodValue>(SLOT_INFO, code, cell);
}

VrgStatus Table::InfoValue(std::uint32_t code, Value &out) {
  ValueScope scope;
  ValueCell cell{0, 0};
  const VrgStatus st = area_.Call<MethodValue>(SLOT_INFO, code, &cell);
  if (st == 0) out = ValueOf(cell);
  return st;
}

VrgStatus Table::SetEnclosure(const std::string &text) {
  // c_str() of "" is an empty text: its first byte is the NUL.
  ValueCell cell{reinterpret_cast<VrgWord>(text.c_str()), TYPE_STRING};
  return area_.Call<MethodValue>(SLOT_INFO, INFO_SETENCLOSURE, &cell);
}

std::uint8_t Table::Enclosure() {
  std::uint8_t c = 0;
  ValueCell cell{reinterpret_cast<VrgWord>(&c), TYPE_STRING};
  area_.Call<MethodValue>(SLOT_INFO, INFO_GETENCLOSURE, &cell);
  return c;
}

}  // namespace host
