// put_value.cpp - VrgPutValue: a host value into one field of the record.
//
// Contract with the host: on a created table the host appends a record
// (VrgAppend blanks it) and puts values into its fields; the record is
// written out as a line at the next VrgAppend or at VrgClose.  On an opened
// table a value put changes only the record buffer.  Every call marks the
// record pending (fRecordChanged), a refused value included.
//
// Accepted pairs of value tag and field type, and what the field receives:
//   LONG (1)   into numeric (3)    RtLongToText in the field's width/decimals
//   FLOAT (3)  into numeric (3)    RtFloatToText in the field's width/decimals
//   DATE (2)   into date (2)       RtDateToText
//   STRING (7) into character (7)  RtCopyString in the field's width
//   LOGIC (8)  into logical (8)    "T" when the payload is non-zero, else "F"
// Every other pair is refused with 1120 (kind 33, uiArgType the tag) and the
// record is not touched.  A number rendered with a leading "*" does not fit:
// 1121 (kind 34), the host's text stays in the field.  A string whose text,
// as placed in the field, holds CR, LF or 0x1A would break the line or end
// the table for every reader: refused with 1120 (kind 33, uiArgType 7), the
// field left as it was.
#include <cstring>

#include "base/words.h"
#include "engine/text_format.h"
#include "frame/errors.h"
#include "frame/host_services.h"
#include "frame/methods.h"
#include "frame/registration.h"

namespace {

// True when the byte cannot be data in a line.
inline bool VrgIsLineBreak(std::uint8_t c) {
  return c == vrg::BYTE_CR || c == vrg::BYTE_LF || c == vrg::BYTE_END;
}

// True when the ulLen bytes hold a byte that cannot be data in a line.
// Eight bytes are looked at in one step for any byte below 0x20 (the three
// breaks among them); only a word that has one is looked at byte by byte.
bool VrgHoldsLineBreak(const std::uint8_t *pText, std::uint32_t ulLen) {
  std::uint32_t i = 0;
  for (; i + 8 <= ulLen; i += 8) {
    if (base::ControlBytes(base::LoadWord(pText + i)) == 0) continue;
    for (std::uint32_t k = 0; k < 8; ++k)
      if (VrgIsLineBreak(pText[i + k])) return true;
  }
  for (; i < ulLen; ++i)
    if (VrgIsLineBreak(pText[i])) return true;
  return false;
}

// Copies n bytes without a call for n up to 32: two overlapping copies of
// 8 or 16 bytes that read and write only the n bytes.
inline void VrgCopyField(std::uint8_t *pDst, const std::uint8_t *pSrc, std::uint32_t n) {
  if (n >= 16 && n <= 32) {
    std::memcpy(pDst, pSrc, 16);
    std::memcpy(pDst + n - 16, pSrc + n - 16, 16);
  } else if (n >= 8 && n < 16) {
    std::memcpy(pDst, pSrc, 8);
    std::memcpy(pDst + n - 8, pSrc + n - 8, 8);
  } else if (n != 0) {
    std::memcpy(pDst, pSrc, n);
  }
}

// Copies a rendered number into the field and answers 0, or raises 1121
// when its first byte shows it did not fit (the text stays in the field).
VrgStatus VrgStoreNumberText(WorkArea *wa, std::uint8_t *pField, const FieldDescriptor &field,
                             const char *pszText, std::uint32_t uiTag) {
  RtCopyText(pField, pszText, field.uiLen);
  if (field.uiLen != 0 && pField[0] == static_cast<std::uint8_t>('*'))
    return VrgRaise(wa, SITE_OVERFLOW, KIND_OVERFLOW, false, uiTag);
  return 0;
}

}  // namespace

// Stores the value of pCell into field uiIndex of the record buffer (the
// index must be below uiFieldCount; the caller's duty).  Sets fRecordChanged
// to 1 first, whatever follows.  Answers 0, or the error method's answer to
// the raised 1120 or 1121.  The cell is read, never written; no allocation:
// a string is checked in the scratch record before it reaches the field.
// On a work area with no open or created table there is no record to store
// into: 1120 (kind 33) is raised and nothing changes, fRecordChanged included.
extern "C" VrgStatus VRG_CALL VrgPutValue(WorkArea *wa, std::uint32_t uiIndex, ValueCell *pCell) {
  if (VrgAreaExtAt(wa)->ucMode == VRG_IDLE) return VrgRaise(wa, SITE_TYPE, KIND_TYPE, false);
  wa->fRecordChanged = 1;
  const FieldDescriptor &field = wa->lpFields[uiIndex];
  const std::uint32_t ulOffset = wa->pFieldOffsets[uiIndex];
  std::uint8_t *pField = wa->pRecord + ulOffset;
  const std::uint32_t uiTag = pCell->uiType;

  switch (uiTag) {
    case TYPE_LONG:
      if (field.uiType != TYPE_FLOAT) break;
      return VrgStoreNumberText(
          wa, pField, field,
          RtLongToText(static_cast<std::int32_t>(pCell->ulValue), field.uiLen, field.uiDec), uiTag);
    case TYPE_FLOAT:
      if (field.uiType != TYPE_FLOAT) break;
      return VrgStoreNumberText(wa, pField, field,
                                RtFloatToText(pCell->ulValue, field.uiLen, field.uiDec), uiTag);
    case TYPE_DATE:
      if (field.uiType != TYPE_DATE) break;
      RtCopyText(pField, RtDateToText(pCell->ulValue), field.uiLen);
      return 0;
    case TYPE_STRING: {
      if (field.uiType != TYPE_STRING) break;
      std::uint8_t *pCheck = VrgAreaExtAt(wa)->pScratch + ulOffset;
      RtCopyString(pCheck, pCell->ulValue, field.uiLen);
      if (VrgHoldsLineBreak(pCheck, field.uiLen)) break;
      VrgCopyField(pField, pCheck, field.uiLen);
      return 0;
    }
    case TYPE_LOGIC:
      if (field.uiType != TYPE_LOGIC) break;
      if (field.uiLen != 0) pField[0] = static_cast<std::uint8_t>(pCell->ulValue != 0 ? 'T' : 'F');
      return 0;
    default:
      break;
  }
  return VrgRaise(wa, SITE_TYPE, KIND_TYPE, false, uiTag);
}
