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

# The C and C++ runtime DLLs of the compiler that the programs load.
foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
    OUTPUT_VARIABLE runtimePath OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${runtimePath}" OR NOT EXISTS "${runtimePath}")
    message(FATAL_ERROR "The compiler's runtime DLL ${runtime} was not found (Debian package gcc-mingw-w64-x86-64-posix-runtime).")
  endif()
  file(COPY ${runtimePath} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  install(FILES ${runtimePath} DESTINATION . COMPONENT windows)
endforeach()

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
# program runs its cases in one go. Takes gtest_discover_tests' PROPERTIES.
function(vondrel_windows_test target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PROPERTIES")
  add_test(NAME ${target} COMMAND ${target} --gtest_brief=1)
  if(arg_PROPERTIES)
    set_tests_properties(${target} PROPERTIES ${arg_PROPERTIES})
  endif()
endfunction()
