# runtime_entries.cmake - the entry points vrg.exe takes from BRELOM.DLL, as
# C++ the tool compiles (cmake -DDEF=exports.def -DOUT=file.cpp -P ...).
#
# DEF is the list of every export the runtime's link wrote (NAME @ORDINAL,
# NONAME where the export has no name).  For each one OUT defines the
# import slot the callers' code goes through (__imp__NAME, as an import
# library would) and the jump through it (_NAME), so that the tool links
# no import of BRELOM.DLL at all; each slot starts at the routine that says
# the runtime was called before it was loaded, and the table
# VRG_RUNTIME_ENTRIES lists slot, ordinal and name for the binding
# (windows/runtime_binding.cpp) to fill once the runtime is loaded.
file(STRINGS ${DEF} lines)
set(assembly "")
set(slots "")
set(table "")
set(n 0)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^[ \t]+([A-Za-z0-9_@?$]+)[ \t]+@([0-9]+)([ \t]+NONAME)?")
    continue()
  endif()
  set(name ${CMAKE_MATCH_1})
  set(ordinal ${CMAKE_MATCH_2})
  if(CMAKE_MATCH_3)
    set(text "nullptr")
  else()
    set(text "\"${name}\"")
  endif()
  string(APPEND assembly
         "  .data\n  .align 4\n  .globl __imp__${name}\n__imp__${name}:\n  .long _vrg_runtime_unbound\n"
         "  .text\n  .globl _${name}\n_${name}:\n  jmp *__imp__${name}\n")
  string(APPEND slots "extern void *slot${n} __asm__(\"__imp__${name}\");\n")
  string(APPEND table "    {&slot${n}, ${ordinal}, ${text}},\n")
  math(EXPR n "${n} + 1")
endforeach()
if(n EQUAL 0)
  message(FATAL_ERROR "no exports in ${DEF}")
endif()
file(WRITE ${OUT}.new
     "// Made by windows/runtime_entries.cmake from ${DEF}: do not edit.\n"
     "#include \"windows/runtime_entries.h\"\n\n"
     "asm(R\"(\n${assembly}  .text\n)\");\n\n"
     "extern \"C\" {\n${slots}}\n\n"
     "const RuntimeEntry VRG_RUNTIME_ENTRIES[] = {\n${table}    {nullptr, 0, nullptr}};\n")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
