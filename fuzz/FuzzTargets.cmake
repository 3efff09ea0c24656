# The fuzz targets, shared by the libFuzzer build (fuzz/CMakeLists.txt), the coverage build (the
# same with MARKHAUL_FUZZ_COVERAGE) and the corpus replay among the tests (tests/fuzz).
set(MARKHAUL_FUZZ_TARGETS catalog store settings decode_base url_query keeper harvest)
set(MARKHAUL_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
set(MARKHAUL_FUZZ_CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus)

# How inputs become files, and the fixture builders the seeds come from.
function(markhaul_fuzz_support name)
  set(support ${MARKHAUL_FUZZ_DIR}/../tests/support)
  add_library(${name} STATIC
    ${MARKHAUL_FUZZ_DIR}/FuzzInput.cpp
    ${MARKHAUL_FUZZ_DIR}/CFuzzFiles.cpp
    ${MARKHAUL_FUZZ_DIR}/CFuzzHost.cpp
    ${support}/CMemoryFileSystem.cpp
    ${support}/FixtureBuilder.cpp
    ${support}/TempDir.cpp
    ${support}/RecordingHost.cpp
  )
  target_include_directories(${name} PUBLIC ${MARKHAUL_FUZZ_DIR} ${support}/..)
  target_link_libraries(${name} PUBLIC markhaul_harvest)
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
    target_sources(${name} PRIVATE ${MARKHAUL_FUZZ_DIR}/../src/keeper/AnnouncedText.cpp)
  endif()
endfunction()
