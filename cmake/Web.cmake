# SPDX-License-Identifier: MIT
# The browser build, with Debian's emscripten (scripts/web configures it through emcmake). What a page
# runs links into one WebAssembly module, so the project's shared libraries are static here, with no
# install rules.
set(VONDREL_SHARED STATIC)

# What every module of the browser build links with:
# - Asyncify: the library's calls are synchronous while the browser's USB calls return promises, so the
#   module unwinds its stack while it waits for one and rewinds it when the promise settles. A page
#   calls such a function with ccall's async option and makes one call at a time.
# - a factory function that a page awaits (MODULARIZE), memory that grows as needed;
# - the library's C functions (libqv8dfu.symbols), with malloc and free for their buffers.
file(STRINGS ${PROJECT_SOURCE_DIR}/qv8dfu/libqv8dfu.symbols web_exports)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/qv8dfu/libqv8dfu.symbols)
list(APPEND web_exports malloc free)
list(TRANSFORM web_exports PREPEND _)
list(JOIN web_exports "," web_exports)
add_library(vondrel_web_module INTERFACE)
target_link_options(vondrel_web_module INTERFACE
  --no-entry
  -sASYNCIFY
  -sMODULARIZE
  -sALLOW_MEMORY_GROWTH
  -sENVIRONMENT=web
  -sEXPORTED_FUNCTIONS=${web_exports}
  -sEXPORTED_RUNTIME_METHODS=ccall,UTF8ToString,ENV)
