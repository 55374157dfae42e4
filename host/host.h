// host.h - the host double: loads the driver library, registers it over a
// parent driver, makes work areas and drives a table through the method
// table the way the host runtime does; and the one value type its programs
// hand about, with the one pair of conversions between it and a cell.
//
// Everything goes through the driver's exported RDDINIT and the method
// table it fills in; nothing here reaches into the engine.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frame/host_records.h"
#include "frame/host_services.h"
#include "host/runtime_control.h"

namespace host {

// ---- The loaded driver -------------------------------------------------
// The library is found by its path: the build passes it in VRG_DRIVER_PATH,
// and the environment variable VRG_DRIVER overrides it.
class Driver {
 public:
  // Loads the library (once per process) and answers it.
  static Driver &Get();

  // The library Get loads, in place of VRG_DRIVER and the build's path; to
  // be called before the first Get.
  static void UsePath(const std::string &path);

  // An entry point of the library by its exported name ("RDDINIT",
  // "VrgSysName", ... natively; the decorated name on Windows), or null.
  void *Symbol(const char *name) const;

  // Calls RDDINIT with the given arguments over a fresh parent table.
  // Answers RDDINIT's result; on success the registration's table is kept.
  VrgStatus Register(std::uint32_t uiVersion, std::uint32_t uiIndex, std::uint32_t *puiAreaSize,
                     ErrorRecord *pError, MethodTable *pTable);

  // The registration used by Table: index 0, version 770, registered on
  // first use.  Answers its method table.
  const MethodTable &Registered();
  std::uint32_t RegisteredIndex() const { return 0; }

 private:
  Driver();
  void *handle_ = nullptr;
  bool registered_ = false;
  MethodTable table_{};
};

// ---- The parent driver -------------------------------------------------
// A method table of 92 slots.  SetFieldExtent and AddField keep lpFields and
// uiFieldCount; StructSize answers the work area size; Close releases what
// the parent holds; every other slot answers 0.  Any slot can be told to
// answer a status instead, and every call is counted.
namespace parent {
constexpr VrgStatus PARENT_REFUSED = 0x7E58;
const MethodTable &Table();
void FailSlot(std::uint32_t slot, VrgStatus status);  // 0 heals the slot
void Reset();                                         // heal all slots, zero counts
std::uint64_t Calls(std::uint32_t slot);
// The last code the parent's information method was asked (it answers 0,
// or the status its slot is told to fail with).
std::uint32_t LastInfoCode();
}  // namespace parent

// ---- Work areas --------------------------------------------------------
// A work area of the size the registration reports, all zero, with
// uiRddIndex set and `methods` copied from the registration's table.  Its
// error method (slot 76) keeps a copy of every record raised and answers
// ERROR_ANSWER, or, inside Unwinding, never returns; slot 54 counts its
// calls.
constexpr VrgStatus ERROR_ANSWER = 0x7E57;

class Area {
 public:
  explicit Area(const MethodTable &registered, std::uint32_t uiIndex = 0,
                std::uint32_t uiSize = 0 /* 0: ask VrgStructSize */);
  ~Area();
  Area(const Area &) = delete;
  Area &operator=(const Area &) = delete;

  WorkArea *wa() { return wa_; }
  VrgAreaExt *ext();  // the driver's extension (its offset from the registration)
  const std::vector<ErrorRecord> &Raised() const;  // every record raised on this area
  void ClearRaised();
  std::uint64_t Slot54Calls() const;
  void NoteSettle() { ++slot54Calls_; }                            // slot 54 was called on the area
  void NoteRaised(const ErrorRecord &r) { raised_.push_back(r); }  // slot 76 was called

  // Calls the area's own method in `slot`, typed F.
  template <typename F, typename... A>
  VrgStatus Call(std::uint32_t slot, A... args) {
    return SlotAs<F>(wa_->methods, slot)(wa_, args...);
  }

  // Runs `body` with an error method that never returns, as the error
  // handler of a host that unwinds to its recovery point: a raise on this
  // area keeps its record, releases the host values made since `body`
  // began (the host's recovery drops them) and jumps back here with
  // longjmp.  Answers true when a raise ended `body` so, false when `body`
  // returned.  Outside Unwinding the error method answers again.
  //
  // longjmp runs no destructor of the frames it leaves: `body` must call
  // the area's methods directly (Call), holding nothing with a destructor
  // across the call, never through Table, whose calls keep a value scope.
  // On 32-bit Windows setjmp is the C runtime's _setjmp3, whose longjmp
  // unwinds only the exception frames registered after the setjmp; the
  // driver's and the host's frames register none, so the jump crosses the
  // frames of VIRGA.RDD as it does natively.
  template <typename F>
  bool Unwinding(F &&body) {
    std::jmp_buf env;
    Unwind *const outer = unwind_;
    Unwind here{&env, ValueMarkNow()};
    unwind_ = &here;
    if (setjmp(env) != 0) {
      unwind_ = outer;
      return true;
    }
    body();
    unwind_ = outer;
    return false;
  }
  // Inside Unwinding: releases the values of the body and jumps back.  The
  // error method's path; returns only when the area is not unwinding.
  void UnwindIfAsked();

 private:
  struct Unwind {
    std::jmp_buf *env;
    std::size_t valueMark;
  };
  static std::size_t ValueMarkNow();

  Unwind *unwind_ = nullptr;
  WorkArea *wa_ = nullptr;
  std::uint32_t size_ = 0;
  std::vector<ErrorRecord> raised_;
  std::uint64_t slot54Calls_ = 0;
};

// ---- Values --------------------------------------------------------------
// One value as a host program sees it, and cheap to hand about: numbers,
// dates, logicals and handles by value; the characters of a STRING viewed
// where they lie, never copied.  The one form of a value throughout the
// host double and its programs: the answer of a get, what is put, a field
// a program prints or reads in.
//
// A STRING taken from a cell (ValueOf) views the host value's characters
// in the pool: valid until that value is released and the pool makes
// another in its room (Table::Get releases at once: the text is then valid
// until the next host value is made).  A STRING a program makes
// (Value::String) views the caller's text, which must outlive the value's
// use.
//
// Only the member of the tag is part of the value: the others are whatever
// they were (a Value kept from record to record is filled in place, and
// only its tag and the tag's member are set).
//
// A Value made by nothing (Value{}) has the tag NO_VALUE: no host value
// has it, and a program uses it for "none" (a field left blank when
// writing, a numeric or logical field all blank when reading).
constexpr std::uint32_t NO_VALUE = 0;

struct Value {
  std::uint32_t type = NO_VALUE;  // the cell's tag
  std::int32_t l = 0;             // TYPE_LONG, TYPE_LOGIC (0 or 1)
  double d = 0;                   // TYPE_FLOAT
  std::string_view s;             // TYPE_STRING, whole length
  std::uint32_t date = 0;         // TYPE_DATE, YYYYMMDD, 0 for empty
  bool isRaw = false;             // made by Tagged: `raw` is put as the payload unchanged
  VrgHandle h = 0;                // TYPE_HANDLE
  VrgWord raw = 0;                // the payload: of a Tagged value; of a LONG, LOGIC, other answer

  bool Absent() const { return type == NO_VALUE; }

  static Value Long(std::int32_t v);
  static Value Float(double v);
  static Value String(std::string_view v);  // views `v`: no copy
  static Value Date(std::uint32_t yyyymmdd);
  static Value Logic(bool v);
  static Value Tagged(std::uint32_t tag, VrgWord payload);  // any tag, raw payload
};

// The host double's one pair of conversions between cells and values.
// ValueOf reads the cell's host value without releasing it (a STRING's
// text views it in place); CellOf makes the value's host value in the pool
// (a STRING's characters copied there), to be released by the caller.
// ValueOf(cell, out) fills a Value kept from record to record in place.
// All are inline: a host that gets or puts every value of every record pays
// no call for them.
inline void ValueOf(const ValueCell &cell, Value &out) {
  out.type = cell.uiType;
  out.isRaw = false;
  switch (cell.uiType) {
    case TYPE_STRING:
      out.s = brelom::CharactersOf(cell.ulValue);
      break;
    case TYPE_FLOAT:
      out.d = brelom::FloatOf(cell.ulValue);
      break;
    case TYPE_DATE:
      out.date = brelom::DateOf(cell.ulValue);
      break;
    case TYPE_HANDLE:
      out.h = static_cast<VrgHandle>(cell.ulValue);
      break;
    default:  // LONG, LOGIC and others
      out.l = static_cast<std::int32_t>(cell.ulValue);
      out.raw = cell.ulValue;
      break;
  }
}
inline Value ValueOf(const ValueCell &cell) {
  Value v;
  ValueOf(cell, v);
  return v;
}
inline ValueCell CellOf(const Value &v) {
  ValueCell cell{0, v.type};
  if (v.isRaw) {
    cell.ulValue = v.raw;
    return cell;
  }
  switch (v.type) {
    case TYPE_STRING:
      cell.ulValue = RtMakeString(v.s.data(), static_cast<std::uint32_t>(v.s.size()));
      break;
    case TYPE_FLOAT:
      cell.ulValue = brelom::MakeFloat(v.d);
      break;
    case TYPE_DATE:
      cell.ulValue = brelom::MakeDate(v.date);
      break;
    case TYPE_HANDLE:
      cell.ulValue = static_cast<VrgWord>(v.h);
      break;
    default:  // LONG, LOGIC and others
      cell.ulValue = static_cast<VrgWord>(static_cast<std::intptr_t>(v.l));
      break;
  }
  return cell;
}

// Releases the host values made since construction: a host that holds the
// values of one record together (Table::GetKept, PutKept) keeps one of
// these per record.
class ValueScope {
 public:
  ValueScope() : mark_(brelom::ValueMark()) {}
  ~ValueScope() { brelom::ReleaseValues(mark_); }
  ValueScope(const ValueScope &) = delete;
  ValueScope &operator=(const ValueScope &) = delete;

 private:
  std::size_t mark_;
};

// ---- A table, as a host program sees it --------------------------------
struct Field {
  std::string name;
  std::uint32_t type;  // TYPE_STRING, TYPE_FLOAT, TYPE_DATE, TYPE_LOGIC or any other code
  std::uint32_t len;
  std::uint32_t dec = 0;
};

class Table {
 public:
  Table();  // a new work area of the registered driver (VrgNew called)
  // Closes the table when it is open or was laid out (the driver holds
  // buffers from the layout on, even when an open failed), then frees the
  // work area.
  ~Table();

  // SetFieldExtent(count) and AddField for each field.  Answers the first
  // non-zero status.
  VrgStatus Layout(const std::vector<Field> &fields);
  // Open or create `name`; `ext` is the default extension ("" lets the
  // driver choose).  Set the enclosure first with SetEnclosure if needed.
  VrgStatus Open(const std::string &name, const std::string &ext = "");
  VrgStatus Create(const std::string &name, const std::string &ext = "");
  VrgStatus Close();
  bool IsOpen() const { return open_; }

  // Get and Put release the host values they make before they return: a
  // STRING that Get answers is valid until the next host value is made.
  VrgStatus Get(std::uint32_t index, Value &out);
  VrgStatus Put(std::uint32_t index, const Value &v);
  // The same, keeping the host values made in the pool until the caller
  // releases them (a ValueScope around the record): a host that reads or
  // writes a record's values together, releasing once per record.
  VrgStatus GetKept(std::uint32_t index, Value &out) {
    ValueCell cell{0, 0};
    const VrgStatus st = area_.Call<MethodValue>(SLOT_GETVALUE, index, &cell);
    if (st == 0) ValueOf(cell, out);
    return st;
  }
  VrgStatus PutKept(std::uint32_t index, const Value &v) {
    ValueCell cell = CellOf(v);
    return area_.Call<MethodValue>(SLOT_PUTVALUE, index, &cell);
  }
  VrgStatus Append();
  VrgStatus Skip(std::int32_t count = 1);
  VrgStatus GoTop();
  bool Eof();
  std::uint32_t Recno();
  // The cell as the driver answers it; a host value in it stays in the
  // pool until the caller releases it.
  VrgStatus Info(std::uint32_t code, ValueCell *cell);
  // The answer as a Value, its host value released (a STRING's text valid
  // until the next host value is made).
  VrgStatus InfoValue(std::uint32_t code, Value &out);

  // Enclosure through the information codes: SetEnclosure passes the text
  // (its first byte counts; "" and "b" have their meanings).
  VrgStatus SetEnclosure(const std::string &text);
  std::uint8_t Enclosure();

  Area &area() { return area_; }
  WorkArea *wa() { return area_.wa(); }
  VrgAreaExt *ext() { return area_.ext(); }
  const std::vector<ErrorRecord> &Raised() const { return area_.Raised(); }

 private:
  Area area_;
  bool open_ = false;
  bool laidOut_ = false;            // Layout ran since the last Close
  std::vector<std::string> names_;  // field names, kept by the host
};

}  // namespace host
