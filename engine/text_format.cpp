// text_format.cpp - the translation rule for whole I/O buffers.
//
// A buffer is translated only for a table opened or created while host
// setting 1 was off, and only while the setting is on at the moment of the
// transfer.  The setting is asked anew for every transfer, never for a table
// that had it on at open or create.
#include "engine/text_format.h"

#include "frame/host_services.h"

namespace vrg {

// Answers true when the buffer being transferred now is to be translated.
// Queries host setting 1 only when fOpenSetting is 0.
bool TranslateNow(std::uint32_t fOpenSetting) {
  return fOpenSetting == 0 && RtGetSetting(1, 0, 0) != 0;
}

}  // namespace vrg
