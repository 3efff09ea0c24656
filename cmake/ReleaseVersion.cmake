# The version is set once, in project(); the changelog's top entry and the manual page's header
# must agree with it, and the page's date with the entry's. They are checked rather than
# generated so that both stay plain files anyone can edit.

set(_markhaul_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)

# Fails the configuration, naming the file, unless the changelog and the manual page carry
# version (the project's) and one date. Sets MARKHAUL_RELEASE_DATE to the top entry's date as
# written there (RFC 5322), the time stamp of what the release archives hold.
function(markhaul_check_release_version version changelog manpage)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog} ${manpage})

  file(STRINGS ${changelog} top LIMIT_COUNT 1)
  if(NOT top MATCHES "^markhaul \\(([^)]+)\\) ")
    message(FATAL_ERROR "${changelog}: the first line is no entry header: '${top}'")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL version)
    message(FATAL_ERROR "${changelog}: the top entry is ${CMAKE_MATCH_1}, CMakeLists.txt says ${version}")
  endif()
  # The top entry ends at its first trailer line: " -- name <mail>  Wed, 16 Dec 2026 17:00:00 +0000"
  file(STRINGS ${changelog} trailers REGEX "^ -- ")
  list(GET trailers 0 trailer)
  if(NOT trailer MATCHES "  ([A-Z][a-z][a-z], ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) [0-9:]+ [-+][0-9]+)$")
    message(FATAL_ERROR "${changelog}: no date in the top entry's trailer: '${trailer}'")
  endif()
  set(MARKHAUL_RELEASE_DATE "${CMAKE_MATCH_1}" PARENT_SCOPE)
  set(year ${CMAKE_MATCH_4})
  set(day ${CMAKE_MATCH_2})
  list(FIND _markhaul_months "${CMAKE_MATCH_3}" month)
  if(month EQUAL -1)
    message(FATAL_ERROR "${changelog}: unknown month '${CMAKE_MATCH_3}' in '${trailer}'")
  endif()
  math(EXPR month "${month} + 1")
  string(LENGTH "${day}" length)
  if(length EQUAL 1)
    set(day 0${day})
  endif()
  if(month LESS 10)
    set(month 0${month})
  endif()
  set(date "${year}-${month}-${day}")

  file(STRINGS ${manpage} th REGEX "^\\.TH " LIMIT_COUNT 1)
  set(expected ".TH MARKHAUL 1 ${date} \"Markhaul ${version}\" \"User Commands\"")
  if(NOT th STREQUAL expected)
    message(FATAL_ERROR "${manpage}: the header must be the release's,\n  ${expected}\nnot\n  ${th}")
  endif()
endfunction()
