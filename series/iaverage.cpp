// Lag-binned autocorrelation, effective number of points and corrected error
// of a series of (time, value) pairs at uneven spacing.
#include "series/iaverage.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "front/samples.h"
#include "series/drift.h"

namespace quorv {

void add_timed_record(timed_sums& sums, int k, const double* t, const double* y) {
  sums.sum += y[k];
  sums.sum_squares += y[k] * y[k];
  sums.sum_ky += k * y[k];
  if (k == 2) {
    sums.dtmin = t[2] - t[1];
  } else if (k > 2 && t[k] - t[k - 1] < sums.dtmin) {
    sums.dtmin = t[k] - t[k - 1];
  }
}

lag_bins choose_lag_bins(double span, double dtmin) {
  const double q = span / (2 * dtmin);
  int K = MAX_BINS;  // also when q is not a number
  if (q < MAX_BINS) K = q > 0 ? static_cast<int>(q) : 0;
  // With K = 0 the quotient is infinite or not a number, as IEEE gives it.
  const double span_per_bin = span / K;
  const double dt = span_per_bin > dtmin / 1.5 ? dtmin / 1.5 : span_per_bin;
  return {K, dt};
}

bin_sums smooth_bins(const bin_sums& A, const bin_counts& N, int n, int K) {
  bin_sums S{};
  // The n zero-lag pairs of each point with itself: count n, product sum n.
  S[0] = (3 * n + 3 * A[0] + 2 * A[1] + A[2]) /
         static_cast<double>(3 * (N[0] + n) + 2 * N[1] + N[2]);
  S[1] = (n + 2 * A[0] + 3 * A[1] + 2 * A[2] + A[3]) /
         static_cast<double>(n + 2 * N[0] + 3 * N[1] + 2 * N[2] + N[3]);
  for (int b = 2; b <= K - 2; ++b)
    S[b] = (A[b - 2] + 2 * A[b - 1] + 3 * A[b] + 2 * A[b + 1] + A[b + 2]) /
           static_cast<double>(N[b - 2] + 2 * N[b - 1] + 3 * N[b] + 2 * N[b + 1] + N[b + 2]);
  return S;
}

int cutoff_bin(const bin_sums& S, int K) {
  int J = 1;
  while (J <= K && S[J] > 0) ++J;  // J ≤ K first: S(K + 1) may lie past the end
  return J - 1;
}

double effective_points(const double* W, int n) {
  double neff = 0;
  for (int k = 0; k < n; ++k) neff += 1 / W[k];
  return neff;
}

namespace {

void print_table(const bin_sums& S, lag_bins bins) {
  std::printf("%10lf %10lf\n", 0.0, 1.0);
  for (int b = 0; b <= bins.count - 2; ++b)
    std::printf("%10lf %10lf \n", (b + 0.5) * bins.width, S[b]);
}

#ifdef QUORV_PLAIN_KERNELS
constexpr auto bin_pairs_used = bin_pairs_plain;
constexpr auto pair_weights_used = pair_weights_plain;
#else
constexpr auto bin_pairs_used = bin_pairs;
constexpr auto pair_weights_used = pair_weights;
#endif

}  // namespace

void iaverage() {
  std::vector<double> t = new_column();
  std::vector<double> y = new_column();
  timed_sums sums;
  const int n = read_samples(two_numbers, t.data(), y.data(),
                             [&](int k) { add_timed_record(sums, k, t.data(), y.data()); });
  // A spacing that is not a number passes, as the comparison gives it.
  if (sums.dtmin < 0) error(msg_not_monotonous);

  const double span = t[n] - t[1];
  const double mean = sums.sum / n;
  const double var = sums.sum_squares / n - mean * mean;
  const lag_bins bins = choose_lag_bins(span, sums.dtmin);

  for (int k = 1; k <= n; ++k) y[k] -= mean;  // y holds the deviations from here on
  bin_sums A{};
  bin_counts N{};
  bin_pairs_used(t.data() + 1, y.data() + 1, n, var, bins, A, N);
  const bin_sums S = smooth_bins(A, N, n, bins.count);
  print_table(S, bins);

  const int J = cutoff_bin(S, bins.count);
  std::vector<double> W(static_cast<std::size_t>(n));
  pair_weights_used(t.data() + 1, n, bins.width, S, J, W.data());
  const double neff = effective_points(W.data(), n);
  std::printf("# N: %d, Neff: %lf, corrected error: %lf, transient: %lf\n", n, neff,
              std::sqrt(var / (neff - 1)), transient(sums.sum_ky, n, mean));
}

}  // namespace quorv
