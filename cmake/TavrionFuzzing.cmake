# TAVRION_FUZZ builds everything for libFuzzer: clang, coverage for the fuzzer and the address and
# undefined-behaviour sanitizers in every library, the fuzzer's own main in the fuzz targets.
# Without it the fuzz targets get a replay main and run over their corpus as ordinary tests.
option(TAVRION_FUZZ "Build the fuzz targets with libFuzzer (needs clang)" OFF)
if(TAVRION_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TAVRION_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
  endif()
  if(TAVRION_SANITIZE)
    message(FATAL_ERROR "TAVRION_FUZZ brings its own sanitizers: leave TAVRION_SANITIZE empty")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
  message(STATUS "Tavrion: fuzz targets for libFuzzer")
endif()
