# SPDX-License-Identifier: MIT
# The folder that a user copies to Windows: installed afresh from the build, it must hold vondrel.exe and
# vondrel-cli.exe, and every DLL that one of its programs or DLLs loads must lie in it or be one of
# Windows' own.
#   cmake -DBUILD=<build folder> -DFOLDER=<scratch folder> -DOBJDUMP=<objdump> -DSYSTEM_DLLS=<a;b;...>
#         -P CheckFolder.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${FOLDER})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${FOLDER} --component windows
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
foreach(program vondrel.exe vondrel-cli.exe)
  if(NOT EXISTS ${FOLDER}/${program})
    message(FATAL_ERROR "The folder for Windows holds no ${program}")
  endif()
endforeach()

# Windows looks DLL names up without regard to case.
file(GLOB modules RELATIVE ${FOLDER} ${FOLDER}/*.exe ${FOLDER}/*.dll)
set(available ${SYSTEM_DLLS} ${modules})
list(TRANSFORM available TOLOWER)

set(missing "")
foreach(module IN LISTS modules)
  execute_process(COMMAND ${OBJDUMP} -p ${FOLDER}/${module} OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
  foreach(import IN LISTS imports)
    string(REPLACE "DLL Name: " "" name "${import}")
    string(TOLOWER "${name}" lowerName)
    if(NOT lowerName IN_LIST available)
      list(APPEND missing "${module} loads ${name}")
    endif()
  endforeach()
endforeach()
if(missing)
  list(JOIN missing "\n  " shown)
  message(FATAL_ERROR "DLLs that the folder for Windows lacks:\n  ${shown}")
endif()
list(JOIN modules " " shown)
message(STATUS "The folder for Windows holds ${shown}")
