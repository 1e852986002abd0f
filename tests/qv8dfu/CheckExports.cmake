# SPDX-License-Identifier: MIT
# Compares the symbols that a shared library exports (defined dynamic symbols) with a list, one name a
# line. Fails with both lists when they differ.
#   cmake -DNM=<nm> -DLIBRARY=<library file> -DEXPECTED=<list file> -P CheckExports.cmake
execute_process(COMMAND ${NM} --dynamic --defined-only --format=just-symbols ${LIBRARY}
  OUTPUT_VARIABLE exported COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" exported "${exported}")
list(REMOVE_ITEM exported "")
list(SORT exported)
file(STRINGS ${EXPECTED} expected)
list(SORT expected)
if(NOT exported STREQUAL expected)
  list(JOIN exported "\n  " shown)
  list(JOIN expected "\n  " wanted)
  message(FATAL_ERROR "${LIBRARY} exports\n  ${shown}\nbut ${EXPECTED} lists\n  ${wanted}")
endif()
