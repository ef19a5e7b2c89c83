# Lints the manual page: groff must accept it with every warning enabled and
# print nothing at all. Run as: cmake -DPAGE=<page> -P manual_page_lint.cmake
find_program(GROFF_PROGRAM groff)
if(NOT GROFF_PROGRAM)
  message(STATUS "groff not found: manual page lint skipped")
  return()
endif()
execute_process(COMMAND ${GROFF_PROGRAM} -man -ww -z ${PAGE}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out STREQUAL "" OR NOT err STREQUAL "")
  message(FATAL_ERROR "groff -man -ww -z ${PAGE} (status ${status}):\n${out}${err}")
endif()
