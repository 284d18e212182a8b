# Sanitizers apply to everything built here, so a fault in any library shows in any test.
if(TAVRION_SANITIZE)
  string(REPLACE ";" "," _tavrion_san "${TAVRION_SANITIZE}")
  add_compile_options(-fsanitize=${_tavrion_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_tavrion_san} -fno-sanitize-recover=all)
  message(STATUS "Tavrion: sanitizers ${_tavrion_san}")
endif()
