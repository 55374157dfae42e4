# cross_build.cmake - what the 32-bit Windows build adds to the project.
#
# Included by the top-level CMakeLists.txt when the target system is
# Windows (see cmake/mingw-i686.cmake).  It provides:
#   - brelom_imports: the import library of BRELOM.DLL, made at build time
#     with dlltool from windows/BRELOM.def, that binds the driver to the 24
#     services by ordinal;
#   - vrg_windows_driver(target): turns the driver target into VIRGA.RDD,
#     exporting exactly the entries of frame/exports.def;
#   - vrg_windows_runtime(target): turns the host double's runtime into
#     BRELOM.DLL, exporting the services at the ordinals of BRELOM.def;
#   - vrg_windows_tool(target runtime): vrg.exe, which imports nothing from
#     BRELOM.DLL and binds its calls itself once it has loaded it;
#   - GoogleTest built from Debian's sources with the cross compiler;
#   - a Wine prefix inside the build folder, made at build time, through
#     which CTest runs every test program.
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
  message(FATAL_ERROR "the Windows build is for 32-bit x86 only (use cmake/mingw-i686.cmake)")
endif()

set(VRG_WINDOWS_DIR ${CMAKE_SOURCE_DIR}/windows)
set(VRG_BRELOM_DEF ${VRG_WINDOWS_DIR}/BRELOM.def)
set(VRG_EXPORTS_DEF ${CMAKE_SOURCE_DIR}/frame/exports.def)

# Programs and libraries in one folder: the loader finds BRELOM.DLL beside
# the program that needs it, and the driver beside both.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# ---- The runtime's import library, by ordinal ----------------------------
if(NOT CMAKE_DLLTOOL)
  find_program(CMAKE_DLLTOOL i686-w64-mingw32-dlltool REQUIRED)
endif()
set(VRG_BRELOM_IMPLIB ${CMAKE_BINARY_DIR}/windows/libBRELOM-ordinals.a)
add_custom_command(
  OUTPUT ${VRG_BRELOM_IMPLIB}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/windows
  COMMAND ${CMAKE_DLLTOOL} --machine i386 --input-def ${VRG_BRELOM_DEF}
          --dllname BRELOM.DLL --output-lib ${VRG_BRELOM_IMPLIB}
  DEPENDS ${VRG_BRELOM_DEF}
  COMMENT "Import library of BRELOM.DLL (services by ordinal)"
  VERBATIM)
add_custom_target(brelom_implib DEPENDS ${VRG_BRELOM_IMPLIB})
add_library(brelom_imports INTERFACE)
target_link_libraries(brelom_imports INTERFACE ${VRG_BRELOM_IMPLIB})
add_dependencies(brelom_imports brelom_implib)

# The driver: VIRGA.RDD, its exports from frame/exports.def alone (a .def
# file turns off every other export), its services from BRELOM.DLL by
# ordinal, and no MinGW runtime DLL among its imports.
function(vrg_windows_driver target)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME VIRGA PREFIX "" SUFFIX ".RDD"
                                             IMPORT_PREFIX "" IMPORT_SUFFIX ".RDD.a")
  target_sources(${target} PRIVATE ${VRG_EXPORTS_DEF})
  target_link_libraries(${target} PRIVATE brelom_imports)
  target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${VRG_BRELOM_IMPLIB})
  # For every 32-bit x86 processor: no MMX or SSE anywhere, but in the
  # functions marked for SSE2 that the reader chooses at run time.
  target_compile_options(${target} PRIVATE -march=pentiumpro -mno-mmx -mno-sse)
endfunction()

# The host double's runtime: BRELOM.DLL with the services at the ordinals of
# BRELOM.def (by ordinal only) and its C++ control interface by name (the
# functions marked BRELOM_API).  Programs that link it get an import library
# made by the linker from the same list.
#
# The link also writes the list of every export, by name and by ordinal,
# from which vrg.exe takes its entry points (vrg_windows_tool).
set(VRG_BRELOM_EXPORTS ${CMAKE_BINARY_DIR}/windows/BRELOM-exports.def)
function(vrg_windows_runtime target)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME BRELOM PREFIX "" SUFFIX ".DLL")
  target_sources(${target} PRIVATE ${VRG_BRELOM_DEF})
  target_compile_definitions(${target} PRIVATE VRG_BUILDING_RUNTIME)
  target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++
                      -Wl,--output-def,${VRG_BRELOM_EXPORTS})
endfunction()

# The tool imports nothing from BRELOM.DLL, so that a vrg.exe copied alone
# starts and says where it looked for its runtime rather than dying in the
# loader.  Every import slot and jump an import library would give is
# defined in runtime_entries.cpp, written from the runtime's list of
# exports (windows/runtime_entries.cmake), and linked as an object ahead of
# the libraries, so the runtime's import library that they bring gives
# nothing.  The tool loads the runtime by its full path from its own
# folder before its first call into it and fills the slots
# (windows/runtime_binding.cpp, cli/table/driver_location.h).  A delay-load
# import library (dlltool --output-delaylib) would do the same by itself,
# but the linker here leaves its slots empty (the first call jumps to 0).
function(vrg_windows_tool target runtime)
  set(entries ${CMAKE_BINARY_DIR}/windows/runtime_entries.cpp)
  add_custom_command(
    OUTPUT ${entries}
    COMMAND ${CMAKE_COMMAND} -DDEF=${VRG_BRELOM_EXPORTS} -DOUT=${entries}
            -P ${VRG_WINDOWS_DIR}/runtime_entries.cmake
    DEPENDS ${runtime} ${VRG_WINDOWS_DIR}/runtime_entries.cmake
    COMMENT "Entry points of BRELOM.DLL for vrg.exe"
    VERBATIM)
  # Made here, compiled with the tool wherever it is defined.
  add_custom_target(${target}_runtime_entries DEPENDS ${entries})
  add_dependencies(${target} ${target}_runtime_entries)
  target_sources(${target} PRIVATE ${entries} ${VRG_WINDOWS_DIR}/runtime_binding.cpp)
endfunction()

# ---- Running programs under Wine -----------------------------------------
# The prefix lives in the build folder and is made by the build, so that
# tests started in parallel never race to make it.  No dialogs: the .NET
# and HTML engines Wine would offer to install are turned off.
find_program(VRG_WINE wine REQUIRED)
set(VRG_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(VRG_WINE_ENV WINEPREFIX=${VRG_WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${VRG_WINE_ENV} ${VRG_WINE})
add_custom_command(
  OUTPUT ${VRG_WINEPREFIX}/system.reg
  COMMAND ${CMAKE_COMMAND} -E env ${VRG_WINE_ENV} ${VRG_WINE} wineboot --init
  COMMAND ${CMAKE_COMMAND} -E env ${VRG_WINE_ENV} wineserver --wait
  COMMENT "Wine prefix for the tests"
  VERBATIM)
add_custom_target(wine_prefix ALL DEPENDS ${VRG_WINEPREFIX}/system.reg)

# ---- GoogleTest, built with the cross compiler ---------------------------
# tests/ asks for GTest with find_package; cmake/cross-gtest answers it with
# the targets made here.
if(VRG_BUILD_TESTS)
  set(VRG_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
  if(NOT EXISTS ${VRG_GTEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "no GoogleTest sources in ${VRG_GTEST_SOURCE} (Debian package googletest)")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${VRG_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  list(APPEND CMAKE_MODULE_PATH ${CMAKE_SOURCE_DIR}/cmake/cross-gtest)
endif()

# ---- The package for users ------------------------------------------------
# virga-windows/ (and virga-windows.zip) in the build folder: VIRGA.RDD at
# its top, and vrg.exe with the host double's BRELOM.DLL in vrg/.  That
# BRELOM.DLL must never lie beside an application: it bears the name of the
# host runtime's own library and would stand in for it.  vrg.exe loads it
# from its own folder by its full path before it loads the library, so the
# library's imports bind to it wherever the library lies.  Beside them the
# package explains itself: README.txt and LICENSE.txt, with CR LF line ends
# for the Windows editors, and the example tables with their layouts,
# which README.txt's first commands read.  Debug sections are left out of
# the copies.
set(VRG_PACKAGE_EXAMPLES customers.vrg customers.spec stock.vrg stock.spec prices.csv)
function(vrg_windows_package driver runtime tool)
  set(dir ${CMAKE_BINARY_DIR}/virga-windows)
  set(zip ${CMAKE_BINARY_DIR}/virga-windows.zip)
  set(texts ${CMAKE_BINARY_DIR}/windows/package-texts)
  find_program(VRG_MINGW_STRIP ${VRG_MINGW_PREFIX}-strip REQUIRED)
  configure_file(${VRG_WINDOWS_DIR}/README.txt ${texts}/README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(${CMAKE_SOURCE_DIR}/LICENSE ${texts}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  set(examples "")
  set(members "")
  foreach(name IN LISTS VRG_PACKAGE_EXAMPLES)
    list(APPEND examples ${CMAKE_SOURCE_DIR}/examples/${name})
    list(APPEND members examples/${name})
  endforeach()
  add_custom_command(
    OUTPUT ${zip}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${dir}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}/vrg ${dir}/examples
    COMMAND ${VRG_MINGW_STRIP} --strip-debug -o ${dir}/VIRGA.RDD $<TARGET_FILE:${driver}>
    COMMAND ${VRG_MINGW_STRIP} --strip-debug -o ${dir}/vrg/BRELOM.DLL $<TARGET_FILE:${runtime}>
    COMMAND ${VRG_MINGW_STRIP} --strip-debug -o ${dir}/vrg/vrg.exe $<TARGET_FILE:${tool}>
    COMMAND ${CMAKE_COMMAND} -E copy ${texts}/README.txt ${texts}/LICENSE.txt ${dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${examples} ${dir}/examples
    COMMAND ${CMAKE_COMMAND} -E rm -f ${zip}
    COMMAND ${CMAKE_COMMAND} -E chdir ${dir} ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip
            VIRGA.RDD vrg/vrg.exe vrg/BRELOM.DLL README.txt LICENSE.txt ${members}
    DEPENDS ${driver} ${runtime} ${tool} ${texts}/README.txt ${texts}/LICENSE.txt ${examples}
    COMMENT "Package virga-windows: VIRGA.RDD, vrg/, README.txt, LICENSE.txt, examples/"
    VERBATIM)
  add_custom_target(windows_package ALL DEPENDS ${zip})
endfunction()
