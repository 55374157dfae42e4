// driver_location.h - where `vrg` finds the driver library and, on
// Windows, its runtime.
#pragma once

#include <string>

namespace vrgcli {

// Chooses the driver library before anything loads it, and loads it.
// `driverOption` is the --driver PATH of the command line, or empty.
//
// Natively an empty option means the VRG_DRIVER environment variable, else
// the installed library where the install puts it relative to vrg's own
// folder (../lib/virga/libvirga.so: a copy of the install tree anywhere
// finds its own), else the build's library (a vrg run in its build tree).  On Windows an empty
// option means VIRGA.RDD in vrg.exe's own folder, else in the folder above
// it; and before the library, the host double's runtime BRELOM.DLL is
// loaded by its full path from vrg.exe's own folder, so that the library's
// imports bind to that runtime wherever the library lies, and no runtime
// of the same name found elsewhere can stand in for it.
//
// Throws TableError naming what is missing when the library or the
// runtime cannot be found or loaded.
void LocateDriver(const std::string &driverOption);

// The runtime, before anything calls it.  On Windows vrg.exe imports
// nothing from BRELOM.DLL (windows/cross_build.cmake): this loads
// BRELOM.DLL by its full path from vrg.exe's own folder, checks it is the
// one in use and binds the tool's calls to it (the binding registered with
// UseRuntimeBinding), so that a vrg.exe copied alone says where the
// runtime was looked for.  Throws TableError naming that file.  Natively
// the runtime is linked: nothing to do.
void LoadRuntime();

// How a program that imports nothing from the runtime binds its calls to
// the loaded module: answers "" when bound, else what the runtime lacks.
// vrg.exe registers one (windows/runtime_binding.cpp) before main; a
// program that links the runtime registers none.
using RuntimeBinding = std::string (*)(void *module);
void UseRuntimeBinding(RuntimeBinding binding);

// Standard input, output and error carry bytes unchanged: on Windows they
// are put in binary mode (no CR added before LF, no 0x1A taken as the end
// of input); elsewhere they already are.
void UseBinaryStandardStreams();

}  // namespace vrgcli
