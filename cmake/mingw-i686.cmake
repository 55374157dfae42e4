# mingw-i686.cmake - cross build for 32-bit Windows with Debian's mingw-w64
# compilers (the -posix ones: their thread support is what GoogleTest needs).
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
#
# Programs built here run under Wine (CTest starts them through it), and
# every binary links the GCC runtime, the C++ library and winpthread
# statically, so that nothing needs a MinGW runtime DLL at run time.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(VRG_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${VRG_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VRG_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VRG_MINGW_PREFIX}-windres)
set(CMAKE_DLLTOOL ${VRG_MINGW_PREFIX}-dlltool)
set(CMAKE_OBJDUMP ${VRG_MINGW_PREFIX}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${VRG_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Test programs run under Wine, quietly, in a prefix of the build's own.
find_program(VRG_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VRG_WINE})
