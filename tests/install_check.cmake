# Installs the build into a fresh prefix and runs the installed program.
# Run as: cmake -DBUILD_DIR=<build> -DPREFIX=<tmp> -DPAGE=<source page>
#   -DLIBDIR=<library directory> -DCONFIG=<lower-case build type> -DSHARED=<ON|OFF>
#   -P install_check.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (status ${status}):\n${err}")
endif()

# Exactly the program and its manual page, and the library with its header
# and package files; nothing of the tests or examples.
file(GLOB_RECURSE installed RELATIVE ${PREFIX} ${PREFIX}/*)
list(SORT installed)
if(SHARED)
  set(library ${LIBDIR}/libquorv.so ${LIBDIR}/libquorv.so.1 ${LIBDIR}/libquorv.so.1.4)
else()
  set(library ${LIBDIR}/libquorv.a)
endif()
set(expected bin/quorv include/quorv/quorv.hpp
  ${LIBDIR}/cmake/quorv/quorvConfig.cmake ${LIBDIR}/cmake/quorv/quorvConfigVersion.cmake
  ${LIBDIR}/cmake/quorv/quorvTargets-${CONFIG}.cmake ${LIBDIR}/cmake/quorv/quorvTargets.cmake
  ${library} ${LIBDIR}/pkgconfig/quorv.pc share/man/man1/quorv.1.gz)
list(SORT expected)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed files: ${installed}\nexpected: ${expected}")
endif()

# The installed program answers the six-record series 1 ... 6: mean 3.5,
# corrected error sqrt(631/300), one unit of drift per record.
file(WRITE ${PREFIX}/six.txt "1\n2\n3\n4\n5\n6\n")
execute_process(COMMAND ${PREFIX}/bin/quorv -s INPUT_FILE ${PREFIX}/six.txt
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(want "       3.5   1.4502873           1\n")
if(NOT status EQUAL 0 OR NOT out STREQUAL want OR NOT err STREQUAL "")
  message(FATAL_ERROR "installed quorv -s: status ${status}\nout: [${out}]\nwant: [${want}]\nerr: [${err}]")
endif()

# The compressed page is the current source page.
find_program(GZIP_PROGRAM gzip REQUIRED)
execute_process(COMMAND ${GZIP_PROGRAM} -dc ${PREFIX}/share/man/man1/quorv.1.gz
  RESULT_VARIABLE status OUTPUT_VARIABLE page)
file(READ ${PAGE} source_page)
if(NOT status EQUAL 0 OR NOT page STREQUAL source_page)
  message(FATAL_ERROR "the installed manual page differs from ${PAGE}")
endif()
file(REMOVE_RECURSE ${PREFIX})
