// runtime_control.h - what the host double's runtime offers besides the 24
// services: host values as C++ sees them, the release of values, settings,
// call records and fault injection for tests and tools.
//
// The runtime is one shared library (BRELOM.DLL on Windows, libbrelom.so
// elsewhere); the driver imports the services from it and the host links
// this control interface from the same library, so both see one state.
#pragma once

#include <cstdint>
#include <string>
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
BRELOM_API double FloatOf(VrgWord floatValue);
// Dates are day values; 0 is the empty date.  Text form is YYYYMMDD.
BRELOM_API VrgWord MakeDate(std::uint32_t yyyymmdd);  // 0 for the empty date
BRELOM_API std::uint32_t DateOf(VrgWord dateValue);   // YYYYMMDD, 0 for empty
BRELOM_API std::string NameOf(VrgWord symName);       // text of a name object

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

// ---- Fault injection ---------------------------------------------------
// The Nth call (counted from 1 since the last ResetFaults) of a service
// fails: RtFileOpen answers -1, RtFileRead answers 0xFFFFFFFF, RtFileWrite
// writes nothing and answers 0, RtFileSeek does not move and answers -1,
// RtAlloc answers null (any allocation can be made to fail by its index).
// With `fromThenOn` every later call fails too.  Calls are counted whether
// or not a fault is armed.
enum class Service { OPEN, READ, WRITE, SEEK, ALLOC };
BRELOM_API void FailAt(Service s, std::uint64_t nth, bool fromThenOn = false);
BRELOM_API std::uint64_t CallCount(Service s);
BRELOM_API void ResetFaults();  // disarm and zero the counts

// ---- Files -------------------------------------------------------------
BRELOM_API std::size_t OpenFiles();  // files opened by RtFileOpen and not yet closed

}  // namespace brelom
