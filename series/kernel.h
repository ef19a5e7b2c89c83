// The forms the hot loops are built in, and the one place that picks the
// form a run uses.
#pragma once

#include <vector>

namespace quorv {

// Doubles per vector register: the plain scalar loop, or one of the vector
// widths that the lag sums are instantiated for. Every form gives the same
// bits; they differ in speed only.
enum class kernel { plain = 1, v128 = 2, v256 = 4, v512 = 8 };

// Whether this processor runs the form: v256 and v512 on x86-64 with AVX2
// and AVX-512F with AVX-512DQ; v128 wherever 128-bit vectors are part of the base
// architecture (x86-64, aarch64); plain everywhere.
bool kernel_supported(kernel form);

// The form every analysis uses unless told otherwise: the widest one
// supported, found once per process (x86-64: by the processor's features;
// aarch64: the 128-bit NEON form; any other target: the plain loops).
kernel best_kernel();

// Every supported form, the plain loop first: what tests and benchmarks run.
std::vector<kernel> supported_kernels();

// "plain", "v128", "v256" or "v512".
const char* kernel_name(kernel form);

}  // namespace quorv
