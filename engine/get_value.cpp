// get_value.cpp - placeholder: answers every field as a string value.
#include "engine/engine.h"
#include "frame/host_services.h"
#include "frame/methods.h"

// Answers the field's text as a string value.
extern "C" VRG_EXPORT VrgStatus VRG_CALL VrgGetValue(WorkArea *wa, std::uint32_t uiIndex,
                                                     ValueCell *pCell) {
  if (!wa->fRecordLoaded) {
    VrgStatus status = vrg::VrgReadRecord(wa);
    if (status != 0) return status;
  }
  const FieldDescriptor &field = wa->lpFields[uiIndex];
  pCell->ulValue = RtMakeString(
      reinterpret_cast<const char *>(wa->pRecord + wa->pFieldOffsets[uiIndex]), field.uiLen);
  pCell->uiType = TYPE_STRING;
  return 0;
}
