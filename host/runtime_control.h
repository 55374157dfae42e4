// runtime_control.h - what the host double's runtime offers besides the 24
// services: host values as C++ sees them, the release of values, settings,
// call records and fault injection for tests and tools.
//
// The runtime is one shared library (BRELOM.DLL on Windows, libbrelom.so
// elsewhere); the driver imports the services from it and the host links
// this control interface from the same library, so both see one state.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/host_records.h"

#if defined(_WIN32) && defined(VRG_BUILDING_RUNTIME)
#define BRELOM_API __declspec(dllexport)
#elif defined(_WIN32)
#define BRELOM_API __declspec(dllimport)
#else
#define BRELOM_API __attribute__((visibility("default")))
#endif

namespace brelom {

// ---- Host values -------------------------------------------------------
// Values made by services live in the runtime's value pool until released.
// A host releases what a call made once it has used the answer:
//   auto mark = brelom::ValueMark(); ...call...; use value; ReleaseValues(mark);
BRELOM_API std::size_t ValueMark();
BRELOM_API void ReleaseValues(std::size_t mark);
BRELOM_API std::size_t LiveValues();  // values not yet released

BRELOM_API VrgWord MakeString(const std::string &s);  // a string value
BRELOM_API std::string StringOf(VrgWord strValue);    // its characters, whole length
BRELOM_API VrgWord MakeFloat(double d);               // a float value
// Dates are day values; 0 is the empty date.  Text form is YYYYMMDD.
BRELOM_API VrgWord MakeDate(std::uint32_t yyyymmdd);  // 0 for the empty date
BRELOM_API std::string NameOf(VrgWord symName);       // text of a name object

// A value's contents as a host reads them, inline, since a host reads
// every value of every record: a string's characters in place (valid as
// long as the value; the length word stands just before them), a float's
// number, a date as YYYYMMDD (0 for empty).  value_pool.cpp lays the
// values out so.
inline std::string_view CharactersOf(VrgWord strValue) {
  if (!strValue) return std::string_view();
  const char *chars = reinterpret_cast<const char *>(strValue);
  std::uint32_t length;
  std::memcpy(&length, chars - sizeof length, sizeof length);
  return std::string_view(chars, length);
}
inline double FloatOf(VrgWord floatValue) {
  return floatValue ? *reinterpret_cast<const double *>(floatValue) : 0.0;
}
inline std::uint32_t DateOf(VrgWord dateValue) {
  return static_cast<std::uint32_t>(dateValue);
}

// ---- Settings ----------------------------------------------------------
BRELOM_API void SetSetting1(bool on);  // host setting 1: translate buffers

// ---- Records of calls --------------------------------------------------
struct AssertCall {
  std::string expr, message, source;
  std::uint32_t line;
};
struct TransferCall {
  enum Kind { READ, WRITE, TRANSLATE_IN, TRANSLATE_OUT, SEEK, OPEN, CLOSE } kind;
  VrgHandle handle;      // file calls
  std::uint32_t count;   // bytes asked for / translated
  std::uint32_t result;  // bytes read or written
};
BRELOM_API const std::vector<AssertCall> &Asserts();
BRELOM_API const std::vector<TransferCall> &Transfers();
BRELOM_API void ClearRecords();  // asserts and transfers
// Recording is on at start; a benchmark turns it off so that millions of
// transfers leave no trace in memory.
BRELOM_API void SetRecording(bool on);

// ---- Memory accounting -------------------------------------------------
// Every RtAlloc is its own exact-size block with guard bytes, checked at
// RtFree (a damaged guard aborts the process with a message).
struct AllocStats {
  std::uint64_t allocs;  // RtAlloc calls that gave a block
  std::uint64_t frees;   // RtFree calls
  std::uint64_t live;    // blocks not given back
};
BRELOM_API AllocStats Allocations();

// ---- Files in memory ---------------------------------------------------
// While memory files are on, RtFileOpen opens and creates files in the
// runtime's memory instead of the file system, under the same resolved
// names and with the same answers: handles above 0, -1 for a file that
// does not exist, 0 at the end of the file, a failed read on a file
// created for writing, nothing written to a file opened for reading, and
// the fault injection below.  Handles of either kind stay served by every
// file service whatever the switch says later.  A memory file never grows
// past 64 MiB: a write beyond that falls short, as at a file size limit.
BRELOM_API void SetMemoryFiles(bool on);
// Makes (or overwrites) the memory file `name` with exactly `bytes`.
BRELOM_API void PutMemoryFile(const std::string &name, const std::string &bytes);
// The bytes of memory file `name`; false (bytes emptied) when there is none.
BRELOM_API bool GetMemoryFile(const std::string &name, std::string &bytes);
// Removes every memory file; a file still open stays readable and
// writable through its handle until it is closed.
BRELOM_API void ClearMemoryFiles();
// Files of either kind opened by RtFileOpen and not yet closed.
BRELOM_API std::size_t OpenFiles();

// ---- A file the host created itself -----------------------------------
// A host that makes a table's file itself (new, exclusively, under a name
// of its own choosing) hands it to the runtime before the driver creates
// the table there, so that the name is never opened a second time and no
// link planted at it is followed.  AdoptForCreate keeps a duplicate of
// `fd` (the caller's descriptor stays the caller's to close); the next
// RtFileOpen that creates exactly `name` (the name as resolved, extension
// included) writes through that duplicate, as a file it opened itself,
// and opens nothing.  Any other RtFileOpen, every RtFileClose and the next
// AdoptForCreate close an adoption still waiting; fd -1 only closes it.
// Answers false (errno set, nothing waiting) when `fd` cannot be kept.
BRELOM_API bool AdoptForCreate(const std::string &name, int fd);
// Whether an adoption waits for its create.
BRELOM_API bool AdoptionWaiting();

// ---- A byte range presented as a whole file ---------------------------
// A host that works a table in pieces, each in a process of its own,
// presents one piece to the driver as the whole file: the next RtFileOpen
// that opens exactly `name` (as resolved) for reading reads the `length`
// bytes of `fd` from `offset` on, as a file of that size (its end is the
// range's end; seeks stay inside it), and opens nothing.  The bytes are
// read at their offsets (pread) through a duplicate of `fd`, so that any
// number of processes read the same open file at once, none moving
// another's position.  The next RtFileOpen of anything else, every
// RtFileClose and the next PresentRange drop a presentation still
// waiting; fd -1 only drops it.  Answers false (errno set) when `fd`
// cannot be kept, or where the C library cannot make such a file
// (Windows: ENOSYS).
BRELOM_API bool PresentRange(const std::string &name, int fd, std::uint64_t offset,
                             std::uint64_t length);

// ---- The bytes each read delivered --------------------------------------
// A host that looks at a table's bytes beside the driver (its lines) sees
// those the driver's reads were handed instead of reading the file a second
// time: while a watch is set, every RtFileRead of a real file that delivers
// bytes hands them to `watch`, with `context`, the handle and the file
// position they were read from, before the driver sees them (a translation
// the driver makes comes after).  The bytes are valid during the call only.
// A memory file is not watched; nullptr ends the watch.
using ReadWatch = void (*)(void *context, VrgHandle handle, std::uint64_t position,
                           const void *bytes, std::uint32_t count);
BRELOM_API void WatchReads(ReadWatch watch, void *context);

// The bytes RtFileRead has answered so far, every file together: how far
// a host that reads one table has got through it (its progress).
BRELOM_API std::uint64_t BytesRead();

// ---- Fault injection ---------------------------------------------------
// The Nth call (counted from 1 since the last ResetFaults) of a service
// answers as `how` says; with `fromThenOn` every later call does too.
// Calls are counted whether or not a fault is armed.
//   FAIL   RtFileOpen answers -1; RtFileRead reads nothing and answers
//          0xFFFFFFFF; RtFileWrite writes nothing and answers 0;
//          RtFileSeek leaves the position and answers -1; RtAlloc answers
//          null (any allocation can be made to fail by its index);
//          RtFileClose releases the handle and keeps the data, as a system
//          close that reports an error still ends the handle.
//   SHORT  RtFileRead delivers half the bytes asked for (at least one)
//          and answers that count; RtFileWrite writes the first half of
//          its bytes and answers that count.
//   OVER   RtFileRead reads as asked and answers one more than asked.
// A way of answering that a service has not falls back to FAIL.
// CONVERT counts the conversions between values and text; a call made to
// fail answers as no ordinary value would make it: RtLongToText and
// RtFloatToText a text of '*' (the number does not fit), RtDateToText an
// empty text, RtTextToNumber a float that is not a number, RtTextToDate the
// empty date.
enum class Service { OPEN, READ, WRITE, SEEK, ALLOC, CLOSE, CONVERT };
enum class Answer { FAIL, SHORT, OVER };
BRELOM_API void FailAt(Service s, std::uint64_t nth, bool fromThenOn = false,
                       Answer how = Answer::FAIL);
BRELOM_API std::uint64_t CallCount(Service s);
BRELOM_API void ResetFaults();  // disarm, zero the counts, reads whole again

// Every read not made to fail delivers at most `limit(nth, asked)` bytes
// (at least one), nth counting reads from 1 since ResetFaults: a file
// service whose reads fall short at any length, as pipes and network files
// do.  An empty function delivers whole reads again.
BRELOM_API void ShapeReads(
    std::function<std::uint32_t(std::uint64_t nth, std::uint32_t asked)> limit);

// The system's error number (errno) of the last RtFileOpen, RtFileRead,
// RtFileWrite or RtFileSeek: 0 when that call succeeded or its failure was
// injected, so a host can add the system's reason to a failure it reports.
BRELOM_API int LastFileError();

}  // namespace brelom
