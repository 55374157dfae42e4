// reader.cpp - placeholder reader: every line reads as an empty record.
#include "engine/engine.h"
#include "frame/host_services.h"

namespace vrg {

// Blanks the record buffer and marks it loaded.
VrgStatus VrgReadRecord(WorkArea *wa) {
  RtFill(wa->pRecord, 0x20, wa->ulRecordLength);
  wa->fRecordLoaded = 1;
  return 0;
}

}  // namespace vrg
