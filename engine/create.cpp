// create.cpp - VrgCreate (placeholder until the writer lands).
#include "frame/methods.h"

extern "C" VRG_EXPORT VrgStatus VRG_CALL VrgCreate(WorkArea *wa, OpenInfo *pInfo) {
  (void)wa;
  (void)pInfo;
  return 0;
}
