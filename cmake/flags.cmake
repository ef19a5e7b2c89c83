# quorv_flags: the compile and link flags that every target of the build links.

add_library(quorv_flags INTERFACE)

# Every printed figure must be the plain IEEE double evaluation of its formula:
# no fused multiply-add anywhere, and no value-changing optimisation.
target_compile_options(quorv_flags INTERFACE -ffp-contract=off -fno-fast-math -Wall -Wextra)
if(QUORV_WERROR)
  target_compile_options(quorv_flags INTERFACE -Werror)
endif()

# Hardened as the distribution builds its programs: the checked variants of
# the C library's buffer functions, and relocations resolved at start and
# then made read-only. The checks need the optimiser, and under the
# sanitizers they would only hide accesses from them.
if(NOT QUORV_SANITIZE AND NOT QUORV_FUZZ)
  target_compile_definitions(quorv_flags INTERFACE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  target_link_options(quorv_flags INTERFACE LINKER:-z,relro,-z,now)
endif()

# Any finding stops the run at once, so that a test cannot pass over it.
# float-cast-overflow is named because g++ leaves it out of "undefined";
# floating-point division by zero is left out on purpose: it is IEEE
# arithmetic that the analyses rely on, not undefined behaviour.
set(QUORV_SANITIZER_FLAGS -fsanitize=address,undefined,float-cast-overflow
    -fno-sanitize-recover=all -fno-omit-frame-pointer)
# A target whose property QUORV_UNSANITIZED is set is built without them:
# the tests that only start the programs and compare what they print, whose
# own code the sanitizers would only slow down.
if(QUORV_SANITIZE OR QUORV_FUZZ)
  set(quorv_sanitized "$<NOT:$<BOOL:$<TARGET_PROPERTY:QUORV_UNSANITIZED>>>")
  target_compile_options(quorv_flags INTERFACE "$<${quorv_sanitized}:${QUORV_SANITIZER_FLAGS}>")
  target_link_options(quorv_flags INTERFACE "$<${quorv_sanitized}:${QUORV_SANITIZER_FLAGS}>")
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

# The default build links the shared C and C++ runtimes, as the programs of
# the distribution do. Linked statically, the program needs nothing at run
# time and starts a little faster, which is worth it for a single portable
# binary; the sanitizers need the shared runtimes.
function(quorv_link_runtime target)
  if(QUORV_STATIC_RUNTIME AND NOT QUORV_SANITIZE AND NOT QUORV_FUZZ)
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()
