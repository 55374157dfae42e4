// platform.h - calling convention and export marks shared by the driver and
// the host double.
//
// Every method the host calls through a method table, every exported entry
// point and every host service uses VRG_CALL: __stdcall on 32-bit Windows,
// the platform default everywhere else.  VRG_EXPORT marks the 22 entry
// points the library exports; nothing else of the driver is visible.
#pragma once

#if defined(_WIN32) && defined(__i386__)
#define VRG_CALL __stdcall
#else
#define VRG_CALL
#endif

#if defined(_WIN32)
#define VRG_EXPORT
#else
#define VRG_EXPORT __attribute__((visibility("default")))
#endif
