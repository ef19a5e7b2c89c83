// The vector widths the series kernels are built for, and which one runs.
#pragma once

namespace quorv {

enum class vector_width { sse2 = 2, avx2 = 4, avx512 = 8 };  // doubles per register

// Whether this processor runs code of that width.
bool vector_width_supported(vector_width width);

// The widest supported width, found once. A build with
// QUORV_WIDEST_KERNEL_AVX2 stops at 256 bits, to measure what a processor
// without 512-bit units would gain.
vector_width widest_vector_width();

}  // namespace quorv
