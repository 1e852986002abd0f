# SPDX-License-Identifier: MIT
# Compares the symbols that a shared library exports with a list, one name a line. Fails with both
# lists when they differ. The exports are read with nm (an ELF shared object's defined dynamic symbols)
# or with objdump (a Windows DLL's export table), whichever is given.
#   cmake -DNM=<nm> -DLIBRARY=<library file> -DEXPECTED=<list file> -P CheckExports.cmake
#   cmake -DOBJDUMP=<objdump> -DLIBRARY=<DLL> -DEXPECTED=<list file> -P CheckExports.cmake
# and optionally -DFUNCTIONS=<qv8dfu/Functions.h> (see below).
cmake_minimum_required(VERSION 3.25)
if(OBJDUMP)
  execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)
  # The names are the last word of the lines "\t[   0] QVDFU_Abort" under "[Ordinal/Name Pointer] Table".
  string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(\t\\[ *[0-9]+\\][^\n]*\n)*" table "${dump}")
  string(REGEX MATCHALL "\t\\[ *[0-9]+\\][^\n]* [^ \n]+\n" lines "${table}")
  set(exported "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^.* ([^ \n]+)\n$" "\\1" name "${line}")
    list(APPEND exported ${name})
  endforeach()
else()
  execute_process(COMMAND ${NM} --dynamic --defined-only --format=just-symbols ${LIBRARY}
    OUTPUT_VARIABLE exported COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" exported "${exported}")
endif()
list(REMOVE_ITEM exported "")
list(SORT exported)
file(STRINGS ${EXPECTED} expected)
list(SORT expected)
if(NOT exported STREQUAL expected)
  list(JOIN exported "\n  " shown)
  list(JOIN expected "\n  " wanted)
  message(FATAL_ERROR "${LIBRARY} exports\n  ${shown}\nbut ${EXPECTED} lists\n  ${wanted}")
endif()
# With -DFUNCTIONS=<qv8dfu/Functions.h>: every function of the C++ side's list of the library's functions
# ("FUNCTION(Open, Handle)" stands for QVDFU_Open) is one that the library exports.
if(FUNCTIONS)
  # Read whole: the list's lines end in a backslash, which would join them as list items.
  file(READ ${FUNCTIONS} text)
  string(REGEX MATCHALL "\n *FUNCTION\\([A-Za-z]+," entries "${text}")
  if(NOT entries)
    message(FATAL_ERROR "${FUNCTIONS} lists no function")
  endif()
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^\n *FUNCTION\\(([A-Za-z]+),$" "QVDFU_\\1" name "${entry}")
    if(NOT name IN_LIST exported)
      message(FATAL_ERROR "${FUNCTIONS} lists ${name}, which ${LIBRARY} does not export")
    endif()
  endforeach()
endif()
