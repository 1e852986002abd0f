# SPDX-License-Identifier: MIT
# Makes the setup program from the folder for Windows: every file of the folder is installed, and removed
# again by the uninstaller.
#   cmake -DFOLDER=<installed folder> -DOUTPUT=<setup program> -DVERSION=<x.y.z> -DMAKENSIS=<makensis>
#         -P MakeSetup.cmake
cmake_minimum_required(VERSION 3.25)
foreach(argument FOLDER OUTPUT VERSION MAKENSIS)
  if(NOT ${argument})
    message(FATAL_ERROR "MakeSetup.cmake needs -D${argument}=...")
  endif()
endforeach()

get_filename_component(scratch ${OUTPUT} DIRECTORY)
set(files ${scratch}/setup-files.nsh)
set(removals ${scratch}/setup-removals.nsh)
file(GLOB installed RELATIVE ${FOLDER} ${FOLDER}/*)
list(SORT installed)
if(NOT "vondrel.exe" IN_LIST installed OR NOT "vondrel-cli.exe" IN_LIST installed)
  message(FATAL_ERROR "${FOLDER} lacks vondrel.exe or vondrel-cli.exe")
endif()
set(fileLines "")
set(removalLines "")
foreach(name IN LISTS installed)
  if(IS_DIRECTORY ${FOLDER}/${name})
    message(FATAL_ERROR "The folder for Windows holds a folder, ${name}, which the setup does not install")
  endif()
  string(APPEND fileLines "File \"${FOLDER}/${name}\"\n")
  string(APPEND removalLines "Delete \"$INSTDIR\\${name}\"\n")
endforeach()
file(WRITE ${files} "${fileLines}")
file(WRITE ${removals} "${removalLines}")

execute_process(
  COMMAND ${MAKENSIS} -V2 -NOCD -DVERSION=${VERSION} -DOUTPUT=${OUTPUT} -DFILES=${files} -DREMOVALS=${removals}
    -DICON=${CMAKE_CURRENT_LIST_DIR}/vondrel.ico ${CMAKE_CURRENT_LIST_DIR}/vondrel.nsi
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "makensis failed (${result})")
endif()
