// driver_loader.cpp - the host's loading and registration of the driver.
//
// The driver library is found at the path the build gives in
// VRG_DRIVER_PATH, at the one in the environment variable VRG_DRIVER, or at
// the one the host chose with Driver::UsePath.
// It is loaded once per process and never unloaded.  A library that cannot
// be loaded ends the process with a message: nothing a host does can go on
// without its driver.
#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "host/host.h"
#include "host/host_state.h"
#include "host/windows_error.h"

#ifndef VRG_DRIVER_PATH
#define VRG_DRIVER_PATH ""
#endif

namespace host {
namespace {

constexpr std::uint32_t HOST_VERSION = 770;  // the interface version this host speaks

std::uint32_t extOffsets[1024];  // by registration index

using InitEntry = VrgStatus(VRG_CALL *)(std::uint32_t, MethodTable *, std::uint32_t *,
                                        std::uint32_t, ErrorRecord *);

}  // namespace

namespace detail {

void RecordExtOffset(std::uint32_t uiIndex, std::uint32_t uiOffset) {
  if (uiIndex < 1024) extOffsets[uiIndex] = uiOffset;
}

std::uint32_t ExtOffset(std::uint32_t uiIndex) {
  return uiIndex < 1024 ? extOffsets[uiIndex] : 0;
}

}  // namespace detail

namespace {

// The path given to Driver::UsePath, empty until then.
std::string &ChosenPath() {
  static std::string path;
  return path;
}

}  // namespace

Driver &Driver::Get() {
  static Driver driver;
  return driver;
}

void Driver::UsePath(const std::string &path) {
  ChosenPath() = path;
}

Driver::Driver() {
  const char *path = std::getenv("VRG_DRIVER");
  if (!path || !*path) path = VRG_DRIVER_PATH;
  if (!ChosenPath().empty()) path = ChosenPath().c_str();
#if defined(_WIN32)
  handle_ = reinterpret_cast<void *>(LoadLibraryA(path));
  if (!handle_) {
    const std::string reason = WindowsErrorText(GetLastError());
    std::fprintf(stderr, "host: cannot load the driver %s (%s)\n", path, reason.c_str());
    std::exit(2);
  }
#else
  handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    std::fprintf(stderr, "host: cannot load the driver %s: %s\n", path, dlerror());
    std::exit(2);
  }
#endif
}

void *Driver::Symbol(const char *name) const {
#if defined(_WIN32)
  return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
  return dlsym(handle_, name);
#endif
}

// The parent's table is put into *pTable, then RDDINIT runs over it.  On
// success the running size passed in is recorded as the extension's offset
// for the index.
VrgStatus Driver::Register(std::uint32_t uiVersion, std::uint32_t uiIndex,
                           std::uint32_t *puiAreaSize, ErrorRecord *pError, MethodTable *pTable) {
  auto init = reinterpret_cast<InitEntry>(Symbol("RDDINIT"));
  if (!init) {
    std::fprintf(stderr, "host: the driver has no RDDINIT\n");
    std::exit(2);
  }
  *pTable = parent::Table();
  const std::uint32_t uiOffset = puiAreaSize ? *puiAreaSize : 0;
  const VrgStatus status = init(uiVersion, pTable, puiAreaSize, uiIndex, pError);
  if (status == 0) detail::RecordExtOffset(uiIndex, uiOffset);
  return status;
}

const MethodTable &Driver::Registered() {
  if (!registered_) {
    std::uint32_t uiSize = static_cast<std::uint32_t>(sizeof(WorkArea)) + detail::PARENT_PART;
    ErrorRecord err{};
    if (Register(HOST_VERSION, RegisteredIndex(), &uiSize, &err, &table_) != 0) {
      std::fprintf(stderr, "host: the driver refused its registration (site %u)\n", err.ulSiteCode);
      std::exit(2);
    }
    registered_ = true;
  }
  return table_;
}

}  // namespace host
