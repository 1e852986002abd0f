# SPDX-License-Identifier: MIT
# What vondrel.exe asks of the system that a test under Wine cannot watch it do: it turns the system's
# ghosting of a window that takes no messages off for its process (Wine ghosts no window). Read from the
# program's import table.
#   cmake -DPROGRAM=<vondrel.exe> -DOBJDUMP=<objdump> -P ProgramImports.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)
foreach(call DisableProcessWindowsGhosting)
  if(NOT dump MATCHES "[\t ]${call}\n")
    message(FATAL_ERROR "${PROGRAM} does not call ${call}")
  endif()
endforeach()
