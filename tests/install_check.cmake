# Installs the build, stripped, into a fresh prefix and runs the installed program.
# Run as: cmake -DBUILD_DIR=<build> -DPREFIX=<tmp> -DSOURCE_DIR=<source> [-DEMULATOR=<cmd>]
#   -DLIBDIR=<library directory> -DCONFIG=<lower-case build type> -DSHARED=<ON|OFF>
#   -DVERSION=<project version> -DVERSION_MAJOR=<its major number>
#   -P install_check.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} --strip
  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install --strip failed (status ${status}):\n${err}")
endif()

# Exactly the program, its manual page and its documents, and the library
# with its header, package files and documents; nothing of the tests or of
# the example programs.
file(GLOB_RECURSE installed RELATIVE ${PREFIX} ${PREFIX}/*)
list(SORT installed)
if(SHARED)
  set(library ${LIBDIR}/libquorv.so ${LIBDIR}/libquorv.so.${VERSION_MAJOR}
    ${LIBDIR}/libquorv.so.${VERSION})
else()
  set(library ${LIBDIR}/libquorv.a)
endif()
set(expected
  bin/quorv
  include/quorv/quorv.hpp
  include/quorv/version.hpp
  ${library}
  ${LIBDIR}/cmake/quorv/quorvConfig.cmake
  ${LIBDIR}/cmake/quorv/quorvConfigVersion.cmake
  ${LIBDIR}/cmake/quorv/quorvTargets-${CONFIG}.cmake
  ${LIBDIR}/cmake/quorv/quorvTargets.cmake
  ${LIBDIR}/pkgconfig/quorv.pc
  share/doc/libquorv-dev/changelog.gz
  share/doc/libquorv-dev/copyright
  share/doc/quorv/README.md
  share/doc/quorv/changelog.gz
  share/doc/quorv/copyright
  share/doc/quorv/examples/ar1_rho09.txt
  share/doc/quorv/examples/measurements.txt
  share/doc/quorv/examples/ou_tau10.txt
  share/man/man1/quorv.1.gz)
file(GLOB doc_pages RELATIVE ${SOURCE_DIR}/docs ${SOURCE_DIR}/docs/*.md ${SOURCE_DIR}/docs/*.png)
foreach(page IN LISTS doc_pages)
  list(APPEND expected share/doc/quorv/docs/${page})
endforeach()
list(SORT expected)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed files: ${installed}\nexpected: ${expected}")
endif()

# Stripped as a distribution strips: no symbol table, no compiler notes.
file(STRINGS ${PREFIX}/bin/quorv sections REGEX "^\\.(symtab|comment)$")
if(sections)
  message(FATAL_ERROR "the installed program still has the sections ${sections}")
endif()

# The installed program answers the six-record series 1 ... 6: mean 3.5,
# corrected error sqrt(631/300), one unit of drift per record.
file(WRITE ${PREFIX}/six.txt "1\n2\n3\n4\n5\n6\n")
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
execute_process(COMMAND ${emulator} ${PREFIX}/bin/quorv -s INPUT_FILE ${PREFIX}/six.txt
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(want "       3.5   1.4502873           1\n")
if(NOT status EQUAL 0 OR NOT out STREQUAL want OR NOT err STREQUAL "")
  message(FATAL_ERROR "installed quorv -s: status ${status}\nout: [${out}]\nwant: [${want}]\nerr: [${err}]")
endif()

# The compressed files are the current sources.
find_program(GZIP_PROGRAM gzip REQUIRED)
function(check_compressed installed_file source_file)
  execute_process(COMMAND ${GZIP_PROGRAM} -dc ${PREFIX}/${installed_file}
    RESULT_VARIABLE status OUTPUT_VARIABLE content)
  file(READ ${SOURCE_DIR}/${source_file} source)
  if(NOT status EQUAL 0 OR NOT content STREQUAL source)
    message(FATAL_ERROR "the installed ${installed_file} differs from ${source_file}")
  endif()
endfunction()
check_compressed(share/man/man1/quorv.1.gz man/quorv.1)
check_compressed(share/doc/quorv/changelog.gz packaging/changelog)
check_compressed(share/doc/libquorv-dev/changelog.gz packaging/changelog)

# The copyright files name the licence and carry its terms.
foreach(package IN ITEMS quorv libquorv-dev)
  file(READ ${PREFIX}/share/doc/${package}/copyright copyright)
  if(NOT copyright MATCHES "\nLicense: Expat\n Permission is hereby granted"
     OR NOT copyright MATCHES "Copyright: [0-9]+ the quorv developers\n")
    message(FATAL_ERROR "share/doc/${package}/copyright does not give the MIT licence:\n${copyright}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
