# The fuzz targets, shared by the libFuzzer tree (fuzz/CMakeLists.txt), the coverage tree (the
# same with MARKHAUL_FUZZ_COVERAGE) and the corpus replay among the tests (tests/fuzz).
set(MARKHAUL_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
set(MARKHAUL_FUZZ_CORPUS ${MARKHAUL_FUZZ_DIR}/corpus)
file(STRINGS ${MARKHAUL_FUZZ_DIR}/targets.txt MARKHAUL_FUZZ_TARGETS REGEX "^[^#]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MARKHAUL_FUZZ_DIR}/targets.txt)
foreach(target IN LISTS MARKHAUL_FUZZ_TARGETS)
  if(NOT target MATCHES "^[a-z][a-z_]*$")
    message(FATAL_ERROR "${MARKHAUL_FUZZ_DIR}/targets.txt: '${target}' is no target name")
  endif()
endforeach()

# How inputs become files, on the tests' fixture builders the seeds come from.
function(markhaul_fuzz_support name)
  add_library(${name} STATIC
    ${MARKHAUL_FUZZ_DIR}/FuzzInput.cpp
    ${MARKHAUL_FUZZ_DIR}/CFuzzFiles.cpp
    ${MARKHAUL_FUZZ_DIR}/CFuzzHost.cpp
  )
  target_include_directories(${name} PUBLIC ${MARKHAUL_FUZZ_DIR})
  target_link_libraries(${name} PUBLIC markhaul_test_support)
endfunction()

# The executable name for one target: its entry point (decode_base -> DecodeBaseFuzzer.cpp)
# with the support library and any further sources given.
function(markhaul_fuzz_executable target name support)
  string(REPLACE "_" ";" words ${target})
  set(stem "")
  foreach(word IN LISTS words)
    string(SUBSTRING ${word} 0 1 first)
    string(TOUPPER ${first} first)
    string(SUBSTRING ${word} 1 -1 rest)
    string(APPEND stem ${first}${rest})
  endforeach()
  add_executable(${name} ${MARKHAUL_FUZZ_DIR}/${stem}Fuzzer.cpp ${ARGN})
  target_link_libraries(${name} PRIVATE ${support})
  if(target STREQUAL "keeper")
    # The keeper's reader alone: the rest of the keeper needs an X server.
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src/keeper/AnnouncedText.cpp)
  endif()
endfunction()
