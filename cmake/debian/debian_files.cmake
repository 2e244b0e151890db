# The files of the Debian package that are written, not copied: the copyright
# file and the Debian changelog. Both are made at configure time from files of
# the source tree and hold nothing of the architecture, so every package of
# one version carries the same bytes.

# Writes <output> as a machine-readable Debian copyright file (DEP-5) for the
# whole source tree, from the licence file <licence>: its "Copyright (c) ..."
# line gives the Copyright field, the text after that line the licence text,
# under the short name <short_name> (Debian calls the MIT licence "Expat").
function(vantix_debian_copyright licence short_name output)
  file(READ ${licence} licence_text)
  if(NOT licence_text MATCHES "Copyright \\([cC]\\) ([^\n]+)\n(.*)$")
    message(FATAL_ERROR "${licence} has no 'Copyright (c) ...' line")
  endif()
  set(holders "${CMAKE_MATCH_1}")
  string(STRIP "${CMAKE_MATCH_2}" licence_body)
  # DEP-5 continuation lines: each line indented by one space, an empty line
  # written as " .".
  string(REPLACE "\n" "\n " licence_body " ${licence_body}")
  string(REGEX REPLACE "\n \n" "\n .\n" licence_body "${licence_body}")
  string(REGEX REPLACE "\n \n" "\n .\n" licence_body "${licence_body}")

  set(header "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")
  string(APPEND header "Upstream-Name: ${CPACK_DEBIAN_PACKAGE_NAME}\n")
  string(APPEND header "Upstream-Contact: ${CPACK_DEBIAN_PACKAGE_MAINTAINER}\n")
  if(CPACK_DEBIAN_PACKAGE_HOMEPAGE)
    string(APPEND header "Source: ${CPACK_DEBIAN_PACKAGE_HOMEPAGE}\n")
  endif()
  file(WRITE ${output}
    "${header}\n"
    "Files: *\n"
    "Copyright: ${holders}\n"
    "License: ${short_name}\n"
    "\n"
    "License: ${short_name}\n"
    "${licence_body}\n")
endfunction()

# Writes <output> as the Debian changelog of this version. Its date is the
# release date of PROJECT_VERSION in the Keep a Changelog file <changelog>
# ("## [X.Y.Z] - YYYY-MM-DD"), so that rebuilding, on any machine, for any
# architecture, gives the same changelog; a version not released there yet
# takes the time of the configure (or SOURCE_DATE_EPOCH).
function(vantix_debian_changelog changelog output)
  file(STRINGS ${changelog} release_heading
    REGEX "^## \\[${PROJECT_VERSION}\\] - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]")
  if(release_heading MATCHES "([0-9]+)-([0-9]+)-([0-9]+)")
    vantix_days_since_epoch(${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} days)
    math(EXPR seconds "${days} * 86400")
    set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
    set(ENV{SOURCE_DATE_EPOCH} ${seconds})
    string(TIMESTAMP VANTIX_DEBIAN_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
    set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
  else()
    string(TIMESTAMP VANTIX_DEBIAN_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  endif()
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/changelog.in ${output} @ONLY)
endfunction()

# Days from 1970-01-01 to the given date of the Gregorian calendar (Howard
# Hinnant's days_from_civil), for dates from 1970 on.
function(vantix_days_since_epoch year month day out_var)
  # Leading zeros would make math() read the numbers as octal.
  foreach(part IN ITEMS year month day)
    string(REGEX REPLACE "^0+([0-9])" "\\1" ${part} "${${part}}")
  endforeach()
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  if(month GREATER 2)
    math(EXPR shifted_month "${month} - 3")
  else()
    math(EXPR shifted_month "${month} + 9")
  endif()
  math(EXPR day_of_year "(153 * ${shifted_month} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era
    "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  set(${out_var} ${days} PARENT_SCOPE)
endfunction()
