# The layers, one way: the computations (src/core) include none of the API,
# the peers' definitions or the program; the API (src/api) and the peers'
# definitions (src/compat) build on the core alone; the program (app) and the
# Python extension (python/_core) are clients; the public header includes
# nothing of the sources. Run as: cmake -DSOURCE_DIR=<project> -P include_layers.cmake
set(allowed_src/core "core|quorv")
set(allowed_src/api "api|core|quorv")
set(allowed_src/compat "compat|core|quorv")
set(allowed_app "app|api|core|quorv")
set(allowed_python/_core "[a-z_]+\\.h|api|compat|core|quorv")
set(allowed_include/quorv "quorv")

set(failures "")
foreach(folder IN ITEMS src/core src/api src/compat app python/_core include/quorv)
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h
    ${SOURCE_DIR}/${folder}/*.hpp ${SOURCE_DIR}/${folder}/*.cpp)
  if(NOT sources)
    string(APPEND failures "\n  ${folder}: no sources found")
  endif()
  foreach(source IN LISTS sources)
    file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^#include \"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
      if(NOT header MATCHES "^(${allowed_${folder}})(/|$)")
        string(APPEND failures "\n  ${source} includes ${header}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "an include against the layers:${failures}")
endif()
