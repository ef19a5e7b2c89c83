# libquorv: the computations and the analyses of include/quorv/quorv.hpp for
# programs that link them and, in the top-level project, what find_package
# and pkg-config need to find it installed.
# Static unless BUILD_SHARED_LIBS is on.
# On a multiarch system (Debian) the library goes where the compiler, the
# linker, pkg-config and CMake look for the target's libraries, under any
# prefix, so that the Debian package and a plain installation agree.
if(PROJECT_IS_TOP_LEVEL AND CMAKE_LIBRARY_ARCHITECTURE AND NOT DEFINED CMAKE_INSTALL_LIBDIR)
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH
      "Object code libraries (LIBDIR)")
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

add_library(quorv_core $<TARGET_OBJECTS:quorv_core_objects>)
add_library(quorv::quorv ALIAS quorv_core)
target_include_directories(quorv_core PUBLIC
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<BUILD_INTERFACE:${QUORV_GENERATED_INCLUDE_DIR}>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_compile_features(quorv_core PUBLIC cxx_std_20)
# The build's link flags (hardening, sanitizers) for a shared library; an
# installed library asks nothing of its users.
target_link_libraries(quorv_core PRIVATE $<BUILD_INTERFACE:quorv_flags>)
# libquorv.so.2: the soname follows the major version.
set_target_properties(quorv_core PROPERTIES
  OUTPUT_NAME quorv
  EXPORT_NAME quorv
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR})

if(NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()

set(QUORV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/quorv)
set(QUORV_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS quorv_core EXPORT quorv_targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libquorv-dev
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libquorv-dev)
install(FILES ${PROJECT_SOURCE_DIR}/include/quorv/quorv.hpp
  ${QUORV_GENERATED_INCLUDE_DIR}/quorv/version.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quorv COMPONENT libquorv-dev)

install(EXPORT quorv_targets NAMESPACE quorv:: FILE quorvTargets.cmake
  DESTINATION ${QUORV_CMAKE_DIR} COMPONENT libquorv-dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/quorvConfig.cmake.in
  ${PROJECT_BINARY_DIR}/quorvConfig.cmake INSTALL_DESTINATION ${QUORV_CMAKE_DIR})
# 2.x callers keep working with any later 2.y; 1.x is not 2.x (the names changed).
write_basic_package_version_file(${PROJECT_BINARY_DIR}/quorvConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/quorvConfig.cmake ${PROJECT_BINARY_DIR}/quorvConfigVersion.cmake
  DESTINATION ${QUORV_CMAKE_DIR} COMPONENT libquorv-dev)

# The .pc file finds the prefix from its own place, so that an installation
# can be moved, or made with `cmake --install --prefix`, and stay right.
file(RELATIVE_PATH QUORV_PC_TO_PREFIX /prefix/${QUORV_PKGCONFIG_DIR} /prefix)
string(REGEX REPLACE "/$" "" QUORV_PC_TO_PREFIX "${QUORV_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/quorv.pc.in ${PROJECT_BINARY_DIR}/quorv.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quorv.pc DESTINATION ${QUORV_PKGCONFIG_DIR} COMPONENT libquorv-dev)
