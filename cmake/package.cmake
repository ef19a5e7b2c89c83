# Installation layout and the Debian package built by `cpack -G DEB`.
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/compress.cmake)

# Installed directories are world-readable whatever the installer's umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

set(CPACK_PACKAGE_CONTACT "quorv developers <quorv-devel@example.org>")
set(quorv_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(quorv_packaging_build ${PROJECT_BINARY_DIR}/packaging)

# Each Debian package is one install component; every install() names its own.
# Component quorv: the program, its manual page (man/) and its documents.
install(TARGETS quorv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT quorv)
# A stripped install also drops the compiler's notes, as Debian's own
# packaging tools do.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:quorv>\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()" COMPONENT quorv)

# The changelog's newest entry is this version, or the package would lie.
file(STRINGS ${quorv_packaging}/changelog newest_entry LIMIT_COUNT 1)
if(NOT newest_entry MATCHES "^quorv \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog begins with '${newest_entry}', "
                      "not with an entry for version ${PROJECT_VERSION}")
endif()
quorv_add_compressed(quorv_changelog ${quorv_packaging}/changelog
  ${quorv_packaging_build}/changelog.gz)

# The machine-readable copyright file carries the terms of LICENSE, indented
# as the format wants, with a lone dot for each empty line.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" copyright_line "${licence}")
set(quorv_copyright "${CMAKE_MATCH_1}")
string(FIND "${licence}" "Permission is hereby granted" terms_start)
string(SUBSTRING "${licence}" ${terms_start} -1 terms)
string(STRIP "${terms}" terms)
string(REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " quorv_licence_terms " ${terms}")
configure_file(${quorv_packaging}/copyright.in ${quorv_packaging_build}/copyright @ONLY)

install(FILES README.md ${quorv_packaging_build}/copyright ${quorv_packaging_build}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT quorv)
install(FILES examples/ar1_rho09.txt examples/ou_tau10.txt examples/measurements.txt
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT quorv)
# The pages the README links to, beside it.
file(GLOB quorv_doc_pages ${PROJECT_SOURCE_DIR}/docs/*.md ${PROJECT_SOURCE_DIR}/docs/*.png)
install(FILES ${quorv_doc_pages} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT quorv)

# Component libquorv-dev: the static library with its header, CMake package
# and pkg-config file (cmake/library.cmake), and the documents every Debian
# package carries.
install(FILES ${quorv_packaging_build}/copyright ${quorv_packaging_build}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libquorv-dev COMPONENT libquorv-dev)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorv)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL quorv libquorv-dev)
# A shared library belongs in a runtime package of its own, which there is
# not: the development package is built from the static library.
if(BUILD_SHARED_LIBS)
  list(REMOVE_ITEM CPACK_COMPONENTS_ALL libquorv-dev)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends is read from the libraries the binaries are linked against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_QUORV_PACKAGE_NAME quorv)
set(CPACK_DEBIAN_QUORV_PACKAGE_SECTION math)
# The first line is the package's one-line summary (a summary for all the
# packages, CPACK_PACKAGE_DESCRIPTION_SUMMARY, would be put before it).
set(CPACK_DEBIAN_QUORV_DESCRIPTION
    "statistics filter for correlated series and histograms
quorv reads numbers from standard input, one record per line, and prints
the mean of a correlated, evenly spaced series with its variance, plain
error, autocorrelation function, correlation time, corrected error and
drift. For (time, value) pairs at uneven spacing it prints a lag-binned,
smoothed autocorrelation function and the effective number of independent
points. It also draws forty-bin density histograms, plain or weighted by
the inverse square of each value's error.")

set(CPACK_DEBIAN_LIBQUORV-DEV_PACKAGE_NAME libquorv-dev)
set(CPACK_DEBIAN_LIBQUORV-DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_LIBQUORV-DEV_DESCRIPTION
    "correlation-corrected errors of series, as a C++ library
libquorv is the library of the analyses of quorv, for C++20 programs such
as Monte Carlo or molecular dynamics codes that compute the error of the
mean of their own correlated series while they run: the mean, variance,
autocorrelation function, correlation time and corrected error of an evenly
spaced series; the lag-binned autocorrelation and effective number of
points of (time, value) pairs at uneven spacing; and forty-bin density
histograms, plain or weighted. Every figure is bit-identical to what quorv
prints from the same values.
.
This package holds the static library, the header <quorv/quorv.hpp>, the
CMake package (find_package(quorv)) and the pkg-config file quorv.pc.")

include(CPack)
