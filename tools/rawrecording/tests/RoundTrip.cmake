# Writes recordings with the tool and checks that reading each back reports what writing reported.
cmake_minimum_required(VERSION 3.21)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
# name | the arguments of write | the arguments of info, in WORK
set(_cases
  "plain|plain.raw --seconds 2 --rate 200000 --trigger-period 50000|plain.raw"
  "wraps|wraps.raw --seconds 20 --rate 20000 --trigger-period 1000000 --start 16000000 --seed 7|wraps.raw"
  # A file named like an option, given after the end of the options.
  "dashed|--seconds 1 -- -x.raw|-- -x.raw")
foreach(_case IN LISTS _cases)
  string(REPLACE "|" ";" _parts "${_case}")
  list(GET _parts 0 _name)
  list(GET _parts 1 _write)
  list(GET _parts 2 _info)
  separate_arguments(_write)
  separate_arguments(_info)
  execute_process(COMMAND ${TOOL} write ${_write} WORKING_DIRECTORY ${WORK}
    RESULT_VARIABLE _rc OUTPUT_VARIABLE _written ERROR_VARIABLE _error)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "write ${_name} failed (${_rc}): ${_error}")
  endif()
  execute_process(COMMAND ${TOOL} info ${_info} WORKING_DIRECTORY ${WORK}
    RESULT_VARIABLE _rc OUTPUT_VARIABLE _read ERROR_VARIABLE _error)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "info ${_name} failed (${_rc}): ${_error}")
  endif()
  if(NOT _written STREQUAL _read)
    message(FATAL_ERROR "${_name}: written\n${_written}\nbut read back\n${_read}")
  endif()
  if(NOT _written MATCHES "events: [1-9]")
    message(FATAL_ERROR "${_name}: no events written:\n${_written}")
  endif()
endforeach()

# Bad input: a clear message and a failing exit status, never a crash.
foreach(_bad "write;${WORK}/x.raw;--rate;abc" "write;${WORK}/x.raw;--seconds;-1" "write;${WORK}/x.raw;--bogus;1"
             "info;${WORK}/missing.raw" "frobnicate" "")
  execute_process(COMMAND ${TOOL} ${_bad} RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_VARIABLE _error)
  if(NOT _rc EQUAL 2 OR _error STREQUAL "")
    message(FATAL_ERROR "'${_bad}' gave ${_rc} and '${_error}'")
  endif()
endforeach()
