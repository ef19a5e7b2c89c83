# The committed example series are exactly what the generator writes for the
# arguments the README gives. Run as:
# cmake -DGENERATOR=<quorv_examples> -DEXAMPLES=<examples dir> [-DEMULATOR=<cmd>]
#   -P examples_reproducible.cmake
function(check_series file)
  separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
  execute_process(COMMAND ${emulator} ${GENERATOR} ${ARGN}
    RESULT_VARIABLE status OUTPUT_VARIABLE generated)
  file(READ ${EXAMPLES}/${file} committed)
  if(NOT status EQUAL 0 OR NOT generated STREQUAL committed)
    message(FATAL_ERROR "quorv_examples ${ARGN} (status ${status}) differs from ${file}")
  endif()
endfunction()

check_series(ar1_rho09.txt ar1 0.9 10000 3)
check_series(ou_tau10.txt ou 10 4000 1 0.5 1.5)
check_series(measurements.txt errors 2000 1)
