// The raw autocorrelation sums: for each lag, Σ d(j)·d(j + lag) over the
// deviations d from the mean, accumulated in increasing j.
#pragma once

namespace quorv {

// The sum for one lag over d[0] … d[n − 1], one addition after another: the
// plain reference every faster kernel must equal to the bit.
double lag_sum_plain(const double* d, int n, int lag);

// sums[i] = lag_sum_plain(d, n, i) for every lag i = 1 … m (m < n).
void lag_sums(const double* d, int n, int m, double* sums);

}  // namespace quorv
