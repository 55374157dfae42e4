// engine.h - the engine's internal routines, shared between its files.
//
// Nothing here is exported; the host reaches the engine only through the
// methods of frame/methods.h.
#pragma once

#include <cstdint>

#include "frame/host_records.h"

namespace vrg {

// Reads the next line of an opened table into the record buffer: blanks the
// buffer, parses the line over the field areas, skips the rest of the line.
// Sets fRecordLoaded, and fEof at the end of the data.  Answers 0, or the
// error method's answer to a failed read.
VrgStatus VrgReadRecord(WorkArea *wa);

// Queues the record buffer of a created table as one record line into the
// I/O buffer and clears fRecordChanged; the file sees the bytes only when a
// full buffer must make room, or at close.  Answers 0, or the error
// method's answer to a failed write.
VrgStatus VrgQueueRecord(WorkArea *wa);

// At close of a created table: queues the pending record, writes what is
// queued and then the end marker when a line was queued.  Raises nothing:
// answers true when all of it reached the file, false after a failed write
// (this one or an earlier one), which the caller raises once it has
// released the table.
bool VrgFinishWriting(WorkArea *wa);

// Attaches the file of an open or create request: opens it with `ulMode`
// (raising `uiSite` when it cannot be opened), names it, and lets the
// parent's method in `uiParentSlot` attach its part (the area's own close
// runs when that fails).  Answers true when the table may go on; otherwise
// *pStatus holds the method's answer (the error method's, or the parent's).
bool VrgAttachFile(WorkArea *wa, OpenInfo *pInfo, std::uint32_t ulMode, std::uint32_t uiSite,
                   std::uint32_t uiParentSlot, VrgStatus *pStatus);

// Allocates the record buffer, the scratch record and the I/O buffer of an
// opened or created table and normalises its enclosure byte.  Answers false,
// holding none of them, when RtAlloc cannot give one.
bool VrgAttachBuffers(WorkArea *wa, VrgAreaExt *ext);

// Closes the file of an open or create whose buffers could not be taken
// (hFile -1) and raises that method's failure `uiSite` (word 12 set).
VrgStatus VrgDetachAfterNoRoom(WorkArea *wa, std::uint32_t uiSite);

// Gives back every buffer the table holds and resets the extension's I/O
// state, so the work area can serve a new table.
void VrgReleaseBuffers(WorkArea *wa, VrgAreaExt *ext);

}  // namespace vrg
