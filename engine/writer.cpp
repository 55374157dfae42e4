// writer.cpp - the writer (placeholder until the real code lands).
#include "engine/engine.h"
#include "frame/methods.h"

extern "C" VRG_EXPORT VrgStatus VRG_CALL VrgAppend(WorkArea *wa, std::uint32_t ulUnused) {
  (void)wa;
  (void)ulUnused;
  return 0;
}

namespace vrg {

VrgStatus VrgWriteRecord(WorkArea *wa) {
  (void)wa;
  return 0;
}

VrgStatus VrgWriteBytes(WorkArea *wa, const std::uint8_t *pBytes, std::uint32_t ulCount) {
  (void)wa;
  (void)pBytes;
  (void)ulCount;
  return 0;
}

VrgStatus VrgFinishWriting(WorkArea *wa) {
  (void)wa;
  return 0;
}

}  // namespace vrg
