// errors.h - building and raising the driver's failure records.
//
// A failure is raised by filling a record (subsystem "VIRGA", site, kind,
// level 2) and handing it to the work area's error method (slot 76).  The
// method that raised returns the error method's answer unchanged and does
// nothing further.
#pragma once

#include <cstdint>

#include "frame/host_records.h"

// Site codes: where in the driver a failure arose.
enum : std::uint32_t {
  SITE_OPEN = 1101,          // the file cannot be opened
  SITE_CREATE = 1104,        // the file cannot be created
  SITE_READ = 1110,          // the file cannot be read
  SITE_WRITE = 1111,         // the file cannot be written in full
  SITE_REGISTRATION = 1115,  // the host cannot be served
  SITE_TYPE = 1120,          // field type not served, or value not accepted
  SITE_OVERFLOW = 1121,      // number does not fit its field
};

// Kind codes: the host's category of a failure.
enum : std::uint32_t {
  KIND_NONE = 0,
  KIND_VERSION = 21,
  KIND_READ = 23,
  KIND_WRITE = 24,
  KIND_TYPE = 33,
  KIND_OVERFLOW = 34,
};

extern const char VRG_SUBSYSTEM[];  // "VIRGA"
extern const char VRG_FILENAME[];   // "VIRGA.RDD"

// Raises a failure on `wa` and answers the error method's result.  `fFile`
// sets word 12 (failures of the table's file); `uiArgType` is the tag of a
// refused value, else 0.
VrgStatus VrgRaise(WorkArea *wa, std::uint32_t uiSite, std::uint32_t uiKind, bool fFile,
                   std::uint32_t uiArgType = 0);
