# check_sse2.cmake - checks that a built 32-bit library runs SSE (and MMX)
# instructions only inside the functions chosen for them at run time.
#
#   cmake -DOBJDUMP=... -DBINARY=VIRGA.RDD [-DALLOWED=Sse2] -P check_sse2.cmake
#
# The library is built for processors without SSE2; only functions whose
# name contains ALLOWED (default "Sse2") may use the XMM or MMX registers or
# the instructions of those extensions that name no register.  Passes when,
# in `objdump -d`, every such instruction lies in an allowed function and at
# least one allowed function uses them (so the check cannot pass because
# the fast path is gone); fails with one line per offending function
# otherwise.
cmake_minimum_required(VERSION 3.25)

foreach(var OBJDUMP BINARY)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_sse2: ${var} is not set")
  endif()
endforeach()
if(NOT DEFINED ALLOWED)
  set(ALLOWED Sse2)
endif()

get_filename_component(name ${BINARY} NAME)
set(disassembly ${CMAKE_CURRENT_BINARY_DIR}/${name}.${ALLOWED}.disassembly)  # one per check: they may run at once
execute_process(COMMAND ${OBJDUMP} -d ${BINARY} OUTPUT_FILE ${disassembly}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "check_sse2: ${OBJDUMP} -d ${BINARY} failed")
endif()

# Function headers ("0040100c <_name>:") and the instructions in question.
set(vector_instruction "%x?mm[0-7]|\t(mfence|lfence|sfence|movnti|clflush|prefetch[a-z0-9]*|ldmxcsr|stmxcsr|fisttp[a-z]*|maskmovq|emms)[ \t]")
file(STRINGS ${disassembly} lines REGEX "^[0-9a-f]+ <.*>:$|${vector_instruction}")

set(function "")
set(allowed_uses 0)
set(offenders "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-f]+ <(.*)>:$")
    set(function "${CMAKE_MATCH_1}")
  elseif(function MATCHES "${ALLOWED}")
    math(EXPR allowed_uses "${allowed_uses} + 1")
  elseif(NOT "${function}" IN_LIST offenders)
    list(APPEND offenders "${function}")
    string(STRIP "${line}" instruction)
    message(SEND_ERROR "SSE or MMX instruction outside the run-time choice, in ${function}: ${instruction}")
  endif()
endforeach()
if(allowed_uses EQUAL 0)
  message(SEND_ERROR "no function named like '${ALLOWED}' uses SSE2: the fast path is missing")
endif()
if(offenders STREQUAL "" AND allowed_uses GREATER 0)
  message(STATUS "check_sse2: ${allowed_uses} SSE2 instructions, all inside functions named like '${ALLOWED}'")
endif()
