// Autocorrelation sums, lag by lag.
#include "series/autocorrelation.h"

namespace quorv {

double lag_sum_plain(const double* d, int n, int lag) {
  double sum = 0;
  for (int j = 0; j + lag < n; ++j) sum += d[j] * d[j + lag];
  return sum;
}

void lag_sums(const double* d, int n, int m, double* sums) {
  for (int lag = 1; lag <= m; ++lag) sums[lag] = lag_sum_plain(d, n, lag);
}

}  // namespace quorv
