// parent_driver.cpp - the parent driver the host registers the driver
// over: a method table of 92 slots, each its own function.
//
// Each method has the exact signature of its slot (on 32-bit Windows the
// methods are __stdcall and the callee pops its arguments, so a wrong
// signature would break the stack); slots the driver never calls take the
// work area alone.  Every call is counted, and a slot told to fail answers
// its status and does nothing else.
//
// What the methods do (everything not listed answers 0):
//   11 add-field        copies the descriptor to lpFields[uiFieldCount++]
//   32 set-field-extent makes room for the count announced, no field yet
//   34 close            releases lpFields, uiFieldCount 0
//   36 information      records the code
//   40 struct-size      the work area size up to the driver's part
//   54, 76              the work area's own methods (work_area.cpp)
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "host/host.h"
#include "host/host_state.h"

namespace host::parent {
namespace {

struct State {
  std::uint64_t calls[METHOD_COUNT] = {};
  VrgStatus fail[METHOD_COUNT] = {};
  std::uint32_t lastInfoCode = 0;
  // Field arrays the parent made, with the number of fields each holds.
  std::unordered_map<FieldDescriptor *, std::uint32_t> fieldArrays;
};

State &TheState() {
  static State *state = new State;
  return *state;
}

// Counts the call of `slot`; answers the status it is told to fail with, 0
// when it is to do its work.
VrgStatus Enter(std::uint32_t slot) {
  State &s = TheState();
  ++s.calls[slot];
  return s.fail[slot];
}

}  // namespace

// Gives back the area's field array if the parent made it.
void ReleaseFields(WorkArea *wa) {
  State &s = TheState();
  auto it = s.fieldArrays.find(wa->lpFields);
  if (it != s.fieldArrays.end()) {
    delete[] it->first;
    s.fieldArrays.erase(it);
    wa->lpFields = nullptr;
  }
}

namespace {

// ---- The methods, one per signature, instantiated per slot ---------------

template <std::uint32_t S>
VrgStatus VRG_CALL AreaOnly(WorkArea *) {
  return Enter(S);
}
template <std::uint32_t S>
VrgStatus VRG_CALL WithFlag(WorkArea *, std::uint32_t *) {
  return Enter(S);
}
template <std::uint32_t S>
VrgStatus VRG_CALL WithCount(WorkArea *, std::uint32_t) {
  return Enter(S);
}
template <std::uint32_t S>
VrgStatus VRG_CALL WithValue(WorkArea *, std::uint32_t, ValueCell *) {
  return Enter(S);
}
template <std::uint32_t S>
VrgStatus VRG_CALL WithOpenInfo(WorkArea *, OpenInfo *) {
  return Enter(S);
}

VrgStatus VRG_CALL Skip(WorkArea *, std::int32_t) {
  return Enter(SLOT_SKIP);
}
VrgStatus VRG_CALL Recno(WorkArea *, ValueCell *) {
  return Enter(SLOT_RECNO);
}
VrgStatus VRG_CALL SysName(WorkArea *, char *) {
  return Enter(SLOT_SYSNAME);
}
VrgStatus VRG_CALL Exit(std::uint32_t *) {
  return Enter(SLOT_EXIT);
}

VrgStatus VRG_CALL SetFieldExtent(WorkArea *wa, std::uint32_t uiCount) {
  if (VrgStatus st = Enter(SLOT_SETFIELDEXTENT)) return st;
  ReleaseFields(wa);
  auto *fields = new FieldDescriptor[uiCount ? uiCount : 1]();
  TheState().fieldArrays[fields] = uiCount;
  wa->lpFields = fields;
  wa->uiFieldCount = 0;
  return 0;
}

VrgStatus VRG_CALL AddField(WorkArea *wa, FieldDescriptor *pField) {
  if (VrgStatus st = Enter(SLOT_ADDFIELD)) return st;
  if (!wa->lpFields) return PARENT_REFUSED;
  const State &s = TheState();
  auto it = s.fieldArrays.find(wa->lpFields);
  // A field array the host put in place itself is trusted with its size.
  if (it != s.fieldArrays.end() && wa->uiFieldCount >= it->second) return PARENT_REFUSED;
  wa->lpFields[wa->uiFieldCount++] = *pField;
  return 0;
}

VrgStatus VRG_CALL Close(WorkArea *wa) {
  if (VrgStatus st = Enter(SLOT_CLOSE)) return st;
  ReleaseFields(wa);
  wa->uiFieldCount = 0;
  return 0;
}

VrgStatus VRG_CALL Info(WorkArea *, std::uint32_t uiCode, ValueCell *) {
  if (VrgStatus st = Enter(SLOT_INFO)) return st;
  TheState().lastInfoCode = uiCode;
  return 0;
}

VrgStatus VRG_CALL StructSize(WorkArea *wa, std::uint32_t *puiSize) {
  if (VrgStatus st = Enter(SLOT_STRUCTSIZE)) return st;
  const std::uint32_t own = static_cast<std::uint32_t>(sizeof(WorkArea)) + detail::PARENT_PART;
  *puiSize = std::max(own, detail::ExtOffset(wa->uiRddIndex));
  return 0;
}

VrgStatus VRG_CALL Settle(WorkArea *wa) {
  if (VrgStatus st = Enter(SLOT_SETTLE)) return st;
  detail::Settled(wa);
  return 0;
}

VrgStatus VRG_CALL Error(WorkArea *wa, ErrorRecord *pError, std::uint32_t) {
  const VrgStatus st = Enter(SLOT_ERROR);
  detail::Raised(wa, pError);
  return st ? st : ERROR_ANSWER;
}

template <typename F>
VrgMethod AsMethod(F f) {
  return reinterpret_cast<VrgMethod>(reinterpret_cast<void(VRG_CALL *)()>(f));
}

// The method of slot S, with the signature of that slot.
template <std::uint32_t S>
VrgMethod Entry() {
  if constexpr (S == SLOT_EOF || S == SLOT_DELETED)
    return AsMethod(&WithFlag<S>);
  else if constexpr (S == SLOT_STRUCTSIZE)
    return AsMethod(&StructSize);
  else if constexpr (S == SLOT_SKIP)
    return AsMethod(&Skip);
  else if constexpr (S == SLOT_ADDFIELD)
    return AsMethod(&AddField);
  else if constexpr (S == SLOT_APPEND)
    return AsMethod(&WithCount<S>);
  else if constexpr (S == SLOT_SETFIELDEXTENT)
    return AsMethod(&SetFieldExtent);
  else if constexpr (S == SLOT_GETVALUE || S == SLOT_PUTVALUE)
    return AsMethod(&WithValue<S>);
  else if constexpr (S == SLOT_INFO)
    return AsMethod(&Info);
  else if constexpr (S == SLOT_RECNO)
    return AsMethod(&Recno);
  else if constexpr (S == SLOT_CLOSE)
    return AsMethod(&Close);
  else if constexpr (S == SLOT_CREATE || S == SLOT_OPEN)
    return AsMethod(&WithOpenInfo<S>);
  else if constexpr (S == SLOT_SYSNAME)
    return AsMethod(&SysName);
  else if constexpr (S == SLOT_SETTLE)
    return AsMethod(&Settle);
  else if constexpr (S == SLOT_ERROR)
    return AsMethod(&Error);
  else if constexpr (S == SLOT_EXIT)
    return AsMethod(&Exit);
  else
    return AsMethod(&AreaOnly<S>);  // 6, 14, 37 and every slot the driver never calls
}

template <std::uint32_t... S>
MethodTable Build(std::integer_sequence<std::uint32_t, S...>) {
  MethodTable t{};
  ((t.slot[S] = Entry<S>()), ...);
  return t;
}

}  // namespace

const MethodTable &Table() {
  static const MethodTable table = Build(std::make_integer_sequence<std::uint32_t, METHOD_COUNT>{});
  return table;
}

void FailSlot(std::uint32_t slot, VrgStatus status) {
  if (slot < METHOD_COUNT) TheState().fail[slot] = status;
}

void Reset() {
  State &s = TheState();
  std::fill(std::begin(s.calls), std::end(s.calls), 0);
  std::fill(std::begin(s.fail), std::end(s.fail), 0);
  s.lastInfoCode = 0;
}

std::uint64_t Calls(std::uint32_t slot) {
  return slot < METHOD_COUNT ? TheState().calls[slot] : 0;
}

std::uint32_t LastInfoCode() {
  return TheState().lastInfoCode;
}

}  // namespace host::parent

namespace host::detail {

void ReleaseParentFields(WorkArea *wa) {
  parent::ReleaseFields(wa);
}

}  // namespace host::detail
