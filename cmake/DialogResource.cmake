# markhaul_configure_resource_script(header template output): writes the resource script from
# its template, with every @NAME@ taken from the window's resource header (src/harvest/Resource.h),
# so that the ids, rectangles and texts are kept in one place for both front ends. The header
# is read line by line:
#   inline constexpr int NAME = 102;              -> 102
#   inline constexpr const char* NAME = "text";   -> text, for a resource string in quotes; it
#                                                    may hold neither quotes nor backslashes
#   inline constexpr DialogRect NAME{0, 20, 200, 14}; -> 0, 20, 200, 14
# Other @NAME@s (the about text, the icon, the manifest) come from the caller's variables.
# A name of the template that neither defines stops the configuration.
function(markhaul_configure_resource_script header template output)
  file(STRINGS ${header} lines REGEX "^inline constexpr ")
  foreach(line IN LISTS lines)
    if(line MATCHES "^inline constexpr [A-Za-z ]+ ([A-Za-z][A-Za-z0-9_]*) = (-?[0-9]+|0x[0-9A-Fa-f]+);$")
      set(${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
    elseif(line MATCHES "^inline constexpr const char\\* ([A-Za-z][A-Za-z0-9_]*) = \"([^\"\\\\]*)\";$")
      set(${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
    elseif(line MATCHES "^inline constexpr DialogRect ([A-Za-z][A-Za-z0-9_]*)\\{([0-9, ]+)\\};$")
      set(${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
    else()
      message(FATAL_ERROR "${header}: cannot read this line for the resource script:\n  ${line}")
    endif()
  endforeach()

  file(READ ${template} text)
  string(REGEX MATCHALL "@[A-Za-z_][A-Za-z0-9_]*@" used "${text}")
  list(REMOVE_DUPLICATES used)
  foreach(name IN LISTS used)
    string(REPLACE "@" "" name "${name}")
    if(NOT DEFINED ${name})
      message(FATAL_ERROR "${template} uses @${name}@, which ${header} does not define")
    endif()
  endforeach()
  configure_file(${template} ${output} @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
endfunction()
