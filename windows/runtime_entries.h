// runtime_entries.h - the entry points of BRELOM.DLL that vrg.exe binds
// itself once it has loaded the runtime by its full path (see
// windows/runtime_entries.cmake, which writes the table, and
// windows/runtime_binding.cpp, which fills it).
#pragma once

struct RuntimeEntry {
  void **slot;       // the import slot every call goes through
  unsigned ordinal;  // the export's ordinal
  const char *name;  // its name, or nullptr when it is exported by ordinal alone
};

// Every export of the runtime, ended by an entry without a slot.
extern const RuntimeEntry VRG_RUNTIME_ENTRIES[];

// Where every slot points until the binding: says the runtime was called
// before it was loaded, and ends the process.
extern "C" void vrg_runtime_unbound();
