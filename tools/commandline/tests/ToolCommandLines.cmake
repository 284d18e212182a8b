# One tool's command line, as a new user tries it: --help and -h answer with the usage on stdout
# and exit code 0, an unknown option is refused with the usage on stderr and exit code 2, before
# and after the command words, and neither creates a file. Each run starts in an empty working
# directory that is also HOME, with no display and no Qt platform named, so a file written or a
# display needed is caught.
#   -DTOOL=<program> -DNAME=<its name> -DWORK=<a scratch folder> [-DINTERPRETER=<what runs it>]
cmake_minimum_required(VERSION 3.21) # lists keep their empty cells

# Where --help, -h and the unknown options are tried: after nothing, after each command word, and
# after a command's words (its files need not exist).
set(_after_rawrecording "" "write" "info" "write x.raw" "info x.raw" "write x.raw --seconds 1")
set(_after_tavrion-probe "" "list" "stream" "record" "info" "stream SIMK4-0001" "record SIMK4-0001 x.raw 1"
  "info x.raw")
set(_after_registertables "" "in.tsv" "in.tsv out.cpp table tableSize")
set(_after_viewer-screenshot "" "x.raw" "x.raw out.png" "--camera" "--fusion out.png" "x.raw out.png --seconds 1")
set(_after_extract_register_scripts.py "" "document.md")
set(_after_make_font_subset.py "" "--output x.ttf")
set(_after_make_artwork.py "" "--svg-only" "--out x --svg-only")

# Further rows: expected exit code | what stdout must match | what stderr must match | the
# arguments | the files the run leaves. An empty pattern means the stream stays empty; every
# pattern of a list must match.
set(_rows_rawrecording
  # An option's value that is missing, or --help in its place.
  "2||rawrecording: --seconds lacks its value.*usage: rawrecording|write x.raw --seconds|"
  "0|usage: rawrecording||write x.raw --seconds --help|"
  "2||rawrecording: unknown option --seconds.*usage: rawrecording|info x.raw --seconds 1|"
  # "--" ends the options: a file named like one is written.
  "0|events: [1-9]||write --seconds 1 -- -x.raw|-x.raw")
set(_rows_tavrion-probe
  "2||tavrion-probe: --cache lacks its value.*usage: tavrion-probe|record SIMK4-0001 x.raw 1 --cache 2|"
  "2||tavrion-probe: --frame-rate lacks its value.*usage: tavrion-probe|stream SIMKELVRA-0001 1 --frame-rate|"
  "0|usage: tavrion-probe||record SIMK4-0001 x.raw --cache 2 -h|")
set(_rows_registertables
  "2||registertables: four words are needed.*usage: registertables|in.tsv out.cpp|")
set(_rows_viewer-screenshot
  "2||viewer-screenshot: --seconds lacks its value.*usage: viewer-screenshot|x.raw out.png --seconds|"
  "2||viewer-screenshot: --language lacks its value.*usage: viewer-screenshot|--camera out.png --language|"
  "0|usage: viewer-screenshot||--camera out.png --record -h|")
set(_rows_make_font_subset.py
  "2||make_font_subset.py: error: argument --output: expected one argument|--output|")

unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})
unset(ENV{QT_QPA_PLATFORM})

# Runs the tool with `_args` (a list) in an empty folder and checks the row.
function(check_row _rc _out _err _args _files)
  file(REMOVE_RECURSE ${WORK})
  file(MAKE_DIRECTORY ${WORK})
  set(ENV{HOME} ${WORK})
  set(ENV{XDG_CONFIG_HOME} ${WORK}/.config)
  set(ENV{XDG_DATA_HOME} ${WORK}/.local/share)
  set(ENV{XDG_CACHE_HOME} ${WORK}/.cache)
  execute_process(COMMAND ${INTERPRETER} ${TOOL} ${_args} WORKING_DIRECTORY ${WORK}
    RESULT_VARIABLE _got OUTPUT_VARIABLE _stdout ERROR_VARIABLE _stderr)
  set(_what "'${NAME} ${_args}' gave ${_got}\nstdout: ${_stdout}\nstderr: ${_stderr}")
  if(NOT _got STREQUAL _rc)
    message(SEND_ERROR "${_what}\nexpected exit code ${_rc}")
  endif()
  foreach(_stream out err)
    if(_${_stream} STREQUAL "" AND NOT _std${_stream} STREQUAL "")
      message(SEND_ERROR "${_what}\nexpected nothing on std${_stream}")
    endif()
    foreach(_pattern IN LISTS _${_stream})
      if(NOT _std${_stream} MATCHES "${_pattern}")
        message(SEND_ERROR "${_what}\nexpected '${_pattern}' on std${_stream}")
      endif()
    endforeach()
  endforeach()
  file(GLOB_RECURSE _left LIST_DIRECTORIES true RELATIVE ${WORK} ${WORK}/*)
  list(SORT _left)
  if(NOT "${_left}" STREQUAL "${_files}")
    message(SEND_ERROR "${_what}\nleft '${_left}' in its folder, expected '${_files}'")
  endif()
endfunction()

foreach(_after IN LISTS _after_${NAME})
  separate_arguments(_after)
  foreach(_help --help -h)
    check_row(0 "^usage: ${NAME}" "" "${_after};${_help}" "")
  endforeach()
  foreach(_unknown --no-such-option -x)
    # The tool's name before its problem, and its usage.
    check_row(2 "" "(^|\n)${NAME}: ;(^|\n)usage: ${NAME}" "${_after};${_unknown}" "")
  endforeach()
endforeach()

foreach(_row IN LISTS _rows_${NAME})
  string(REPLACE "|" ";" _cells "${_row}")
  list(GET _cells 0 _rc)
  list(GET _cells 1 _out)
  list(GET _cells 2 _err)
  list(GET _cells 3 _args)
  list(GET _cells 4 _files)
  separate_arguments(_args)
  check_row(${_rc} "${_out}" "${_err}" "${_args}" "${_files}")
endforeach()
