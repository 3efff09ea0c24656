# Configures the project's core with one accepted and one refused decoder base: the accepted one
# reaches the generated header, the refused one stops the configuration and is named.
# cmake -DSOURCE=<repo> -DWORK=<scratch dir> -P DecodeServiceBaseConfigure.cmake
function(configure base dir result output)
  file(REMOVE_RECURSE "${dir}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${SOURCE}" -B "${dir}" "-DMARKHAUL_DECODE_SERVICE_BASE=${base}"
            -DMARKHAUL_BUILD_GUI=OFF -DMARKHAUL_BUILD_TESTS=OFF -DMARKHAUL_BUILD_BENCH=OFF
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result} ${code} PARENT_SCOPE)
  set(${output} "${out}" PARENT_SCOPE)
endfunction()

configure("https://[2001:db8::7]:8443" "${WORK}/accepted" code out)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "An https base with an IPv6 host and a port was refused:\n${out}")
endif()
file(GLOB_RECURSE generated "${WORK}/accepted/DecodeService.h")
if(NOT generated)
  message(FATAL_ERROR "No DecodeService.h was generated")
endif()
file(READ "${generated}" header)
string(FIND "${header}" "DECODE_SERVICE_BASE[] = \"https://[2001:db8::7]:8443\";" at)
if(at EQUAL -1)
  message(FATAL_ERROR "The generated header does not carry the base:\n${header}")
endif()

configure("http://decoder.example.org/path" "${WORK}/refused" code out)
if(code EQUAL 0)
  message(FATAL_ERROR "A base with a path was accepted")
endif()
string(FIND "${out}" "MARKHAUL_DECODE_SERVICE_BASE must be http:// or https://" at)
string(FIND "${out}" "got 'http://decoder.example.org/path'" named)
if(at EQUAL -1 OR named EQUAL -1)
  message(FATAL_ERROR "The refusal does not name the variable, the rule and the value:\n${out}")
endif()
file(REMOVE_RECURSE "${WORK}")
