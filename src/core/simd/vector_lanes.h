// The one vector style of the hot loops: GCC/Clang vector extensions, which
// the compiler maps to SSE, AVX or AVX-512 on x86-64 and to NEON on arm64.
#pragma once

#include <cstdint>
#include <cstring>

namespace quorv::detail {

// `Lanes` doubles side by side.
template <int Lanes>
using lanes [[gnu::vector_size(Lanes * sizeof(double))]] = double;

// `Lanes` 64-bit integers, as a comparison of lanes gives them (−1 or 0).
template <int Lanes>
using lane_masks [[gnu::vector_size(Lanes * sizeof(double))]] = std::int64_t;

// `Lanes` 32-bit indices: the conversion from doubles that every vector width has
// as one instruction (to 64-bit integers AVX-512F has none).
template <int Lanes>
using lane_indices [[gnu::vector_size(Lanes * sizeof(std::int32_t))]] = std::int32_t;

// The kernels that include this pass vectors wider than the base
// architecture has to and from always-inlined helpers only, so no call ever
// passes one and the calling convention g++ warns about never comes into
// play. (Included by the kernels' own files only, never by a header.)
#pragma GCC diagnostic ignored "-Wpsabi"

// `Lanes` doubles from memory at p, aligned or not.
template <int Lanes>
[[gnu::always_inline]] inline lanes<Lanes> load_lanes(const double* p) {
  lanes<Lanes> v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <int Lanes>
[[gnu::always_inline]] inline void store_lanes(double* p, lanes<Lanes> v) {
  std::memcpy(p, &v, sizeof v);
}

}  // namespace quorv::detail
