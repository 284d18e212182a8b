# The combined camera through the probe, as a new user tries it: listed as "Kelvra", both sensors
# streamed, a set recorded, and each file of the set read back through the driver's readers.
file(REMOVE_RECURSE ${WORK})
set(_rate 5)
set(_seconds 2)

function(probe _out)
  execute_process(COMMAND ${PROBE} ${ARGN} RESULT_VARIABLE _rc OUTPUT_VARIABLE _stdout ERROR_VARIABLE _stderr)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "tavrion-probe ${ARGN} failed (${_rc}):\n${_stdout}\n${_stderr}")
  endif()
  set(${_out} "${_stdout}" PARENT_SCOPE)
endfunction()

function(expect _text _regex)
  if(NOT _text MATCHES "${_regex}")
    message(FATAL_ERROR "expected '${_regex}' in:\n${_text}")
  endif()
endfunction()

probe(_list list)
expect("${_list}" "SIMKELVRA-0001 +Kelvra +Tavrion +2207:0006 usb")

probe(_stream stream SIMKELVRA-0001 ${_seconds} --frame-rate ${_rate})
expect("${_stream}" "frames: [1-9][0-9]* \\(\\+[1-9][0-9]*\\), sync signals: [1-9][0-9]* \\(\\+[1-9][0-9]*\\), events: [1-9]")
expect("${_stream}" "last frame 3840x2160 exposed")
expect("${_stream}" "statistics: [0-9.]+ MB/s")

probe(_record record SIMKELVRA-0001 ${WORK}/set/a ${_seconds} --frame-rate ${_rate})
# The video holds every frame the camera delivered within its time range (the pairing may drop
# frames that a loaded machine delayed too long).
if(NOT _record MATCHES "Video frames: ([0-9]+); frames delivered in its time range: ([0-9]+), of them in the video: ([0-9]+)")
  message(FATAL_ERROR "no account of the video's frames in:\n${_record}")
endif()
set(_frames ${CMAKE_MATCH_1})
if(NOT CMAKE_MATCH_2 EQUAL _frames OR NOT CMAKE_MATCH_3 EQUAL _frames)
  message(FATAL_ERROR "the video does not hold the frames delivered while recording:\n${_record}")
endif()
# How many frames a loaded machine lets through varies; a recording holds at least one.
if(_frames LESS 1)
  message(FATAL_ERROR "a recording of ${_seconds} s at ${_rate} frames/s holds no frame")
endif()
file(GLOB _files RELATIVE ${WORK}/set ${WORK}/set/*)
list(FILTER _files EXCLUDE REGEX "\\.trmark\\.tmp$") # the reader's bookmark side file
list(SORT _files)
if(NOT _files STREQUAL "a.json;a.mp4;a.raw")
  message(FATAL_ERROR "the set holds '${_files}'")
endif()

probe(_raw info ${WORK}/set/a.raw)
expect("${_raw}" "raw: 1280x720, serial SIMKELVRA-0001, events: [1-9][0-9]*")
# One line before the header and the same line inside it.
expect("${_raw}" "aps_start_timestamp lines: 2, value [1-9]")

probe(_mp4 info ${WORK}/set/a.mp4)
expect("${_mp4}" "video: 3840x2160 h264, frames: ${_frames}, times 0 \\.\\. [0-9]+ us, .*last frame decoded")

probe(_json info ${WORK}/set/a.json)
expect("${_json}" "calibration: serial SIMKELVRA-0001, events 1280x720, frames 3840x2160")

# Bad input: a clear message and a failing exit status, never a crash.
foreach(_bad "stream;SIMKELVRA-0001;--frame-rate;0" "stream;SIMKELVRA-0001;--frame-rate;abc"
             "record;SIMKELVRA-0001;${WORK}/b;1;--cache;2;${WORK}" "stream;SIMK4-0001;1;--frame-rate;5"
             "info;${WORK}/set/a.txt" "info")
  execute_process(COMMAND ${PROBE} ${_bad} RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_VARIABLE _error)
  if(NOT _rc EQUAL 2 OR _error STREQUAL "")
    message(FATAL_ERROR "'${_bad}' gave ${_rc} and '${_error}'")
  endif()
endforeach()
foreach(_unreadable "${WORK}/missing.raw" "${WORK}/missing.mp4" "${WORK}/set/a.json.raw")
  execute_process(COMMAND ${PROBE} info ${_unreadable} RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_VARIABLE _error)
  if(NOT _rc EQUAL 1 OR _error STREQUAL "")
    message(FATAL_ERROR "info ${_unreadable} gave ${_rc} and '${_error}'")
  endif()
endforeach()
