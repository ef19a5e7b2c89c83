# Installs the library's development files into a fresh prefix, then builds
# and runs a program outside the project against them, found either through
# find_package(quorv) or through pkg-config; or builds a parent project that
# adds quorv's sources with add_subdirectory() (tests/parent), which must
# install nothing. Run as:
# cmake -DMODE=<cmake|pkg-config|subdirectory> -DBUILD_DIR=<build> -DPREFIX=<tmp>
#   -DSOURCE=<tests/consumer, or tests/parent with -DQUORV_SOURCE_DIR=<source>>
#   -DLIBDIR=<library directory> -DCXX=<compiler> -DFLAGS=<compile and link flags>
#   [-DTOOLCHAIN=<toolchain file> -DEMULATOR=<command>] -P consumer_check.cmake
function(run_or_fail what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (status ${status}):\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

if(MODE STREQUAL "pkg-config")
  find_program(PKG_CONFIG_PROGRAM pkg-config)
  if(NOT PKG_CONFIG_PROGRAM)
    message(FATAL_ERROR "pkg-config not found")
  endif()
endif()

file(REMOVE_RECURSE ${PREFIX})
if(NOT MODE STREQUAL "subdirectory")
  run_or_fail("cmake --install --component libquorv-dev"
    ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} --component libquorv-dev)
endif()
separate_arguments(flags UNIX_COMMAND "${FLAGS}")

if(MODE STREQUAL "subdirectory")
  set(where "")
  if(TOOLCHAIN)
    set(where --toolchain ${TOOLCHAIN})
  endif()
  run_or_fail("configuring the parent project" ${CMAKE_COMMAND} -S ${SOURCE} -B ${PREFIX}/build
    ${where} -DQUORV_SOURCE_DIR=${QUORV_SOURCE_DIR} -DCMAKE_CXX_COMPILER=${CXX}
    "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}")
  run_or_fail("building the parent project" ${CMAKE_COMMAND} --build ${PREFIX}/build -j 2
    --target consumer)
  run_or_fail("installing the parent project" ${CMAKE_COMMAND} --install ${PREFIX}/build
    --prefix ${PREFIX}/installed)
  file(GLOB_RECURSE installed ${PREFIX}/installed/*)
  if(installed)
    message(FATAL_ERROR "below a parent project quorv installed ${installed}")
  endif()
  set(consumer ${PREFIX}/build/consumer)
elseif(MODE STREQUAL "cmake")
  # A cross build's toolchain looks for packages under the target's root
  # only, so it is shown the package's directory itself.
  set(where -DCMAKE_PREFIX_PATH=${PREFIX})
  if(TOOLCHAIN)
    set(where --toolchain ${TOOLCHAIN} -Dquorv_DIR=${PREFIX}/${LIBDIR}/cmake/quorv)
  endif()
  run_or_fail("configuring the consumer" ${CMAKE_COMMAND} -S ${SOURCE} -B ${PREFIX}/build
    ${where} -DCMAKE_CXX_COMPILER=${CXX}
    "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}")
  run_or_fail("building the consumer" ${CMAKE_COMMAND} --build ${PREFIX}/build)
  set(consumer ${PREFIX}/build/consumer)
elseif(MODE STREQUAL "pkg-config")
  set(ENV{PKG_CONFIG_PATH} ${PREFIX}/${LIBDIR}/pkgconfig)
  run_or_fail("pkg-config" ${PKG_CONFIG_PROGRAM} --cflags --libs quorv)
  separate_arguments(pkg_flags UNIX_COMMAND "${last_output}")
  set(consumer ${PREFIX}/consumer)
  # The run path finds a shared library where it was installed.
  run_or_fail("compiling the consumer" ${CXX} -std=c++20 ${flags} ${SOURCE}/consumer.cpp
    ${pkg_flags} -Wl,-rpath,${PREFIX}/${LIBDIR} -o ${consumer})
else()
  message(FATAL_ERROR "MODE must be cmake, pkg-config or subdirectory")
endif()

separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
run_or_fail("running the consumer" ${emulator} ${consumer})
set(want "       3.5   1.4502873           1\nnot enough data\n")
if(NOT last_output STREQUAL want)
  message(FATAL_ERROR "consumer printed [${last_output}]\nwant [${want}]")
endif()
file(REMOVE_RECURSE ${PREFIX})
