// host_records.h - the records the driver and the host exchange.
//
// These are the host's records: the work area, the field descriptor, the
// open request, the value cell and the failure record, plus the 92-slot
// method table and the driver's own extension of every work area.  On the
// 32-bit Windows target every word is 32 bits and the layout is exact (see
// the static_asserts at the end).  In a 64-bit build the words that carry a
// pointer, a handle or a host value are pointer-wide; every other word
// stays 32 bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/platform.h"

// A word that carries a host value (string, date, float, name object).  The
// driver never looks inside one except where a service says so.
using VrgWord = std::uintptr_t;

// A file handle of the host runtime; -1 means no file.
using VrgHandle = std::intptr_t;
constexpr VrgHandle VRG_NO_FILE = -1;

// Status of every method: 0 for success.
using VrgStatus = std::int32_t;

// Type codes: value tags of a ValueCell and field types of a FieldDescriptor.
enum : std::uint32_t {
  TYPE_LONG = 1,
  TYPE_DATE = 2,
  TYPE_FLOAT = 3,
  TYPE_STRING = 7,
  TYPE_LOGIC = 8,
  TYPE_HANDLE = 18,
  TYPE_SKIPPED = 33,
};

// Information codes answered by the driver itself; others go to the parent.
enum : std::uint32_t {
  INFO_FIXED_FALSE = 1,   // answers the logical false
  INFO_FIXED_ZERO = 3,    // answers the LONG 0
  INFO_GETENCLOSURE = 5,  // stores the enclosure byte into the caller's buffer
  INFO_SETENCLOSURE = 6,  // takes the first byte of the caller's text
  INFO_FILEHANDLE = 23,   // answers the file handle
  INFO_FILENAME = 24,     // answers the file name as a string value
  INFO_VERSION = 102,     // answers the LONG 770
};

// Method slots the driver overrides or calls.
enum : std::uint32_t {
  SLOT_EOF = 1,
  SLOT_GOTOP = 6,
  SLOT_SKIP = 8,
  SLOT_ADDFIELD = 11,
  SLOT_APPEND = 12,
  SLOT_DELETE = 14,
  SLOT_DELETED = 15,
  SLOT_GETVALUE = 22,
  SLOT_PUTVALUE = 27,
  SLOT_RECNO = 31,
  SLOT_SETFIELDEXTENT = 32,
  SLOT_CLOSE = 34,
  SLOT_CREATE = 35,
  SLOT_INFO = 36,
  SLOT_NEW = 37,
  SLOT_OPEN = 38,
  SLOT_STRUCTSIZE = 40,
  SLOT_SYSNAME = 41,
  SLOT_SETTLE = 54,  // host's own: settles pending work before the record number is read
  SLOT_ERROR = 76,   // host's own: raises a failure record
  SLOT_EXIT = 91,
  METHOD_COUNT = 92,
};

struct WorkArea;
struct FieldDescriptor;
struct OpenInfo;
struct ValueCell;
struct ErrorRecord;

// A slot holds any method; it is called through the type of its slot.
using VrgMethod = VrgStatus(VRG_CALL *)();

struct MethodTable {
  VrgMethod slot[METHOD_COUNT];
};

// The signatures of the slots, by the kind of arguments they take.
using MethodArea = VrgStatus(VRG_CALL *)(WorkArea *);                      // 6, 14, 34, 37, 54
using MethodAreaCount = VrgStatus(VRG_CALL *)(WorkArea *, std::uint32_t);  // 12, 32
using MethodSkip = VrgStatus(VRG_CALL *)(WorkArea *, std::int32_t);        // 8
using MethodField = VrgStatus(VRG_CALL *)(WorkArea *, FieldDescriptor *);  // 11
using MethodOpen = VrgStatus(VRG_CALL *)(WorkArea *, OpenInfo *);          // 35, 38
using MethodFlag = VrgStatus(VRG_CALL *)(WorkArea *, std::uint32_t *);     // 1, 15, 40
using MethodCell = VrgStatus(VRG_CALL *)(WorkArea *, ValueCell *);         // 31
using MethodText = VrgStatus(VRG_CALL *)(WorkArea *, char *);              // 41
using MethodValue = VrgStatus(VRG_CALL *)(WorkArea *, std::uint32_t, ValueCell *);    // 22, 27, 36
using MethodError = VrgStatus(VRG_CALL *)(WorkArea *, ErrorRecord *, std::uint32_t);  // 76
using MethodExit = VrgStatus(VRG_CALL *)(std::uint32_t *);                            // 91

// Reads a slot as the method type F.  The cast goes through the generic
// function pointer type void(*)(), the one the compiler accepts between
// unrelated function types.
template <typename F>
inline F SlotAs(const MethodTable &table, std::uint32_t slot) {
  return reinterpret_cast<F>(reinterpret_cast<void(VRG_CALL *)()>(table.slot[slot]));
}

// One field of a table, as the host describes it.  The driver reads the
// type, width and decimals and may rewrite the width of date and logical
// fields; the other words belong to the host.
struct FieldDescriptor {
  std::uint32_t ulHost0;
  std::uint32_t ulHost1;
  std::uint32_t uiType;  // field type code
  std::uint32_t uiLen;   // width in bytes
  std::uint32_t uiDec;   // decimals of a numeric field
  std::uint32_t ulHost5;
  std::uint32_t ulHost6;
  std::uint32_t ulHost7;
};

// A table to open or create.
struct OpenInfo {
  std::uint32_t ulHost0;  // host's; not read
  char szFileName[260];   // the name as the user gave it
  char szExtension[260];  // default extension; ".VRG" is put in by open when empty
};

// One host value: payload and tag.
struct ValueCell {
  VrgWord ulValue;       // integer, handle, or a host value made by a service
  std::uint32_t uiType;  // TYPE_ tag
};

// The host's failure record: 25 words, numbered 0 to 24.
struct ErrorRecord {
  const char *pszSubSystem;  // 0: "VIRGA"
  std::uint32_t ulSiteCode;  // 1: the driver's code of the failure
  std::uint32_t ulKindCode;  // 2: the host's category
  std::uint32_t ulWord3;
  std::uint32_t ulLevel;  // 4: 2 in every raised record
  std::uint32_t ulWord5;  // 5: 1 in every record the driver fills
  std::uint32_t ulWord6;  // 6: 1 in every raised record
  std::uint32_t ulWord7;
  std::uint32_t ulWord8;
  std::uint32_t ulWord9;
  const char *pszFile;  // 10: "VIRGA.RDD", registration failure only
  std::uint32_t ulWord11;
  std::uint32_t ulWord12;  // 12: 1 for failures of the table's file
  std::uint32_t ulWord13;
  std::uint32_t ulWord14;
  std::uint32_t ulWord15;
  std::uint32_t ulWord16;
  std::uint32_t ulWord17;
  std::uint32_t ulWord18;
  std::uint32_t ulWord19;
  std::uint32_t uiArgType;  // 20: tag of a refused value
  std::uint32_t ulWord21;
  std::uint32_t ulWord22;
  std::uint32_t ulWord23;
  std::uint32_t ulWord24;
};

// The host's work area.  The driver's fields come in this order; the host
// keeps words of its own after them.  The driver's extension lies at the
// registration's offset from the start (see VrgAreaExtAt), after every part
// registered before it.
struct WorkArea {
  std::uint32_t uiRddIndex;       // registration serving this area; written by the host
  std::uint32_t uiFieldCount;     // fields added so far; counted by the parent
  FieldDescriptor *lpFields;      // the fields, index 0 first
  std::uint32_t fTop;             // set by open and go-top
  std::uint32_t fEof;             // set by the reader at the end of the data
  std::uint32_t fPending;         // host's: slot 54 runs before the record number is read
  MethodTable methods;            // the area's own table: close, slot 54, error method
  std::uint32_t *pFieldOffsets;   // start of each field in the record buffer
  std::uint32_t ulRecordLength;   // 1 + sum of the widths
  std::uint32_t ulRecNo;          // current record number
  VrgHandle hFile;                // table's file, -1 for none
  VrgWord symFileName;            // name object of the resolved file name
  std::uint32_t fRecordChanged;   // a value was put into the record
  std::uint8_t *pRecord;          // record buffer, ulRecordLength bytes
  std::uint32_t fRecordLoaded;    // record buffer holds the current line
  std::uint32_t fOpenSetting;     // host setting 1 was on at open or create
  std::uint32_t ulHostWords[16];  // host's own
};

// What the I/O buffer of a table is serving.
enum : std::uint8_t {
  VRG_IDLE = 0,     // no table, or a table being torn down
  VRG_READING = 1,  // opened: the buffer holds read-ahead
  VRG_WRITING = 2,  // created: the buffer holds queued output
};

// The driver's private part of every work area.  All zero in a new area.
struct VrgAreaExt {
  std::uint8_t *pBuffer;       // I/O buffer, ulBufferSize bytes
  std::uint32_t ulBufferSize;  // 4096
  std::uint32_t ulBufferLen;   // reading: valid bytes of the last read
  std::uint32_t ulBufferPos;   // next byte to read, or next free byte when writing
  std::uint8_t cEnclosure;     // enclosure byte; 0 selects blank mode
  std::uint8_t ucMode;         // VRG_IDLE, VRG_READING or VRG_WRITING
  std::uint8_t fLineQueued;    // writing: at least one line was queued
  std::uint8_t fWriteFailed;   // writing: a write fell short; nothing more is written
  std::uint8_t *pScratch;      // ulRecordLength bytes for checking a value before it is stored
  std::uint32_t ulFieldSlots;  // entries of pFieldOffsets: the fields announced
};

#if defined(_WIN32) && defined(__i386__)
static_assert(sizeof(ErrorRecord) == 100, "ErrorRecord is 25 words");
static_assert(sizeof(ValueCell) == 8, "ValueCell is 2 words");
static_assert(sizeof(FieldDescriptor) == 32, "FieldDescriptor is 8 words");
static_assert(sizeof(MethodTable) == 368, "MethodTable is 92 words");
static_assert(offsetof(ErrorRecord, pszFile) == 40, "word 10");
static_assert(offsetof(ErrorRecord, ulWord12) == 48, "word 12");
static_assert(offsetof(ErrorRecord, uiArgType) == 80, "word 20");
static_assert(offsetof(FieldDescriptor, uiType) == 8, "third word");
static_assert(offsetof(OpenInfo, szFileName) == 4, "after the host word");
static_assert(offsetof(WorkArea, uiFieldCount) == 4, "");
static_assert(offsetof(WorkArea, lpFields) == 8, "");
static_assert(offsetof(WorkArea, fTop) == 12, "");
static_assert(offsetof(WorkArea, fEof) == 16, "");
static_assert(offsetof(WorkArea, fPending) == 20, "");
static_assert(offsetof(WorkArea, methods) == 24, "");
static_assert(offsetof(WorkArea, pFieldOffsets) == 392, "");
static_assert(offsetof(WorkArea, ulRecordLength) == 396, "");
static_assert(offsetof(WorkArea, ulRecNo) == 400, "");
static_assert(offsetof(WorkArea, hFile) == 404, "");
static_assert(offsetof(WorkArea, symFileName) == 408, "");
static_assert(offsetof(WorkArea, fRecordChanged) == 412, "");
static_assert(offsetof(WorkArea, pRecord) == 416, "");
static_assert(offsetof(WorkArea, fRecordLoaded) == 420, "");
static_assert(offsetof(WorkArea, fOpenSetting) == 424, "");
static_assert(offsetof(VrgAreaExt, ulBufferSize) == 4, "");
static_assert(offsetof(VrgAreaExt, ulBufferLen) == 8, "");
static_assert(offsetof(VrgAreaExt, ulBufferPos) == 12, "");
static_assert(offsetof(VrgAreaExt, cEnclosure) == 16, "");
static_assert(sizeof(VrgAreaExt) == 28, "");
#else
static_assert(sizeof(FieldDescriptor) == 32, "FieldDescriptor is 8 words");
static_assert(sizeof(MethodTable) == 92 * sizeof(void *), "MethodTable is 92 pointers");
#endif
