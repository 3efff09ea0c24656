# Configures the project's core with accepted and refused decoder bases and builds the file that
# checks them: an accepted base reaches the generated header, a refused one stops the build and
# is named with the rule.
# cmake -DSOURCE=<repo> -DWORK=<scratch dir> -DGENERATOR=<generator> -DCXX=<compiler>
#       [-DTOOLCHAIN=<toolchain file>] -P DecodeServiceBaseBuild.cmake
if(TOOLCHAIN)
  set(compiler "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}")
else()
  set(compiler "-DCMAKE_CXX_COMPILER=${CXX}")
endif()

function(build base dir result output)
  file(REMOVE_RECURSE "${dir}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -G "${GENERATOR}" -S "${SOURCE}" -B "${dir}" "${compiler}"
            "-DMARKHAUL_DECODE_SERVICE_BASE=${base}" -DMARKHAUL_BUILD_GUI=OFF -DMARKHAUL_BUILD_TESTS=OFF
            -DMARKHAUL_BUILD_BENCH=OFF
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "Configuring with '${base}' failed:\n${out}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build "${dir}" --target markhaul_decode_base
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result} ${code} PARENT_SCOPE)
  set(${output} "${out}" PARENT_SCOPE)
endfunction()

build("https://[2001:db8::7]:8443" "${WORK}/accepted" code out)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "An https base with an IPv6 host and a port was refused:\n${out}")
endif()
file(GLOB_RECURSE generated "${WORK}/accepted/DecodeService.h")
if(NOT generated)
  message(FATAL_ERROR "No DecodeService.h was generated")
endif()
file(READ "${generated}" header)
string(FIND "${header}" "\"https://[2001:db8::7]:8443\"" at)
if(at EQUAL -1)
  message(FATAL_ERROR "The generated header does not carry the base:\n${header}")
endif()

# A quote and a backslash must reach the check as they are, not break the header.
foreach(base IN ITEMS "http://decoder.example.org/path" "http://a\"b\\c")
  build("${base}" "${WORK}/refused" code out)
  if(code EQUAL 0)
    message(FATAL_ERROR "The build accepted '${base}'")
  endif()
  string(FIND "${out}" "MARKHAUL_DECODE_SERVICE_BASE must be http:// or https://, then a host name" at)
  string(FIND "${out}" "; got '${base}'" named)
  # clang shows the message as a C++ string, escapes and all.
  string(REPLACE "\\" "\\\\" escaped "${base}")
  string(REPLACE "\"" "\\\"" escaped "${escaped}")
  string(FIND "${out}" "; got '${escaped}'" namedEscaped)
  if(at EQUAL -1 OR (named EQUAL -1 AND namedEscaped EQUAL -1))
    message(FATAL_ERROR "The refusal of '${base}' does not name the variable, the rule and the value:\n${out}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
