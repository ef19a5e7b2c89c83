# Every place that states quorv's version agrees with the project's version:
# the generated header, quorv.pc, the CMake package, the Debian packages and
# their changelog, the manual page, the shared library's soname, and, when
# the module is built, the Python package's metadata and quorv.__version__.
# Run as: cmake -DVERSION=<project version> -DBUILD_DIR=<build> -DSOURCE_DIR=<source>
#   [-DSONAME=<file name of the shared library's soname>]
#   [-DPYTHON=<interpreter> -DPYTHON_PATH=<directory of the built package>]
#   -P version_agreement.cmake
set(failures "")
function(expect what found)
  if(NOT found STREQUAL VERSION)
    set(failures "${failures}\n  ${what}: '${found}'" PARENT_SCOPE)
  endif()
endfunction()

string(REPLACE "." ";" parts "${VERSION}")
list(GET parts 0 major)

function(first_match file regex result)
  file(STRINGS ${file} line REGEX "${regex}" LIMIT_COUNT 1)
  string(REGEX REPLACE ".*${regex}.*" "\\1" line "${line}")
  set(${result} "${line}" PARENT_SCOPE)
endfunction()

set(header ${BUILD_DIR}/include/quorv/version.hpp)
foreach(part MAJOR MINOR PATCH)
  first_match(${header} "#define QUORV_VERSION_${part} ([0-9]+)" number_${part})
endforeach()
expect("quorv/version.hpp, QUORV_VERSION_MAJOR.MINOR.PATCH"
  "${number_MAJOR}.${number_MINOR}.${number_PATCH}")
first_match(${header} "#define QUORV_VERSION_STRING \"([^\"]*)\"" string_macro)
expect("quorv/version.hpp, QUORV_VERSION_STRING" "${string_macro}")

first_match(${BUILD_DIR}/quorv.pc "^Version: (.*)$" pc_version)
expect("quorv.pc" "${pc_version}")
first_match(${BUILD_DIR}/quorvConfigVersion.cmake "set\\(PACKAGE_VERSION \"([^\"]*)\"\\)" package)
expect("quorvConfigVersion.cmake" "${package}")
first_match(${BUILD_DIR}/CPackConfig.cmake "set\\(CPACK_PACKAGE_VERSION \"([^\"]*)\"\\)" deb)
expect("the Debian packages (CPACK_PACKAGE_VERSION)" "${deb}")
first_match(${SOURCE_DIR}/packaging/changelog "^quorv \\(([^)]*)\\)" changelog)
expect("packaging/changelog, its newest entry" "${changelog}")
first_match(${SOURCE_DIR}/man/quorv.1 "^\\.TH QUORV 1 \"[^\"]*\" \"quorv ([^\"]*)\"" manual)
expect("man/quorv.1, .TH" "${manual}")
if(SONAME)
  if(NOT SONAME STREQUAL "libquorv.so.${major}")
    set(failures "${failures}\n  the shared library's soname: '${SONAME}', not libquorv.so.${major}")
  endif()
endif()

if(PYTHON)
  # What setup.py hands to scikit-build, read without building anything.
  execute_process(COMMAND ${PYTHON} -c [[
import sys, tomllib, types
with open("pyproject.toml", "rb") as f:
    project = tomllib.load(f)["project"]
assert "version" not in project and "version" in project["dynamic"], project
given = {}
sys.modules["skbuild"] = types.SimpleNamespace(setup=lambda **kw: given.update(kw))
exec(compile(open("setup.py").read(), "setup.py", "exec"), {"__file__": "setup.py"})
print(given["version"])
]] WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE status OUTPUT_VARIABLE metadata
    ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "reading the Python package's version failed:\n${err}")
  endif()
  expect("the Python package (setup.py, pyproject.toml)" "${metadata}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${PYTHON_PATH}
      ${PYTHON} -c "import quorv; print(quorv.__version__)"
    RESULT_VARIABLE status OUTPUT_VARIABLE module ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "importing quorv failed:\n${err}")
  endif()
  expect("quorv.__version__" "${module}")
endif()

if(failures)
  message(FATAL_ERROR "the project's version is ${VERSION}, but:${failures}")
endif()
