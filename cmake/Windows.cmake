# SPDX-License-Identifier: MIT
# The Windows build: every program and DLL in one folder, bin/, beside the compiler's runtime DLLs, so
# that the folder runs as it is on a Windows machine (and under Wine) with nothing installed. `cmake
# --install` copies the same files into a folder of their own.

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
# The DLLs export what their headers declare, as the shared objects of the Linux build do.
set(CMAKE_WINDOWS_EXPORT_ALL_SYMBOLS ON)
# The Windows headers without their rarely used parts, and without the min and max macros that clash
# with the standard library.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)

# The C and C++ runtime DLLs of the compiler that the programs load, without their debugging
# information (Debian's C++ runtime is 23 MB with it, 4 MB without).
file(MAKE_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
    OUTPUT_VARIABLE runtimePath OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${runtimePath}" OR NOT EXISTS "${runtimePath}")
    message(FATAL_ERROR "The compiler's runtime DLL ${runtime} was not found (Debian package gcc-mingw-w64-x86-64-posix-runtime).")
  endif()
  execute_process(COMMAND ${CMAKE_STRIP} --strip-debug -o ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${runtime} ${runtimePath}
    COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${runtime} DESTINATION . COMPONENT windows)
endforeach()

# The DLLs that come with every Windows (10 and later) and that the folder therefore does not carry:
# the C library (msvcrt), the kernel, windows and messages, the shell and its COM memory (ole32), the
# device setup calls and WinUSB, the certificates and catalogs of the driver step (crypt32), and for the
# window the common controls, their visual styles (uxtheme), the common dialogs and the drawing calls.
set(VONDREL_WINDOWS_SYSTEM_DLLS kernel32.dll msvcrt.dll user32.dll advapi32.dll shell32.dll ole32.dll
  setupapi.dll cfgmgr32.dll winusb.dll crypt32.dll comctl32.dll uxtheme.dll comdlg32.dll gdi32.dll)

# GoogleTest, built for Windows from the sources of Debian's googletest package; its targets take the
# names that find_package(GTest) gives on Linux.
set(VONDREL_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources (Debian package googletest)")
macro(vondrel_add_cross_built_googletest)
  if(NOT EXISTS ${VONDREL_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest's sources were not found in ${VONDREL_GOOGLETEST_SOURCE} (Debian package googletest).")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${VONDREL_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  if(NOT TARGET GTest::gtest_main)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
endmacro()

# Registers a test program as one test: under Wine each process start costs about a second, so the
# program runs its cases in one go. Takes gtest_discover_tests' PROPERTIES, and in EXCLUDE the cases
# (GoogleTest filter patterns) that mean nothing on Windows; the caller says why beside them.
function(vondrel_windows_test target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "EXCLUDE;PROPERTIES")
  set(filter "")
  if(arg_EXCLUDE)
    list(JOIN arg_EXCLUDE ":" excluded)
    set(filter --gtest_filter=-${excluded})
  endif()
  add_test(NAME ${target} COMMAND ${target} --gtest_brief=1 ${filter})
  if(arg_PROPERTIES)
    set_tests_properties(${target} PROPERTIES ${arg_PROPERTIES})
  endif()
endfunction()

# CLI11 and nlohmann-json, which vondrel-cli uses, are header-only; Debian installs them for Linux into
# /usr/include. The cross compiler must not search /usr/include itself (its C library and system
# headers are Linux's, and would be taken before mingw-w64's), so the two header trees are copied into
# a folder of the build that holds nothing else, and imported targets of the names that find_package
# gives on Linux point there. A copy rather than symbolic links: the folder then stands on its own on
# any file system, and file(COPY) refreshes it when the Debian packages are updated.
set(VONDREL_HEADER_ONLY_ROOT /usr/include CACHE PATH "Where the header-only libraries CLI11 and nlohmann-json are installed")
set(VONDREL_HEADER_ONLY_STAGE ${CMAKE_BINARY_DIR}/header-only)
function(vondrel_stage_header_only target folder package)
  if(NOT EXISTS ${VONDREL_HEADER_ONLY_ROOT}/${folder})
    message(FATAL_ERROR "${VONDREL_HEADER_ONLY_ROOT}/${folder} was not found (Debian package ${package}).")
  endif()
  file(COPY ${VONDREL_HEADER_ONLY_ROOT}/${folder} DESTINATION ${VONDREL_HEADER_ONLY_STAGE})
  # An imported target's include folder is a system one: the headers' warnings stay theirs.
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${VONDREL_HEADER_ONLY_STAGE})
endfunction()
vondrel_stage_header_only(CLI11::CLI11 CLI libcli11-dev)
vondrel_stage_header_only(nlohmann_json::nlohmann_json nlohmann nlohmann-json3-dev)
