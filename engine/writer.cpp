// writer.cpp - record lines out: VrgAppend and the writer routines.
//
// Contract with the host: on a created table the host calls
//   VrgAppend            ends the pending record (queues its line), blanks
//                        the record buffer for the next one
//   VrgPutValue ...      fills the record and marks it pending
//   VrgClose             queues the pending record, writes what is queued,
//                        then the end marker 0x1A
// Every byte goes from the record buffer straight into the table's 4096-byte
// I/O buffer; the buffer goes to the file only whole (lazy: when it is full
// and another byte needs room) and, at close, the filled rest in one write
// and the end marker in a second one.  No allocation, no intermediate line.
//
// A table opened for reading is never written: VrgAppend on it only blanks
// the record buffer, and VrgClose does not come here for it.
//
// Write failures: a write that falls short raises 1111 (kind 24, word 12)
// from the method whose call made it.  From then on the table writes
// nothing more, end marker included, so the file never looks complete.  The
// record whose line could not be queued stays pending, so every later
// VrgAppend raises the same failure again, and so does VrgClose: no call
// reports lost data as success.  Values can still be put into the record.
// The routines below only report a failure (false); the raise is made by
// the method, last, once the table's state is complete (VrgClose raises
// after it has released the table), since the error method may not return.
#include <cstddef>
#include <cstring>
#include <string_view>

#include "base/trim.h"
#include "engine/engine.h"
#include "engine/text_format.h"
#include "frame/errors.h"
#include "frame/host_services.h"
#include "frame/methods.h"
#include "frame/registration.h"

namespace {

// Raises the write failure of the table.
VrgStatus VrgRaiseWriteFailure(WorkArea *wa) {
  return VrgRaise(wa, SITE_WRITE, KIND_WRITE, true);
}

// Writes the first ulCount bytes of the I/O buffer to the table's file,
// translated in place first when the setting rule says so: the one routine
// that hands record bytes to the file (everything else here only queues
// them into the buffer).  Answers true, or false when the file took fewer
// bytes: from then on the table writes nothing more.
bool VrgFlushBuffer(WorkArea *wa, VrgAreaExt *ext, std::uint32_t ulCount) {
  if (vrg::TranslateNow(wa->fOpenSetting)) RtTranslateOut(ext->pBuffer, ext->pBuffer, ulCount);
  if (RtFileWrite(wa->hFile, ext->pBuffer, ulCount) >= ulCount) return true;
  ext->fWriteFailed = 1;
  return false;
}

// Queues ulCount bytes at ulBufferPos, any number of them: a full buffer is
// flushed only when another byte needs room.  Answers false after a failed
// write (this one or an earlier one), queueing nothing more.
bool VrgQueueAcrossFlushes(WorkArea *wa, VrgAreaExt *ext, const std::uint8_t *pBytes,
                           std::uint32_t ulCount) {
  if (ulCount == 0) return true;
  if (ext->fWriteFailed != 0) return false;
  while (ulCount != 0) {
    if (ext->ulBufferPos == ext->ulBufferSize) {
      if (!VrgFlushBuffer(wa, ext, ext->ulBufferSize)) return false;
      ext->ulBufferPos = 0;
    }
    const std::uint32_t ulRoom = ext->ulBufferSize - ext->ulBufferPos;
    const std::uint32_t ulTake = ulCount < ulRoom ? ulCount : ulRoom;
    std::memcpy(ext->pBuffer + ext->ulBufferPos, pBytes, ulTake);
    ext->ulBufferPos += ulTake;
    pBytes += ulTake;
    ulCount -= ulTake;
  }
  return true;
}

// Queues ulCount bytes: one memcpy when they fit in the room left, else
// VrgQueueAcrossFlushes, which flushes full buffers on the way.
inline bool VrgQueueBytes(WorkArea *wa, VrgAreaExt *ext, const std::uint8_t *pBytes,
                          std::uint32_t ulCount) {
  if (ulCount <= ext->ulBufferSize - ext->ulBufferPos) {
    if (ulCount != 0) std::memcpy(ext->pBuffer + ext->ulBufferPos, pBytes, ulCount);
    ext->ulBufferPos += ulCount;
    return true;
  }
  return VrgQueueAcrossFlushes(wa, ext, pBytes, ulCount);
}

// ---- The line composed in place ----------------------------------------
// When the room left in the I/O buffer holds the longest line the record
// can give plus COPY_SLACK, no flush can fall inside the line, so the line
// is composed straight into the buffer: the same bytes the queueing gives,
// without a call per piece.  Short values are copied in one fixed-size
// step of 8, 16 or 32 bytes; bytes
// written past a piece lie in the room left and are written over by the
// next piece or never counted.
constexpr std::uint32_t COPY_SLACK = 32;

// The longest line the record can give: every field at its full width with
// two enclosure bytes, the separators and CR LF.  Counted in 64 bits, so no
// layout makes it wrap (the layout keeps it within 32 bits besides).
inline std::uint64_t LineBound(const WorkArea *wa) {
  std::uint64_t ullBound = 2;
  for (std::uint32_t i = 0; i < wa->uiFieldCount; ++i) ullBound += wa->lpFields[i].uiLen + 3ull;
  return ullBound;
}

// Copies n bytes to pDst (which has n + COPY_SLACK bytes of room): one
// copy of 8, 16 or 32 bytes when n fits it and that many bytes can be read
// at pSrc.
inline std::uint8_t *CopyPiece(std::uint8_t *pDst, const std::uint8_t *pSrc, std::uint32_t n,
                               const std::uint8_t *pSrcEnd) {
  const std::ptrdiff_t lReadable = pSrcEnd - pSrc;
  if (n <= 8 && lReadable >= 8) {
    std::memcpy(pDst, pSrc, 8);
  } else if (n <= 16 && lReadable >= 16) {
    std::memcpy(pDst, pSrc, 16);
  } else if (n <= 32 && lReadable >= 32) {
    std::memcpy(pDst, pSrc, 32);
  } else {
    std::memcpy(pDst, pSrc, n);
  }
  return pDst + n;
}

// A field text's blanks at either end, by the one trim (base/trim.h,
// eight bytes at a time).
// Length of a field text without its trailing blanks.
inline std::uint32_t WithoutTrailingBlanks(const std::uint8_t *pText, std::uint32_t ulLen) {
  const std::string_view text(reinterpret_cast<const char *>(pText), ulLen);
  return static_cast<std::uint32_t>(base::TrimRight(text, base::BLANKS).size());
}

// Number of leading blanks of a field text.
inline std::uint32_t LeadingBlanks(const std::uint8_t *pText, std::uint32_t ulLen) {
  const std::string_view text(reinterpret_cast<const char *>(pText), ulLen);
  return ulLen - static_cast<std::uint32_t>(base::TrimLeft(text, base::BLANKS).size());
}

// Composes the record's line at the buffer position (the room is known to
// suffice) and advances the position past it.
void ComposeLine(WorkArea *wa, VrgAreaExt *ext) {
  const std::uint8_t cEnclosure = ext->cEnclosure;
  const std::uint8_t cSeparator = vrg::SeparatorFor(cEnclosure);
  const std::uint8_t *pRecordEnd = wa->pRecord + wa->ulRecordLength;
  std::uint8_t *pOut = ext->pBuffer + ext->ulBufferPos;
  for (std::uint32_t i = 0; i < wa->uiFieldCount; ++i) {
    if (i != 0) *pOut++ = cSeparator;
    const FieldDescriptor &field = wa->lpFields[i];
    const std::uint8_t *pText = wa->pRecord + wa->pFieldOffsets[i];
    switch (field.uiType) {
      case TYPE_DATE:
      case TYPE_FLOAT:
      case TYPE_LOGIC: {
        const std::uint32_t ulSkip = LeadingBlanks(pText, field.uiLen);
        pOut = CopyPiece(pOut, pText + ulSkip, field.uiLen - ulSkip, pRecordEnd);
        break;
      }
      case TYPE_STRING:
        if (cEnclosure != 0) *pOut++ = cEnclosure;
        pOut = CopyPiece(pOut, pText, WithoutTrailingBlanks(pText, field.uiLen), pRecordEnd);
        if (cEnclosure != 0) *pOut++ = cEnclosure;
        break;
      default:  // a type whose content is never written
        break;
    }
  }
  *pOut++ = vrg::BYTE_CR;
  *pOut++ = vrg::BYTE_LF;
  ext->ulBufferPos = static_cast<std::uint32_t>(pOut - ext->pBuffer);
}

constexpr std::uint8_t LINE_END[2] = {vrg::BYTE_CR, vrg::BYTE_LF};
constexpr std::uint8_t END_MARKER[1] = {vrg::BYTE_END};

// Queues the record buffer as one record line of the table's current mode
// (cEnclosure read now, so a change on an open table takes effect at the
// next line):
//   1. before every field but the first, the separator of the mode;
//   2. by field type: date, numeric and logical from the first non-blank
//      byte to the end of the width; character with trailing blanks dropped,
//      between two enclosure bytes in enclosure mode; any other type nothing;
//   3. CR LF.
// When the buffer has room for the longest line the record can give, the
// line is composed in place; else it is queued piece by piece, flushing
// full buffers on the way.  Both give the same bytes and the same writes.
// Then clears fRecordChanged and sets fLineQueued, and answers true.  After
// an earlier failed write it queues nothing and answers false; when a write
// fails while the line is queued it answers false at once, leaving
// fRecordChanged set.
bool VrgQueueLine(WorkArea *wa, VrgAreaExt *ext) {
  if (ext->fWriteFailed != 0) return false;

  if (ext->ulBufferSize - ext->ulBufferPos >= LineBound(wa) + COPY_SLACK) {
    ComposeLine(wa, ext);
    wa->fRecordChanged = 0;
    ext->fLineQueued = 1;
    return true;
  }

  const std::uint8_t cEnclosure = ext->cEnclosure;
  const std::uint8_t cSeparator = vrg::SeparatorFor(cEnclosure);
  for (std::uint32_t i = 0; i < wa->uiFieldCount; ++i) {
    if (i != 0 && !VrgQueueBytes(wa, ext, &cSeparator, 1)) return false;

    const FieldDescriptor &field = wa->lpFields[i];
    const std::uint8_t *pText = wa->pRecord + wa->pFieldOffsets[i];
    std::uint32_t ulLen = field.uiLen;
    switch (field.uiType) {
      case TYPE_DATE:
      case TYPE_FLOAT:
      case TYPE_LOGIC:
        while (ulLen != 0 && *pText == vrg::BYTE_BLANK) {
          ++pText;
          --ulLen;
        }
        if (!VrgQueueBytes(wa, ext, pText, ulLen)) return false;
        break;
      case TYPE_STRING:
        while (ulLen != 0 && pText[ulLen - 1] == vrg::BYTE_BLANK) --ulLen;
        if (cEnclosure != 0 && !VrgQueueBytes(wa, ext, &cEnclosure, 1)) return false;
        if (!VrgQueueBytes(wa, ext, pText, ulLen)) return false;
        if (cEnclosure != 0 && !VrgQueueBytes(wa, ext, &cEnclosure, 1)) return false;
        break;
      default:  // a type whose content is never written
        break;
    }
  }
  if (!VrgQueueBytes(wa, ext, LINE_END, sizeof(LINE_END))) return false;

  wa->fRecordChanged = 0;
  ext->fLineQueued = 1;
  return true;
}

}  // namespace

// Ends the pending record and starts a blank one.
//  - On a table being written with a record pending (fRecordChanged), the
//    record's line is queued first; when that fails the failure's status is
//    answered and the record buffer is left as it was.
//  - The whole record buffer (when there is one) is then filled with blanks
//    and 0 is answered.  fRecordChanged is not set: the blank record becomes
//    pending only when a value is put into it.
//  - On any other table (opened for reading, or not open) nothing is queued
//    or written.
// The parent's append is not called; ulUnused is not read.
extern "C" VrgStatus VRG_CALL VrgAppend(WorkArea *wa, std::uint32_t /*ulUnused*/) {
  const VrgAreaExt *ext = VrgAreaExtAt(wa);
  if (ext->ucMode == VRG_WRITING && wa->fRecordChanged != 0) {
    const VrgStatus status = vrg::VrgQueueRecord(wa);
    if (status != 0) return status;
  }
  if (wa->pRecord != nullptr) RtFill(wa->pRecord, vrg::BYTE_BLANK, wa->ulRecordLength);
  return 0;
}

namespace vrg {

// Queues the record buffer of a table being written as one record line (see
// VrgQueueLine) and answers 0; after a failed write, this one or an
// earlier one, it raises the write failure instead.  On a table not being
// written it does nothing.
VrgStatus VrgQueueRecord(WorkArea *wa) {
  VrgAreaExt *ext = VrgAreaExtAt(wa);
  if (ext->ucMode != VRG_WRITING) return 0;
  return VrgQueueLine(wa, ext) ? 0 : VrgRaiseWriteFailure(wa);
}

// Ends the output of a created table at close:
//   1. a pending record (fRecordChanged) is queued as its line;
//   2. after a failed write (earlier or in step 1) nothing is written;
//   3. when at least one line was queued, the filled part of the I/O buffer
//      is written in one call (translated first when the setting rule says
//      so), then the end marker 0x1A alone, untranslated, in a second call;
//      a table that never got a line stays an empty file.
// Answers true when all of it reached the file; false after a failed write,
// which the caller raises once it has released the table.
bool VrgFinishWriting(WorkArea *wa) {
  VrgAreaExt *ext = VrgAreaExtAt(wa);
  if (wa->fRecordChanged != 0 && !VrgQueueLine(wa, ext)) return false;
  if (ext->fWriteFailed != 0) return false;
  if (ext->fLineQueued == 0) return true;

  if (ext->ulBufferPos != 0) {
    if (!VrgFlushBuffer(wa, ext, ext->ulBufferPos)) return false;
    ext->ulBufferPos = 0;
  }
  if (RtFileWrite(wa->hFile, END_MARKER, sizeof(END_MARKER)) >= sizeof(END_MARKER)) return true;
  ext->fWriteFailed = 1;
  return false;
}

}  // namespace vrg
