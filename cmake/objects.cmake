# The generated version header, and quorv_objects_of: one folder's
# computations as an object library, compiled once for both the program's
# static archive and libquorv (cmake/library.cmake makes it of them).

# quorv/version.hpp from the project's version, generated into the build
# tree, where the objects and the library's users find it beside quorv.hpp.
set(QUORV_GENERATED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)
configure_file(${PROJECT_SOURCE_DIR}/cmake/version.hpp.in
  ${QUORV_GENERATED_INCLUDE_DIR}/quorv/version.hpp @ONLY)

# Position-independent and with hidden symbols, so that a shared library
# exports the public functions only.
function(quorv_objects_of target)
  add_library(${target} OBJECT ${ARGN})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include
    ${QUORV_GENERATED_INCLUDE_DIR})
  target_link_libraries(${target} PRIVATE quorv_flags)
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()
