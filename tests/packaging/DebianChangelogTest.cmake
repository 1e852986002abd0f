# SPDX-License-Identifier: MIT
# Checks the Debian changelog made from a CHANGELOG.md: run with cmake -P, it stops with an error at the
# first difference. Run with -DMISMATCH=ON it asks for a version the file lacks, which must stop it.
include(${CMAKE_CURRENT_LIST_DIR}/../../packaging/DebianChangelog.cmake)

# Day names, including the turns of a century and of a leap day.
foreach(case "2026 12 17 Thu" "2000 2 29 Tue" "2000 3 1 Wed" "2024 1 1 Mon" "1999 12 31 Fri" "2100 3 1 Mon")
  separate_arguments(fields UNIX_COMMAND "${case}")
  list(GET fields 0 year)
  list(GET fields 1 month)
  list(GET fields 2 day)
  list(GET fields 3 expected)
  vondrel_day_of_week(${year} ${month} ${day} weekday)
  if(NOT weekday STREQUAL expected)
    message(FATAL_ERROR "${year}-${month}-${day} is a ${expected}, not a ${weekday}")
  endif()
endforeach()

set(work ${CMAKE_CURRENT_BINARY_DIR}/debian-changelog-test)
file(MAKE_DIRECTORY ${work})
file(WRITE ${work}/CHANGELOG.md "# Changelog

Text before the first entry is not part of any entry.

## 1.2.0 (2027-03-01)

- Second release, with an item that goes
  on over two lines.
- Another item.

## 1.1.0 (2026-12-17)

- First release.
")
if(MISMATCH)
  set(version 1.3.0)
else()
  set(version 1.2.0)
endif()
vondrel_debian_changelog(MARKDOWN ${work}/CHANGELOG.md OUTPUT ${work}/changelog SOURCE demo VERSION ${version}
  REVISION 1 MAINTAINER "A Maintainer <a@example.invalid>" DATE_VARIABLE date)

file(READ ${work}/changelog actual)
set(expected "demo (1.2.0-1) unstable; urgency=medium

  * Second release, with an item that goes
    on over two lines.
  * Another item.

 -- A Maintainer <a@example.invalid>  Mon, 01 Mar 2027 00:00:00 +0000

demo (1.1.0-1) unstable; urgency=medium

  * First release.

 -- A Maintainer <a@example.invalid>  Thu, 17 Dec 2026 00:00:00 +0000
")
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "The Debian changelog differs.\nExpected:\n${expected}\nActual:\n${actual}")
endif()
if(NOT date STREQUAL "2027-03-01")
  message(FATAL_ERROR "The newest entry's date is 2027-03-01, not '${date}'")
endif()
