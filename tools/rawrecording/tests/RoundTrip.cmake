# Writes recordings with the tool and checks that reading each back reports what writing reported.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(_cases
  "plain|--seconds 2 --rate 200000 --trigger-period 50000"
  "wraps|--seconds 20 --rate 20000 --trigger-period 1000000 --start 16000000 --seed 7")
foreach(_case IN LISTS _cases)
  string(REPLACE "|" ";" _parts "${_case}")
  list(GET _parts 0 _name)
  list(GET _parts 1 _options)
  separate_arguments(_options)
  execute_process(COMMAND ${TOOL} write ${WORK}/${_name}.raw ${_options}
    RESULT_VARIABLE _rc OUTPUT_VARIABLE _written ERROR_VARIABLE _error)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "write ${_name} failed (${_rc}): ${_error}")
  endif()
  execute_process(COMMAND ${TOOL} info ${WORK}/${_name}.raw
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
