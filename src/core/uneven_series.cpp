// Lag bins, their smoothing, the cut-off and the effective number of points
// of a series of (time, value) pairs at uneven spacing.
#include "core/uneven_series.h"

#include <cmath>

namespace quorv::detail {

double smallest_spacing(std::span<const double> t) {
  double dtmin = 0;
  for (std::size_t k = 1; k < t.size(); ++k) {
    const double spacing = t[k] - t[k - 1];
    if (k == 1 || spacing < dtmin) dtmin = spacing;
  }
  return dtmin;
}

namespace {

// K from the span and the smallest spacing; dt the narrower of `narrowest`
// and span / K.
lag_bins bins_for_spacing(double span, double dtmin, double narrowest) {
  const double q = span / (2 * dtmin);
  int K = MAX_BINS;  // also when q is not a number
  if (q < MAX_BINS) K = q > 0 ? static_cast<int>(q) : 0;
  // With K = 0 the quotient is infinite or not a number, as IEEE gives it.
  const double span_per_bin = span / K;
  const double dt = span_per_bin > narrowest ? narrowest : span_per_bin;
  return {K, dt};
}

}  // namespace

lag_bins choose_lag_bins(double span, double dtmin) {
  return bins_for_spacing(span, dtmin, dtmin / 1.5);
}

lag_bins lag_bins_of_width(double span, double width) {
  // As if the smallest spacing were 1.5·width; dt is then the width itself.
  return bins_for_spacing(span, 1.5 * width, width);
}

bin_sums smooth_bins(const bin_sums& A, const bin_counts& N, std::int64_t n, int K) {
  bin_sums S{};
  // The n zero-lag pairs of each point with itself: count n, product sum n.
  S[0] = (3 * n + 3 * A[0] + 2 * A[1] + A[2]) /
         static_cast<double>(3 * (N[0] + n) + 2 * N[1] + N[2]);
  S[1] = (n + 2 * A[0] + 3 * A[1] + 2 * A[2] + A[3]) /
         static_cast<double>(n + 2 * N[0] + 3 * N[1] + 2 * N[2] + N[3]);
  for (std::size_t b = 2; static_cast<int>(b) <= K - 2; ++b)
    S[b] = (A[b - 2] + 2 * A[b - 1] + 3 * A[b] + 2 * A[b + 1] + A[b + 2]) /
           static_cast<double>(N[b - 2] + 2 * N[b - 1] + 3 * N[b] + 2 * N[b + 1] + N[b + 2]);
  return S;
}

int cutoff_bin(const bin_sums& S, int K) {
  int J = 1;
  // J ≤ K first: S(K + 1) may lie past the end.
  while (J <= K && S[static_cast<std::size_t>(J)] > 0) ++J;
  return J - 1;
}

double effective_points(std::span<const double> weights) {
  double neff = 0;
  for (const double w : weights) neff += 1 / w;
  return neff;
}

}  // namespace quorv::detail
