// runtime_records.cpp - host setting 1, the assertion service, the merging
// of method tables and the records of calls kept for tests.
//
// Records are kept while recording is on (the default); a benchmark turns
// it off so that millions of transfers leave nothing behind.
#include <cstdint>
#include <string>
#include <vector>

#include "frame/host_services.h"
#include "host/runtime_control.h"
#include "host/runtime_state.h"

namespace {

struct Records {
  bool recording = true;
  bool setting1 = false;
  std::vector<brelom::AssertCall> asserts;
  std::vector<brelom::TransferCall> transfers;
};

Records &TheRecords() {
  static Records *records = new Records;
  return *records;
}

}  // namespace

namespace brelom::detail {

void RecordTransfer(TransferCall::Kind kind, VrgHandle h, std::uint32_t count,
                    std::uint32_t result) {
  Records &r = TheRecords();
  if (r.recording) r.transfers.push_back(TransferCall{kind, h, count, result});
}

void RecordAssert(const char *expr, const char *message, const char *source, std::uint32_t line) {
  Records &r = TheRecords();
  if (r.recording)
    r.asserts.push_back(
        AssertCall{expr ? expr : "", message ? message : "", source ? source : "", line});
}

}  // namespace brelom::detail

namespace brelom {

void SetSetting1(bool on) {
  TheRecords().setting1 = on;
}
const std::vector<AssertCall> &Asserts() {
  return TheRecords().asserts;
}
const std::vector<TransferCall> &Transfers() {
  return TheRecords().transfers;
}
void ClearRecords() {
  TheRecords().asserts.clear();
  TheRecords().transfers.clear();
}
void SetRecording(bool on) {
  TheRecords().recording = on;
}

}  // namespace brelom

// Setting 1 answers 1 when SetSetting1(true) was called, else 0; every
// other setting answers 0.
extern "C" VRG_SERVICE std::uint32_t VRG_CALL RtGetSetting(std::uint32_t ulId, std::uint32_t ul1,
                                                           std::uint32_t ul2) {
  (void)ul1;
  (void)ul2;
  return ulId == 1 && TheRecords().setting1 ? 1u : 0u;
}

// Records the broken contract and returns; the caller goes on.
extern "C" VRG_SERVICE void VRG_CALL RtAssertFailed(const char *pszExpr, const char *pszMessage,
                                                    const char *pszSource, std::uint32_t ulLine) {
  brelom::detail::RecordAssert(pszExpr, pszMessage, pszSource, ulLine);
}

// For each of the first ulCount slots: the override where it is non-null,
// else the source's entry.  pDst may be pSrc.
extern "C" VRG_SERVICE void VRG_CALL RtMergeMethods(MethodTable *pDst, const MethodTable *pSrc,
                                                    const MethodTable *pOverrides,
                                                    std::uint32_t ulCount) {
  if (ulCount > METHOD_COUNT) ulCount = METHOD_COUNT;
  for (std::uint32_t i = 0; i < ulCount; ++i)
    pDst->slot[i] = pOverrides->slot[i] ? pOverrides->slot[i] : pSrc->slot[i];
}
