// The one vector style of the hot loops: GCC/Clang vector extensions, which
// the compiler maps to SSE, AVX or AVX-512 on x86-64 and to NEON on arm64.
#pragma once

#include <cstdint>
#include <cstring>

namespace quorv::detail {

// W doubles side by side.
template <int W>
using lanes [[gnu::vector_size(W * sizeof(double))]] = double;

// W 64-bit integers, as a comparison of lanes gives them (−1 or 0).
template <int W>
using lane_masks [[gnu::vector_size(W * sizeof(double))]] = std::int64_t;

// W 32-bit indices: the conversion from doubles that every vector width has
// as one instruction (to 64-bit integers AVX-512F has none).
template <int W>
using lane_indices [[gnu::vector_size(W * sizeof(std::int32_t))]] = std::int32_t;

// The kernels that include this pass vectors wider than the base
// architecture has to and from always-inlined helpers only, so no call ever
// passes one and the calling convention g++ warns about never comes into
// play. (Included by the kernels' own files only, never by a header.)
#pragma GCC diagnostic ignored "-Wpsabi"

// W doubles from memory at p, aligned or not.
template <int W>
[[gnu::always_inline]] inline lanes<W> load_lanes(const double* p) {
  lanes<W> v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <int W>
[[gnu::always_inline]] inline void store_lanes(double* p, lanes<W> v) {
  std::memcpy(p, &v, sizeof v);
}

}  // namespace quorv::detail
