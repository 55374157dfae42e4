// put_value.cpp - VrgPutValue (placeholder until the real code lands).
#include "frame/methods.h"

extern "C" VRG_EXPORT VrgStatus VRG_CALL VrgPutValue(WorkArea *wa, std::uint32_t uiIndex,
                                                     ValueCell *pCell) {
  (void)wa;
  (void)uiIndex;
  (void)pCell;
  return 0;
}
