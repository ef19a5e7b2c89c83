# A shared libquorv exports the functions of its header and the type
# information of its exception, and none of the computations behind them.
# Run as: cmake -DNM=<nm> -DLIBRARY=<libquorv.so> -P library_exports.cmake
cmake_minimum_required(VERSION 3.20)
execute_process(COMMAND ${NM} -D --defined-only -C ${LIBRARY}
  RESULT_VARIABLE status OUTPUT_VARIABLE symbols ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed (status ${status}): ${err}")
endif()

set(span "std::span<double const, 18446744073709551615ul>")
set(public
  "quorv::summarize_series(${span})"
  "quorv::autocorrelation(${span})"
  "quorv::autocorrelation(${span}, long)"
  "quorv::summarize_uneven_series(${span}, ${span}, std::optional<double>)"
  "quorv::plain_histogram(${span})"
  "quorv::weighted_histogram(${span}, ${span})"
  "typeinfo for quorv::data_error"
  "typeinfo name for quorv::data_error"
  "vtable for quorv::data_error")

string(REPLACE "\n" ";" lines "${symbols}")
set(exported)
foreach(line IN LISTS lines)
  # "<address> <type> <name>": the name may hold blanks.
  if(line MATCHES "^[0-9a-f]+ [A-Za-z] (.*quorv.*)$")
    list(APPEND exported "${CMAKE_MATCH_1}")
  endif()
endforeach()

foreach(name IN LISTS exported)
  if(NOT name IN_LIST public)
    message(SEND_ERROR "exported but internal: ${name}")
  endif()
endforeach()
foreach(name IN LISTS public)
  if(NOT name IN_LIST exported)
    message(SEND_ERROR "not exported: ${name}")
  endif()
endforeach()
