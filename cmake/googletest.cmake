# GoogleTest for a cross build: the installed libraries are the host's, so
# the tests link a GoogleTest compiled for the target from the sources that
# Debian's libgtest-dev ships.
set(QUORV_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest sources, compiled for the target of a cross build")

function(quorv_find_gtest required)
  if(NOT CMAKE_CROSSCOMPILING)
    if(required)
      find_package(GTest REQUIRED)
    else()
      find_package(GTest QUIET)
    endif()
    set(GTest_FOUND ${GTest_FOUND} PARENT_SCOPE)
    return()
  endif()
  if(NOT EXISTS ${QUORV_GTEST_SOURCE_DIR}/CMakeLists.txt)
    if(required)
      message(FATAL_ERROR "no GoogleTest sources in ${QUORV_GTEST_SOURCE_DIR} (Debian package libgtest-dev)")
    endif()
    set(GTest_FOUND OFF PARENT_SCOPE)
    return()
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${QUORV_GTEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # Compiled with the exactness flags like every object file of the build;
  # its own warnings (a false alarm of g++ 12 in gtest.cc) are not ours.
  target_compile_options(gtest PRIVATE -ffp-contract=off -w)
  target_compile_options(gtest_main PRIVATE -ffp-contract=off -w)
  if(NOT TARGET GTest::gtest)  # newer GoogleTest names them itself
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
  set(GTest_FOUND ON PARENT_SCOPE)
endfunction()
