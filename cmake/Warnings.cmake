# vondrel_warnings: the warning set every target of the project builds with.
add_library(vondrel_warnings INTERFACE)
target_compile_options(vondrel_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast -Wnon-virtual-dtor
  $<$<BOOL:${VONDREL_WERROR}>:-Werror>)
