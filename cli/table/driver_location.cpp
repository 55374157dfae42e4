// driver_location.cpp - finding the driver library and its runtime (see
// driver_location.h).
#include "cli/table/driver_location.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "cli/errors.h"
#include "host/host.h"
#include "host/windows_error.h"

namespace vrgcli {
namespace {

namespace fs = std::filesystem;

RuntimeBinding runtimeBinding = nullptr;  // constant: set before main runs

#if defined(_WIN32)
constexpr char DRIVER_NAME[] = "VIRGA.RDD";
constexpr char RUNTIME_NAME[] = "BRELOM.DLL";

// The folder of the running vrg.exe.
fs::path ProgramFolder() {
  char buf[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  if (n == 0 || n >= sizeof buf) throw TableError("cannot tell the folder of vrg.exe");
  return fs::path(std::string(buf, n)).parent_path();
}

// Loads the runtime from vrg.exe's folder by its full path, and checks that
// the runtime the process holds under that name is that one.
void LoadRuntimeFrom(const fs::path &folder) {
  const fs::path runtime = folder / RUNTIME_NAME;
  HMODULE h = LoadLibraryA(runtime.string().c_str());
  if (!h) {
    const std::string reason = host::WindowsErrorText(GetLastError());
    throw TableError("cannot load the runtime " + runtime.string() + " (" + reason +
                     "); it belongs beside vrg.exe");
  }
  char buf[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameA(GetModuleHandleA(RUNTIME_NAME), buf, sizeof buf);
  std::error_code ec;
  if (n == 0 || !fs::equivalent(fs::path(std::string(buf, n)), runtime, ec))
    throw TableError("the runtime in use is " + std::string(buf, n) + ", not " + runtime.string());
  if (runtimeBinding != nullptr) {
    const std::string lack = runtimeBinding(h);
    if (!lack.empty()) throw TableError("cannot use the runtime " + runtime.string() + ": " + lack);
  }
}

void LoadDriver(const std::string &path) {
  if (!LoadLibraryA(path.c_str())) {
    const std::string reason = host::WindowsErrorText(GetLastError());
    throw TableError("cannot load the driver " + path + " (" + reason + ")");
  }
}
#else
#ifndef VRG_DRIVER_FROM_PROGRAM
#define VRG_DRIVER_FROM_PROGRAM ""
#endif

// The installed driver, where the install puts it relative to the folder of
// the running vrg (VRG_DRIVER_FROM_PROGRAM, "../lib/virga/libvirga.so"), so
// that a copy of the whole install tree finds its own library; empty when
// there is none there (a build tree, a vrg copied alone).
std::string InstalledDriver() {
  if (!*VRG_DRIVER_FROM_PROGRAM) return {};
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const fs::path candidate = program.parent_path() / VRG_DRIVER_FROM_PROGRAM;
  return fs::is_regular_file(candidate, ec) ? candidate.lexically_normal().string() : "";
}

void LoadDriver(const std::string &path) {
  if (!dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
    throw TableError("cannot load the driver " + path + ": " + dlerror());
}
#endif

}  // namespace

void LocateDriver(const std::string &driverOption) {
  std::string path = driverOption;
#if defined(_WIN32)
  const fs::path folder = ProgramFolder();
  if (path.empty()) {
    std::error_code ec;
    for (const fs::path &candidate : {folder / DRIVER_NAME, folder.parent_path() / DRIVER_NAME}) {
      if (fs::is_regular_file(candidate, ec)) {
        path = candidate.string();
        break;
      }
    }
    if (path.empty())
      throw TableError(std::string("no ") + DRIVER_NAME + " in " + folder.string() + " or " +
                       folder.parent_path().string() + " (name the library with --driver PATH)");
  }
  LoadRuntimeFrom(folder);
#else
  const char *environment = std::getenv("VRG_DRIVER");
  if (path.empty() && !(environment && *environment)) path = InstalledDriver();
#endif
  if (path.empty()) return;  // the host's own choice
  LoadDriver(path);
  host::Driver::UsePath(path);
}

void UseRuntimeBinding(RuntimeBinding binding) {
  runtimeBinding = binding;
}

void LoadRuntime() {
#if defined(_WIN32)
  LoadRuntimeFrom(ProgramFolder());
#endif
}

void UseBinaryStandardStreams() {
#if defined(_WIN32)
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
}

}  // namespace vrgcli
