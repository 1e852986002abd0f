# SPDX-License-Identifier: MIT
# The project's version as a header, for the programs' --version.
configure_file(${CMAKE_CURRENT_LIST_DIR}/Version.h.in ${CMAKE_BINARY_DIR}/generated/vondrel/Version.h @ONLY)
add_library(vondrel_version INTERFACE)
target_include_directories(vondrel_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
