// The one dispatch of the hot loops: a loop family written once as a
// template over the number of lanes runs in the process's active form
// (active_vector_form), compiled for that form's instruction set.
#pragma once

#include "core/simd/vector_form.h"

namespace quorv::detail {

// A loop family is a type with
//     template <int Lanes> [[gnu::always_inline]] static void run(Args...);
// Lanes = 1 is the plain loop, 2, 4 and 8 the vector widths. `run` must be
// always inlined, so that it is compiled for the instruction set of the
// function below that calls it. Adding a form touches this file only;
// adding a family touches none.
template <class Family, class... Args>
void run_plain(Args... args) {
  Family::template run<1>(args...);
}

template <class Family, class... Args>
void run_128(Args... args) {
  Family::template run<2>(args...);
}

#if defined(__x86_64__)
template <class Family, class... Args>
[[gnu::target("avx2")]] void run_256(Args... args) {
  Family::template run<4>(args...);
}

// AVX-512DQ too: g++ turns AVX-512 comparison masks into lanes with it.
template <class Family, class... Args>
[[gnu::target("avx512f,avx512dq")]] void run_512(Args... args) {
  Family::template run<8>(args...);
}
#endif

// Runs `Family` in the active form, which is always one this processor
// supports; the forms a target lacks are never chosen.
template <class Family, class... Args>
void run_in_form(Args... args) {
  switch (active_vector_form()) {
    case vector_form::v128: return run_128<Family>(args...);
#if defined(__x86_64__)
    case vector_form::v256: return run_256<Family>(args...);
    case vector_form::v512: return run_512<Family>(args...);
#endif
    default: return run_plain<Family>(args...);
  }
}

}  // namespace quorv::detail
