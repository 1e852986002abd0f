# SPDX-License-Identifier: MIT
# vondrel_warnings: the warning set every target of the project builds with.
add_library(vondrel_warnings INTERFACE)
# The C programs (the library's demonstration and C client) take the same set, less the C++-only
# warnings.
target_compile_options(vondrel_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast -Wnon-virtual-dtor>
  $<$<BOOL:${VONDREL_WERROR}>:-Werror>)
