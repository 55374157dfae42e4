# check_tables.cmake - checks the export and import tables of a built
# Windows library against the definition files they must follow.
#
#   cmake -DOBJDUMP=... -DBINARY=VIRGA.RDD -DEXPORTS_DEF=frame/exports.def
#         -DIMPORTS_DEF=windows/BRELOM.def [-DSAME_ADDRESS=RDDINIT=_VrgInit@20]
#         [-DSYSTEM_DLLS=KERNEL32.dll;msvcrt.dll] [-DMUTATE=...]
#         -P check_tables.cmake
#
# Passes when, as `objdump -p` reads the file:
#   - the library exports exactly the entries of EXPORTS_DEF, each by its
#     name and at its ordinal, and nothing else (no export without a name);
#   - each pair NAME=OTHER of SAME_ADDRESS (and any two entries of the
#     definition that name the same internal symbol) share one address;
#   - it imports from the library named in IMPORTS_DEF by ordinal only, and
#     exactly the ordinals listed there;
#   - every other library it imports from is one of SYSTEM_DLLS (so no
#     MinGW runtime DLL: libgcc, libstdc++ and winpthread are linked in).
# Fails with one line per difference otherwise.
#
# MUTATE alters the expectations before the comparison, so that a test can
# show the check fails where it must: drop-export:NAME, move-import:ORD
# (expects ORD+1 instead), same-address:A=B (one more pair) or
# system-dlls:A,B (narrows the allowed list).
cmake_minimum_required(VERSION 3.25)

foreach(var OBJDUMP BINARY EXPORTS_DEF IMPORTS_DEF)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_tables: ${var} is not set")
  endif()
endforeach()
if(NOT DEFINED SYSTEM_DLLS)
  set(SYSTEM_DLLS KERNEL32.dll msvcrt.dll ntdll.dll USER32.dll ADVAPI32.dll)
endif()

# Splits a text into a list of lines.  List separators and brackets in the
# text would confuse CMake's lists, so ';' becomes '#' and square brackets
# become parentheses.
function(split_lines text out)
  string(REPLACE ";" "#" text "${text}")
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  string(REPLACE "\r" "" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Parses a module-definition file: sets <prefix>_LIBRARY, <prefix>_NAMES (in
# file order), and for each name <prefix>_ORD_<name>, <prefix>_SYM_<name>
# (the internal symbol, the name itself when no "=" is given).
function(parse_def path prefix)
  file(READ "${path}" text)
  split_lines("${text}" lines)
  set(in_exports FALSE)
  set(names "")
  set(library "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*$" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    if(line MATCHES "^LIBRARY[ \t]+\"?([^ \t\"]+)")
      set(library "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^EXPORTS$")
      set(in_exports TRUE)
    elseif(in_exports AND line MATCHES "^([^ \t=]+)([ \t]*=[ \t]*([^ \t]+))?[ \t]+@[ \t]*([0-9]+)")
      set(name "${CMAKE_MATCH_1}")
      set(sym "${CMAKE_MATCH_3}")
      if(sym STREQUAL "")
        set(sym "${name}")
      endif()
      if(name IN_LIST names)
        message(FATAL_ERROR "${path}: ${name} is listed twice")
      endif()
      list(APPEND names "${name}")
      set(${prefix}_ORD_${name} "${CMAKE_MATCH_4}" PARENT_SCOPE)
      set(${prefix}_SYM_${name} "${sym}" PARENT_SCOPE)
    elseif(in_exports)
      message(FATAL_ERROR "${path}: entry without an ordinal: ${line}")
    endif()
  endforeach()
  if(names STREQUAL "")
    message(FATAL_ERROR "${path}: no EXPORTS entries")
  endif()
  set(${prefix}_LIBRARY "${library}" PARENT_SCOPE)
  set(${prefix}_NAMES "${names}" PARENT_SCOPE)
endfunction()

parse_def("${EXPORTS_DEF}" EXP)
parse_def("${IMPORTS_DEF}" IMP)
if(IMP_LIBRARY STREQUAL "")
  message(FATAL_ERROR "${IMPORTS_DEF}: no LIBRARY line names the runtime")
endif()

set(expected_imports "")
foreach(name IN LISTS IMP_NAMES)
  list(APPEND expected_imports "${IMP_ORD_${name}}")
endforeach()

# ---- Mutations (for the check's own tests) -------------------------------
foreach(m IN LISTS MUTATE)
  if(m MATCHES "^drop-export:(.+)$")
    list(REMOVE_ITEM EXP_NAMES "${CMAKE_MATCH_1}")
  elseif(m MATCHES "^move-import:([0-9]+)$")
    math(EXPR moved "${CMAKE_MATCH_1} + 1")
    list(TRANSFORM expected_imports REPLACE "^${CMAKE_MATCH_1}$" "${moved}")
  elseif(m MATCHES "^same-address:(.+=.+)$")
    list(APPEND SAME_ADDRESS "${CMAKE_MATCH_1}")
  elseif(m MATCHES "^system-dlls:(.+)$")
    string(REPLACE "," ";" SYSTEM_DLLS "${CMAKE_MATCH_1}")
  else()
    message(FATAL_ERROR "check_tables: unknown mutation ${m}")
  endif()
endforeach()

# ---- Reading the tables --------------------------------------------------
execute_process(COMMAND "${OBJDUMP}" -p "${BINARY}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc
                ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${BINARY} failed: ${err}")
endif()
split_lines("${dump}" lines)

set(mode "")
set(base 0)
set(eat_ordinals "")   # every ordinal of the export address table
set(export_names "")   # every exported name
set(import_dlls "")    # every library imported from
foreach(line IN LISTS lines)
  if(line MATCHES "^Export Address Table -- Ordinal Base +([0-9]+)")
    set(base "${CMAKE_MATCH_1}")
    set(mode eat)
  elseif(line MATCHES "^\\(Ordinal/Name Pointer\\) Table")
    set(mode names)
  elseif(line MATCHES "^[ \t]*DLL Name: (.+)$")
    set(dll "${CMAKE_MATCH_1}")
    string(TOUPPER "${dll}" key)
    list(APPEND import_dlls "${dll}")
    set(IMPORTS_${key} "")
    set(mode imports)
  elseif(line MATCHES "^(The |PE File|There is)")
    set(mode "")
  elseif(mode STREQUAL "eat" AND line MATCHES
         "^\t\\( *[0-9]+\\) \\+base\\( *([0-9]+)\\) ([0-9a-fA-F]+) ")
    list(APPEND eat_ordinals "${CMAKE_MATCH_1}")
    set(RVA_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  elseif(mode STREQUAL "names" AND line MATCHES
         "^\t\\( *([0-9]+)\\) \\+base\\( *([0-9]+)\\) +([0-9a-fA-F]+ +)?([^ ]+)$")
    # The layout of newer objdumps: index, ordinal, hint, name.
    list(APPEND export_names "${CMAKE_MATCH_4}")
    set(NAME_ORD_${CMAKE_MATCH_4} "${CMAKE_MATCH_2}")
  elseif(mode STREQUAL "names" AND line MATCHES "^\t\\( *([0-9]+)\\) ([^ ]+)$")
    math(EXPR ord "${CMAKE_MATCH_1} + ${base}")
    list(APPEND export_names "${CMAKE_MATCH_2}")
    set(NAME_ORD_${CMAKE_MATCH_2} "${ord}")
  elseif(mode STREQUAL "imports" AND line MATCHES "^\t([0-9a-fA-F]+)\t +([0-9]+) +(.*)$")
    set(vma "${CMAKE_MATCH_1}")
    set(num "${CMAKE_MATCH_2}")
    set(member "${CMAKE_MATCH_3}")
    if(member STREQUAL "<none>" OR vma MATCHES "^[89a-fA-F][0-9a-fA-F]{7}$")
      list(APPEND IMPORTS_${key} "#${num}")
    else()
      list(APPEND IMPORTS_${key} "${member}")
    endif()
  endif()
endforeach()

set(problems "")
macro(problem text)
  list(APPEND problems "${text}")
endmacro()

# ---- Exports -------------------------------------------------------------
set(expected_ordinals "")
foreach(name IN LISTS EXP_NAMES)
  set(ord "${EXP_ORD_${name}}")
  list(APPEND expected_ordinals "${ord}")
  if(NOT name IN_LIST export_names)
    problem("missing export ${name} (ordinal ${ord})")
  elseif(NOT NAME_ORD_${name} EQUAL ord)
    problem("export ${name} has ordinal ${NAME_ORD_${name}}, not ${ord}")
  endif()
endforeach()
foreach(name IN LISTS export_names)
  if(NOT name IN_LIST EXP_NAMES)
    problem("unexpected export ${name} (ordinal ${NAME_ORD_${name}})")
  endif()
endforeach()
foreach(ord IN LISTS eat_ordinals)
  if(NOT ord IN_LIST expected_ordinals)
    problem("unexpected entry at ordinal ${ord}")
  endif()
endforeach()

# Entries that must be one function.
set(pairs "${SAME_ADDRESS}")
foreach(a IN LISTS EXP_NAMES)
  foreach(b IN LISTS EXP_NAMES)
    if(a STRLESS b AND EXP_SYM_${a} STREQUAL EXP_SYM_${b})
      list(APPEND pairs "${a}=${b}")
    endif()
  endforeach()
endforeach()
foreach(pair IN LISTS pairs)
  if(pair MATCHES "^([^=]+)=(.+)$")
    set(a "${CMAKE_MATCH_1}")
    set(b "${CMAKE_MATCH_2}")
    set(rva_a "${RVA_${NAME_ORD_${a}}}")
    set(rva_b "${RVA_${NAME_ORD_${b}}}")
    if(rva_a STREQUAL "" OR NOT rva_a STREQUAL rva_b)
      problem("${a} and ${b} are not the same function (${rva_a} / ${rva_b})")
    endif()
  endif()
endforeach()

# ---- Imports -------------------------------------------------------------
string(TOUPPER "${IMP_LIBRARY}" runtime_key)
string(TOUPPER "${SYSTEM_DLLS}" system_keys)
set(seen_runtime FALSE)
foreach(dll IN LISTS import_dlls)
  string(TOUPPER "${dll}" key)
  if(key STREQUAL runtime_key)
    set(seen_runtime TRUE)
    foreach(entry IN LISTS IMPORTS_${key})
      if(NOT entry MATCHES "^#([0-9]+)$")
        problem("${dll}: ${entry} is imported by name, not by ordinal")
      elseif(NOT CMAKE_MATCH_1 IN_LIST expected_imports)
        problem("${dll}: unexpected import of ordinal ${CMAKE_MATCH_1}")
      endif()
    endforeach()
    foreach(ord IN LISTS expected_imports)
      if(NOT "#${ord}" IN_LIST IMPORTS_${key})
        problem("${dll}: ordinal ${ord} is not imported")
      endif()
    endforeach()
  elseif(NOT key IN_LIST system_keys)
    problem("imports from ${dll}, which is neither ${IMP_LIBRARY} nor a system library")
  endif()
endforeach()
if(NOT seen_runtime)
  problem("nothing is imported from ${IMP_LIBRARY}")
endif()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "${BINARY} does not match its definition files:\n  ${text}")
endif()
list(LENGTH export_names n_exports)
list(LENGTH expected_imports n_imports)
list(JOIN import_dlls ", " dll_text)
message(STATUS "${BINARY}: ${n_exports} exports by name and ordinal; "
               "${n_imports} imports from ${IMP_LIBRARY} by ordinal; imports from: ${dll_text}")
