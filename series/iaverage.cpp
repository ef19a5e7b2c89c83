// Option -r: read (time, value) pairs, analyse them, print the table and summary.
#include "series/iaverage.h"

#include <cmath>
#include <cstdio>
#include <span>
#include <vector>

#include "front/samples.h"
#include "series/drift.h"
#include "series/uneven_series.h"

namespace quorv {

namespace {

void print_table(const bin_sums& S, lag_bins bins) {
  std::printf("%10lf %10lf\n", 0.0, 1.0);
  for (std::size_t b = 0; static_cast<int>(b) <= bins.count - 2; ++b)
    std::printf("%10lf %10lf \n", (static_cast<double>(b) + 0.5) * bins.width, S[b]);
}

}  // namespace

void iaverage(kernel form) {
  std::vector<double> t = new_column();
  std::vector<double> y = new_column();
  timed_sums sums;
  const int n = read_samples(two_numbers, t.data(), y.data(), [&](int k) {
    add_timed_record(sums, k, t[static_cast<std::size_t>(k) - 1], t[k], y[k]);
  });
  // A spacing that is not a number passes, as the comparison gives it.
  if (sums.dtmin < 0) error(msg_not_monotonous);

  const double span = t[n] - t[1];
  const double mean = sums.sum / n;
  const double var = sums.sum_squares / n - mean * mean;
  const lag_bins bins = choose_lag_bins(span, sums.dtmin);

  for (int k = 1; k <= n; ++k) y[k] -= mean;  // y holds the deviations from here on
  bin_sums A{};
  bin_counts N{};
  bin_pairs(form, t.data() + 1, y.data() + 1, n, var, bins, A, N);
  const bin_sums S = smooth_bins(A, N, n, bins.count);
  print_table(S, bins);

  const int J = cutoff_bin(S, bins.count);
  std::vector<double> W(static_cast<std::size_t>(n));
  pair_weights(form, t.data() + 1, n, bins.width, S, J, W.data());
  const double neff = effective_points(W);
  std::printf("# N: %d, Neff: %lf, corrected error: %lf, transient: %lf\n", n, neff,
              std::sqrt(var / (neff - 1)), transient(sums.sum_ky, n, mean));
}

}  // namespace quorv
