# check_tool_imports.cmake - vrg.exe imports nothing from BRELOM.DLL, so
# that it starts without it and loads it itself by its full path
# (cross_build.cmake, vrg_windows_tool).
#   cmake -DOBJDUMP=... -DBINARY=vrg.exe [-DRUNTIME=BRELOM.DLL] -P check_tool_imports.cmake
# RUNTIME names the DLL that must not be imported (a test of the check
# names one the tool does import).
if(NOT RUNTIME)
  set(RUNTIME BRELOM.DLL)
endif()
execute_process(COMMAND ${OBJDUMP} -p ${BINARY} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "objdump -p ${BINARY} failed")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" names "${dump}")
if(NOT names)
  message(FATAL_ERROR "no imports read from ${BINARY}")
endif()
foreach(name IN LISTS names)
  string(REPLACE "DLL Name: " "" dll "${name}")
  string(TOUPPER "${dll}" upper)
  string(TOUPPER "${RUNTIME}" runtime)
  if(upper STREQUAL runtime)
    message(FATAL_ERROR "${BINARY} imports from ${dll}")
  endif()
endforeach()
message(STATUS "imports: ${names}")
