# quorv_flags: the compile and link flags that every target of the build links.

add_library(quorv_flags INTERFACE)

# Every printed figure must be the plain IEEE double evaluation of its formula:
# no fused multiply-add anywhere, and no value-changing optimisation.
target_compile_options(quorv_flags INTERFACE -ffp-contract=off -fno-fast-math -Wall -Wextra)
if(QUORV_WERROR)
  target_compile_options(quorv_flags INTERFACE -Werror)
endif()

# Any finding stops the run at once, so that a test cannot pass over it.
# float-cast-overflow is named because g++ leaves it out of "undefined";
# floating-point division by zero is left out on purpose: it is IEEE
# arithmetic that the analyses rely on, not undefined behaviour.
set(QUORV_SANITIZER_FLAGS -fsanitize=address,undefined,float-cast-overflow
    -fno-sanitize-recover=all -fno-omit-frame-pointer)
if(QUORV_SANITIZE OR QUORV_FUZZ)
  target_compile_options(quorv_flags INTERFACE ${QUORV_SANITIZER_FLAGS})
  target_link_options(quorv_flags INTERFACE ${QUORV_SANITIZER_FLAGS})
endif()
if(QUORV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QUORV_FUZZ needs clang (libFuzzer)")
  endif()
  # Coverage instrumentation everywhere; each fuzz program adds the fuzzer's
  # own main at link time.
  target_compile_options(quorv_flags INTERFACE -fsanitize=fuzzer-no-link
    -fsanitize-coverage-ignorelist=${PROJECT_SOURCE_DIR}/fuzz/coverage_ignore.txt)
endif()

# Linked statically, the program starts in about half the time (no shared
# libraries to map and relocate), which counts for a filter that is run once
# per file; it then needs nothing at run time.
function(quorv_link_runtime target)
  if(QUORV_STATIC_RUNTIME AND NOT QUORV_SANITIZE AND NOT QUORV_FUZZ)
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()
