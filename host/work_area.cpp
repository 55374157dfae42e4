// work_area.cpp - the host's work areas and their own methods.
//
// An Area is a zeroed block of the size the registration's struct-size
// method reports, with uiRddIndex set and the registration's method table
// copied into `methods`.  Its error method (slot 76) keeps a copy of every
// record raised on it, and inside Area::Unwinding jumps back to the host's
// recovery point instead of answering; slot 54 counts its calls.  Both find
// the Area from the WorkArea through a table of the live areas.
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "host/host.h"
#include "host/host_state.h"
#include "host/runtime_control.h"

namespace host {
namespace {

std::unordered_map<const WorkArea *, Area *> &Live() {
  static auto *live = new std::unordered_map<const WorkArea *, Area *>;
  return *live;
}

Area *AreaOf(const WorkArea *wa) {
  auto it = Live().find(wa);
  return it == Live().end() ? nullptr : it->second;
}

}  // namespace

namespace detail {

void Settled(WorkArea *wa) {
  if (Area *a = AreaOf(wa)) a->NoteSettle();
}

// The record is kept before any jump, so a test sees it either way.
void Raised(WorkArea *wa, const ErrorRecord *pError) {
  Area *a = AreaOf(wa);
  if (!a) return;
  if (pError) a->NoteRaised(*pError);
  a->UnwindIfAsked();
}

}  // namespace detail

// uiSize 0 asks the registration's struct-size method (slot 40) with a
// scratch work area of the index.  Should that refuse, the area is made
// large enough for the host's record and the driver's extension.
Area::Area(const MethodTable &registered, std::uint32_t uiIndex, std::uint32_t uiSize) {
  if (uiSize == 0) {
    WorkArea scratch{};
    scratch.uiRddIndex = uiIndex;
    if (SlotAs<MethodFlag>(registered, SLOT_STRUCTSIZE)(&scratch, &uiSize) != 0) uiSize = 0;
  }
  const std::uint32_t uiLeast = detail::ExtOffset(uiIndex) + sizeof(VrgAreaExt);
  if (uiSize < sizeof(WorkArea)) uiSize = sizeof(WorkArea);
  if (uiSize < uiLeast) uiSize = uiLeast;
  size_ = uiSize;
  wa_ = static_cast<WorkArea *>(std::calloc(1, size_));
  if (!wa_) std::abort();
  wa_->uiRddIndex = uiIndex;
  wa_->methods = registered;
  Live()[wa_] = this;
}

// Gives back a field array the parent still holds, then the area.
Area::~Area() {
  detail::ReleaseParentFields(wa_);
  Live().erase(wa_);
  std::free(wa_);
}

std::size_t Area::ValueMarkNow() {
  return brelom::ValueMark();
}

// Every frame between Unwinding and here (the driver's methods, the parent
// table's error method, Raised) holds nothing with a destructor, so the jump
// leaves nothing behind but what the host's recovery drops: the values.
void Area::UnwindIfAsked() {
  if (!unwind_) return;
  brelom::ReleaseValues(unwind_->valueMark);
  std::longjmp(*unwind_->env, 1);
}

VrgAreaExt *Area::ext() {
  return reinterpret_cast<VrgAreaExt *>(reinterpret_cast<unsigned char *>(wa_) +
                                        detail::ExtOffset(wa_->uiRddIndex));
}

const std::vector<ErrorRecord> &Area::Raised() const {
  return raised_;
}
void Area::ClearRaised() {
  raised_.clear();
}
std::uint64_t Area::Slot54Calls() const {
  return slot54Calls_;
}

}  // namespace host
