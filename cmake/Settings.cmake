# SPDX-License-Identifier: MIT
# The erase unlock key: the two bytes that the device's loader expects as the data of an erase request.
# It is a build setting, not a constant in the code, so that a product line with another key needs no
# source change; the simulated loader expects the same value.
set(VONDREL_ERASE_UNLOCK_KEY "0xA5,0x5A" CACHE STRING "The two bytes of the erase unlock key, as '0xHH,0xHH'")

if(NOT VONDREL_ERASE_UNLOCK_KEY MATCHES "^0[xX][0-9a-fA-F][0-9a-fA-F]?,0[xX][0-9a-fA-F][0-9a-fA-F]?$")
  message(FATAL_ERROR "VONDREL_ERASE_UNLOCK_KEY must be two bytes written as '0xHH,0xHH', not '${VONDREL_ERASE_UNLOCK_KEY}'")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/Settings.h.in ${CMAKE_BINARY_DIR}/generated/vondrel/Settings.h @ONLY)
add_library(vondrel_settings INTERFACE)
target_include_directories(vondrel_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
