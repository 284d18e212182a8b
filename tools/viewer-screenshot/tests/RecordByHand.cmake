# Recordings by hand through the tool, each in a home of its own. The runs wait for events (live
# pictures, tips), not for a time.
# 1. A tip before the recording (the window tells at its show that the settings file could not be
#    read) does not end the run: the tool ends on the recording's own end tip, exits 0, and the
#    screen and the recording are written.
# 2. A recording the camera refuses to start (its folder is a file) ends the run at once, non-zero.
file(REMOVE_RECURSE ${WORK})

function(run_tool _name _rc _out)
  set(_home ${WORK}/${_name})
  set(ENV{HOME} ${_home})
  set(ENV{XDG_CONFIG_HOME} ${_home}/.config)
  set(ENV{XDG_DATA_HOME} ${_home}/.local/share)
  set(ENV{XDG_CACHE_HOME} ${_home}/.cache)
  execute_process(COMMAND ${TOOL} --camera ${_home}/screen.png --record 1
    RESULT_VARIABLE _code OUTPUT_VARIABLE _stdout ERROR_VARIABLE _stderr)
  set(${_rc} ${_code} PARENT_SCOPE)
  set(${_out} "${_stdout}\n${_stderr}" PARENT_SCOPE)
endfunction()

# 1: a folder where the settings file should be.
file(MAKE_DIRECTORY ${WORK}/tipped/Documents ${WORK}/tipped/.local/share/Tavrion/Tavscope/config.ini)
run_tool(tipped _rc _out)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "a recording by hand after an earlier tip failed (${_rc}):\n${_out}")
endif()
if(NOT _out MATCHES "tip: The settings file could not be read[^\n]*\n(.*\n)?tip: Save file success!\n")
  message(FATAL_ERROR "not the settings tip and then the recording's end tip:\n${_out}")
endif()
if(NOT EXISTS ${WORK}/tipped/screen.png)
  message(FATAL_ERROR "no screen saved:\n${_out}")
endif()
file(GLOB_RECURSE _recordings ${WORK}/tipped/Documents/*.raw)
list(LENGTH _recordings _count)
if(NOT _count EQUAL 1)
  message(FATAL_ERROR "${_count} recordings written (${_recordings}):\n${_out}")
endif()

# 2: a file where the recording folder should be.
file(MAKE_DIRECTORY ${WORK}/refused/Documents)
file(WRITE ${WORK}/refused/Documents/TavrionData "not a folder")
run_tool(refused _rc _out)
if(_rc EQUAL 0 OR NOT _out MATCHES "viewer-screenshot: the recording did not start")
  message(FATAL_ERROR "a refused recording was not told as such (${_rc}):\n${_out}")
endif()
