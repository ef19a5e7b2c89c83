// The raw autocorrelation sums: for each lag, Σ d(j)·d(j + lag) over the
// deviations d from the mean, accumulated in increasing j.
#pragma once

namespace quorv {

// The sum for one lag over d[0] … d[n − 1], one addition after another: the
// plain reference every faster kernel must equal to the bit.
double lag_sum_plain(const double* d, int n, int lag);

// sums[i] = lag_sum_plain(d, n, i) for every lag i = 1 … m (0 ≤ m < n);
// sums[0] is left alone. Every kernel below gives the same bits.
void lag_sums(const double* d, int n, int m, double* sums);

// The plain loop, one lag after another.
void lag_sums_plain(const double* d, int n, int m, double* sums);

// Blocks of lags summed side by side in 128-, 256- and 512-bit registers.
// Each may only be called where the processor has the instructions
// (lag_kernel_supported).
void lag_sums_sse2(const double* d, int n, int m, double* sums);
void lag_sums_avx2(const double* d, int n, int m, double* sums);
void lag_sums_avx512(const double* d, int n, int m, double* sums);

enum class lag_kernel { plain, sse2, avx2, avx512 };

// Whether this processor (and its operating system) runs the kernel.
bool lag_kernel_supported(lag_kernel kernel);

// The kernel that lag_sums calls: the widest one supported, or the plain
// loop in a build with QUORV_PLAIN_KERNELS. A build with
// QUORV_WIDEST_KERNEL_AVX2 stops at 256 bits, to measure what a processor
// without 512-bit units would gain.
lag_kernel chosen_lag_kernel();

}  // namespace quorv
