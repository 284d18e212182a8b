# Runs the generator on a malformed map: it must fail, print MESSAGE and leave no output file.
file(REMOVE ${OUTPUT})
execute_process(COMMAND ${GENERATOR} ${INPUT} ${OUTPUT} testTable testTableSize
  RESULT_VARIABLE _result ERROR_VARIABLE _error OUTPUT_QUIET)
if(_result EQUAL 0)
  message(FATAL_ERROR "the generator accepted ${INPUT}")
endif()
string(FIND "${_error}" "${MESSAGE}" _at)
if(_at EQUAL -1)
  message(FATAL_ERROR "expected '${MESSAGE}', got: ${_error}")
endif()
if(EXISTS ${OUTPUT})
  message(FATAL_ERROR "a rejected map left ${OUTPUT} behind")
endif()
