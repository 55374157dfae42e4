// get_value.cpp - reading one field of the current record as a host value.
//
// Contract with the host.  VrgGetValue(area, index, cell) answers field
// `index` (the caller keeps it below uiFieldCount) of the current record:
// a date, a number, a string (the whole width, trailing blanks included) or
// a logical.  On an opened table the current line is loaded first when it
// is not loaded yet; on a created table the record being filled is read as
// it stands.  The record buffer is never changed here: every conversion
// works on the host's string copy of the field.  Failures: a field type
// that has no value (not date, numeric, character or logical) raises 1120;
// a failed read is answered with the reader's status, the cell untouched.
// On a work area with no open or created table there is no record: 1120
// (kind 33) is raised and the cell is left as it was.
#include "engine/engine.h"
#include "engine/logical_marks.h"
#include "engine/numeric_text.h"
#include "frame/errors.h"
#include "frame/host_services.h"
#include "frame/methods.h"
#include "frame/registration.h"

// Answers field `uiIndex` of the current record through `pCell` (see the
// file comment).  Answers 0, the reader's status, or the error method's
// answer to failure 1120 (kind 33), in which case the cell is not written.
extern "C" VRG_EXPORT VrgStatus VRG_CALL VrgGetValue(WorkArea *wa, std::uint32_t uiIndex,
                                                     ValueCell *pCell) {
  if (VrgAreaExtAt(wa)->ucMode == VRG_IDLE) return VrgRaise(wa, SITE_TYPE, KIND_TYPE, false);
  if (wa->fRecordLoaded == 0 && VrgAreaExtAt(wa)->ucMode == VRG_READING) {
    const VrgStatus status = vrg::VrgReadRecord(wa);
    if (status != 0) return status;
  }

  const FieldDescriptor &field = wa->lpFields[uiIndex];
  const char *pField = reinterpret_cast<const char *>(wa->pRecord + wa->pFieldOffsets[uiIndex]);
  const VrgWord strValue = RtMakeString(pField, field.uiLen);
  char *pText = reinterpret_cast<char *>(strValue);

  switch (field.uiType) {
    case TYPE_DATE:
      pCell->ulValue = RtTextToDate(pText);
      pCell->uiType = TYPE_DATE;
      return 0;
    case TYPE_FLOAT:
      vrg::FixNumericText(pText, field.uiLen, field.uiDec);
      RtTextToNumber(pCell, pText, field.uiLen, field.uiDec);
      return 0;
    case TYPE_STRING:
      pCell->ulValue = strValue;
      pCell->uiType = TYPE_STRING;
      return 0;
    case TYPE_LOGIC:
      pCell->ulValue =
          (pText != nullptr && vrg::IsTrueMark(static_cast<unsigned char>(pText[0]))) ? 1 : 0;
      pCell->uiType = TYPE_LOGIC;
      return 0;
    default:
      return VrgRaise(wa, SITE_TYPE, KIND_TYPE, false);
  }
}
