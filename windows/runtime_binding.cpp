// runtime_binding.cpp - vrg.exe's binding of its runtime: every entry of
// VRG_RUNTIME_ENTRIES taken from the loaded BRELOM.DLL with GetProcAddress
// (by name where it has one, else by ordinal).
//
// Linked into vrg.exe alone (vrg_windows_tool); the test programs import
// the runtime as any program does.  It registers itself with the tool's
// loading of the runtime (cli/table/driver_location.h), which calls it
// with the module loaded by its full path before anything calls the
// runtime.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/table/driver_location.h"
#include "windows/runtime_entries.h"

extern "C" void vrg_runtime_unbound() {
  std::fputs("vrg: the runtime BRELOM.DLL was called before it was loaded\n", stderr);
  std::_Exit(1);
}

namespace {

// An empty text when every entry is bound; else what the runtime lacks.
std::string BindRuntime(void *module) {
  for (const RuntimeEntry *e = VRG_RUNTIME_ENTRIES; e->slot != nullptr; ++e) {
    const char *key =
        e->name != nullptr ? e->name : MAKEINTRESOURCEA(static_cast<WORD>(e->ordinal));
    FARPROC entry = GetProcAddress(static_cast<HMODULE>(module), key);
    if (entry == nullptr)
      return e->name != nullptr ? std::string("it has no ") + e->name
                                : "it has no entry " + std::to_string(e->ordinal);
    *e->slot = reinterpret_cast<void *>(entry);
  }
  return {};
}

[[maybe_unused]] const bool registered = (vrgcli::UseRuntimeBinding(BindRuntime), true);

}  // namespace
