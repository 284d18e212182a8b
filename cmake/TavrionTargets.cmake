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

# tavrion_add_test_program(<target> LIBS <libs>... [NO_GTEST_MAIN] [ENVIRONMENT <VAR=value>...])
# One GoogleTest program from every source in the current folder (and below).
# CTest runs it as TAVRION_TEST_SHARDS shards (GoogleTest's own sharding): a sanitized process
# costs about a second to start, so one process per test would dominate the suite's time.
set(TAVRION_TEST_SHARDS 8 CACHE STRING "Shards each GoogleTest program is split into for CTest")

function(tavrion_add_test_program target)
  cmake_parse_arguments(ARG "NO_GTEST_MAIN" "" "LIBS;ENVIRONMENT" ${ARGN})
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
  math(EXPR _last "${TAVRION_TEST_SHARDS} - 1")
  foreach(_shard RANGE 0 ${_last})
    add_test(NAME ${target}/shard${_shard}
      COMMAND ${target} --gtest_brief=1
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${target}/shard${_shard} PROPERTIES
      TIMEOUT 900
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${TAVRION_TEST_SHARDS};GTEST_SHARD_INDEX=${_shard};${ARG_ENVIRONMENT}")
  endforeach()
endfunction()
