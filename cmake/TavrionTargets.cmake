include(GenerateExportHeader)

# tavrion_add_library(<target> EXPORT_MACRO <NAME> [DEPS <public deps>...] [PRIVATE_DEPS ...])
# A shared library from every source under src/, public headers under include/tavrion/,
# and a generated export header include/tavrion/<target lower-case>_export.h.
function(tavrion_add_library target)
  cmake_parse_arguments(ARG "" "EXPORT_MACRO" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/src/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/include/*.h)
  add_library(${target} SHARED ${_sources})
  string(TOLOWER ${target} _lower)
  generate_export_header(${target}
    BASE_NAME ${target}
    EXPORT_MACRO_NAME ${ARG_EXPORT_MACRO}
    EXPORT_FILE_NAME ${CMAKE_CURRENT_BINARY_DIR}/include/tavrion/${_lower}_export.h)
  target_include_directories(${target}
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include ${CMAKE_CURRENT_BINARY_DIR}/include
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  # Hidden visibility leaves standard-library instantiations exported; the version script keeps them in.
  set(_map ${PROJECT_SOURCE_DIR}/cmake/TavrionExports.map)
  target_link_options(${target} PRIVATE "LINKER:--version-script=${_map}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${_map})
  tavrion_set_warnings(${target})
endfunction()

# tavrion_add_test_program(<target> LIBS <libs>... [NO_GTEST_MAIN] [ENVIRONMENT <VAR=value>...]
#                          [OWN_PROCESS <name> <gtest filter> ...])
# One GoogleTest program from every source in the current folder (and below).
# CTest runs it as TAVRION_TEST_SHARDS shards (GoogleTest's own sharding): a sanitized process
# costs about a second to start, so one process per test would dominate the suite's time.
# OWN_PROCESS takes pairs of a name and a filter: the tests that start child processes run in
# a CTest entry <target>/<name> of their own, outside the shards, since ThreadSanitizer cannot
# follow a process past the start of a child (Qt's clone of it is invisible to it), and every
# later test of that process would report.
set(TAVRION_TEST_SHARDS 8 CACHE STRING "Shards each GoogleTest program is split into for CTest")

function(tavrion_add_test_program target)
  cmake_parse_arguments(ARG "NO_GTEST_MAIN" "" "LIBS;ENVIRONMENT;OWN_PROCESS" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT _sources)
    return()
  endif()
  add_executable(${target} ${_sources})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} TavrionTestSupport GTest::gmock)
  if(NOT ARG_NO_GTEST_MAIN)
    target_link_libraries(${target} PRIVATE GTest::gtest_main)
  else()
    target_link_libraries(${target} PRIVATE GTest::gtest)
  endif()
  tavrion_set_warnings(${target})

  set(_own_filters)
  while(ARG_OWN_PROCESS)
    list(POP_FRONT ARG_OWN_PROCESS _name _filter)
    add_test(NAME ${target}/${_name}
      COMMAND ${target} --gtest_brief=1 --gtest_filter=${_filter}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${target}/${_name} PROPERTIES TIMEOUT 900 ENVIRONMENT "${ARG_ENVIRONMENT}")
    list(APPEND _own_filters ${_filter})
  endwhile()
  set(_shard_filter)
  if(_own_filters)
    list(JOIN _own_filters ":" _joined)
    set(_shard_filter --gtest_filter=-${_joined})
  endif()

  math(EXPR _last "${TAVRION_TEST_SHARDS} - 1")
  foreach(_shard RANGE 0 ${_last})
    add_test(NAME ${target}/shard${_shard}
      COMMAND ${target} --gtest_brief=1 ${_shard_filter}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${target}/shard${_shard} PROPERTIES
      TIMEOUT 900
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${TAVRION_TEST_SHARDS};GTEST_SHARD_INDEX=${_shard};${ARG_ENVIRONMENT}")
  endforeach()
endfunction()
