# Installation layout and the Debian package built by `cpack -G DEB`.
include(GNUInstallDirs)

# Installed directories are world-readable whatever the installer's umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

install(TARGETS quorv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorv)
set(CPACK_PACKAGE_CONTACT "quorv developers <quorv-devel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "statistics filter for correlated series and histograms")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The summary above becomes the first line of the package description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "quorv reads numbers from standard input, one record per line, and prints
the mean of a correlated, evenly spaced series with its variance, plain
error, autocorrelation function, correlation time, corrected error and
drift. For (time, value) pairs at uneven spacing it prints a lag-binned,
smoothed autocorrelation function and the effective number of independent
points. It also draws forty-bin density histograms, plain or weighted by
the inverse square of each value's error.")

include(CPack)
