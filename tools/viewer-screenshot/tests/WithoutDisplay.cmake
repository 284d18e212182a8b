# Which platform the tool draws on: offscreen when there is no display and none is named, so a
# recording is played and its screen saved; a display that is there (as xvfb-run gives) is used as
# before; a platform named in QT_QPA_PLATFORM wins over both. The display given is one that does
# not answer, so using it shows as Qt's failure to connect.
#   -DTOOL=<viewer-screenshot> -DRAWRECORDING=<rawrecording> -DWORK=<a scratch folder>
cmake_minimum_required(VERSION 3.21) # lists keep their empty cells

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${RAWRECORDING} write ${WORK}/short.raw --seconds 1 --rate 100000
  RESULT_VARIABLE _rc ERROR_VARIABLE _error OUTPUT_QUIET)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "no recording to play (${_rc}): ${_error}")
endif()
unset(ENV{WAYLAND_DISPLAY})

# name | DISPLAY | QT_QPA_PLATFORM | whether the screen is saved
set(_rows
  "no_display|||saved"
  "a_display|:9999||refused"
  "named_platform|:9999|offscreen|saved")
foreach(_row IN LISTS _rows)
  string(REPLACE "|" ";" _cells "${_row}")
  list(GET _cells 0 _name)
  list(GET _cells 1 _display)
  list(GET _cells 2 _platform)
  list(GET _cells 3 _outcome)
  set(_home ${WORK}/${_name})
  file(MAKE_DIRECTORY ${_home})
  set(ENV{HOME} ${_home})
  set(ENV{XDG_CONFIG_HOME} ${_home}/.config)
  set(ENV{XDG_DATA_HOME} ${_home}/.local/share)
  set(ENV{XDG_CACHE_HOME} ${_home}/.cache)
  foreach(_pair "DISPLAY;${_display}" "QT_QPA_PLATFORM;${_platform}")
    list(GET _pair 0 _variable)
    list(LENGTH _pair _given)
    if(_given EQUAL 2)
      list(GET _pair 1 _value)
      set(ENV{${_variable}} "${_value}")
    else()
      unset(ENV{${_variable}})
    endif()
  endforeach()
  execute_process(COMMAND ${TOOL} ${WORK}/short.raw ${_home}/screen.png --seconds 0
    RESULT_VARIABLE _rc OUTPUT_VARIABLE _stdout ERROR_VARIABLE _stderr)
  set(_what "${_name}: exit ${_rc}\nstdout: ${_stdout}\nstderr: ${_stderr}")
  if(_outcome STREQUAL "saved")
    if(NOT _rc EQUAL 0 OR NOT _stdout MATCHES "(^|\n)${_home}/screen.png\n" OR NOT EXISTS ${_home}/screen.png)
      message(SEND_ERROR "the screen was not saved\n${_what}")
    endif()
  elseif(_rc EQUAL 0 OR NOT _stderr MATCHES "could not connect to display" OR EXISTS ${_home}/screen.png)
    message(SEND_ERROR "the display given was not used\n${_what}")
  endif()
endforeach()
