// The series analyses: the computations of the evenly and the unevenly
// spaced series put together in the order the program prints them, and the
// library's functions on them.
#include "api/series_analyses.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "api/batch/call_threads.h"
#include "core/cutoff_rule.h"
#include "core/data_errors.h"
#include "core/drift.h"
#include "core/even_series.h"
#include "core/uneven_series.h"

namespace quorv::detail {

namespace {

// Puts the series summaries together from the core computations. For even spacing, one pass gives
// the moments, and a second stage takes these same moments to sum the lags and correct the error
// for correlation. For uneven spacing, the arguments are checked, pairs of deviations are gathered
// in lag bins and smoothed, and the cut-off found there decides whether an effective number of
// points can be given. The public functions at the end settle the thread count where there is one
// and forward to these.
std::int64_t count_of(std::span<const double> values) {
  return static_cast<std::int64_t>(values.size());
}

void require_records(std::int64_t n) {
  if (n < 2) throw data_error(msg_not_enough_data);
}

// The table of the smoothed function: bins 0 … K − 2.
void fill_table(uneven_summary& result, const bin_sums& S) {
  // Needs the bin count and width already set in the result. With K = 5 and width 0.2 the centres
  // are 0.1, 0.3, 0.5 and 0.7; with K below 2 both tables stay empty.
  for (std::int64_t b = 0; b <= result.lag_bin_count - 2; ++b) {
    result.bin_centres.push_back((static_cast<double>(b) + 0.5) * result.lag_bin_width);
    result.smoothed.push_back(S[static_cast<std::size_t>(b)]);
  }
}

// Neff and the corrected error from the weights of the pairs within bin J,
// when the cut-off is resolved; otherwise those weights would miss the
// correlated pairs beyond, and both are not a number (positive, so that
// every processor prints "nan").
void fill_effective_points(uneven_summary& result,
                           std::span<const double> times, double dt, const bin_sums& S,
                           int cutoff) {
  // Reads resolved, count and variance from the result, so the caller must fill these in first.
  if (!result.resolved) {
    result.effective_points = result.corrected_error = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  std::vector<double> weights(times.size());
  pair_weights(times.data(), result.count, dt, S, cutoff, weights.data());
  result.effective_points = effective_points(weights);
  // The error of a mean of Neff independent points: variance 4 and Neff = 17 give √(4/16) = 0.5.
  result.corrected_error = std::sqrt(result.variance / (result.effective_points - 1));
}

}  // namespace

series_moments moments_of(std::span<const double> values) {
  const std::int64_t n = count_of(values);
  // Comes before the divisions by n, and also ensures that the n − 1 in summary_of_series is at
  // least 1.
  require_records(n);
  const series_sums sums = sums_of(values);
  const double mean = sums.sum / n;
  const double var = series_variance(sums, n, mean);
  return {n, mean, var, std::sqrt(var / n), transient(sums.sum_kx, n, mean)};
}

// The moments must come from moments_of on the same values: their mean and variance are used
// without a check against the values.
series_summary summary_of_series(std::span<const double> values,
                                 const series_moments& moments, int threads) {
  const std::int64_t n = moments.count;
  const double var = moments.variance;
  // One run over the lags gives both tau and the length of the positive run. With tau = 4,
  // variance 9 and n = 10, the corrected error is 2·√(9/9) = 2, and the one with divisor n is
  // 2·√0.9 ≈ 1.90.
  const correlation_run run = correlation_time(deviations(values, moments.mean), var, threads);
  return {.count = n,
          .mean = moments.mean,
          .variance = var,
          .plain_error = moments.plain_error,
          .correlation_time = run.tau,
          .corrected_error = std::sqrt(run.tau) * std::sqrt(var / (n - 1)),
          .corrected_error_divisor_n = std::sqrt(run.tau) * std::sqrt(var / n),
          .transient = moments.transient,
          .positive_run = run.length};
}

std::vector<double> autocorrelation_of(std::span<const double> values,
                                       std::int64_t max_lag, int threads) {
  const series_moments moments = moments_of(values);
  // Tested after moments_of, so a series that is too short reports missing data whatever the lag.
  // For n = 10 the largest lag allowed is 9.
  if (max_lag < 0 || max_lag >= moments.count)
    throw std::invalid_argument("autocorrelation: max_lag must lie in 0 ... n - 1");
  return autocorrelation_function(deviations(values, moments.mean), moments.variance,
                                  max_lag, threads);
}

uneven_summary summary_of_uneven_series(std::span<const double> times,
                                        std::span<const double> values,
                                        std::optional<double> bin_width) {
  if (times.size() != values.size())
    throw std::invalid_argument("summarize_uneven_series: times and values differ in length");
  // Written as a negated comparison so that a width that is not a number is refused too, along
  // with 0, negative and infinite widths.
  if (bin_width && !(*bin_width > 0 && std::isfinite(*bin_width)))
    throw std::invalid_argument("summarize_uneven_series: bin_width must be positive and finite");
  const std::int64_t n = count_of(values);
  require_records(n);
  // Only a negative spacing is refused; 0 passes on to the choice of the bins. The check is made
  // even when the caller gives the width and dtmin is not needed otherwise.
  const double dtmin = smallest_spacing(times);
  // A spacing that is not a number passes, as the comparison gives it.
  if (dtmin < 0) throw data_error(msg_not_monotonous);

  const series_sums sums = sums_of(values);
  uneven_summary result{};
  result.count = n;
  result.mean = sums.sum / n;
  // The mean square less the squared mean: the values 1 and 3 give 10/2 − 4 = 1.
  result.variance = sums.sum_squares / n - result.mean * result.mean;
  // Last time less first, which is the full extent only because the times were found not to
  // decrease.
  const double span = times[times.size() - 1] - times[0];
  const lag_bins bins =
      bin_width ? lag_bins_of_width(span, *bin_width) : choose_lag_bins(span, dtmin);
  result.lag_bin_count = bins.count;
  result.lag_bin_width = bins.width;

  const std::vector<double> dy = deviations(values, result.mean);
  // Both arrays start at zero and are filled by bin_pairs; N is needed again after the smoothing,
  // to judge whether the cut-off is resolved.
  bin_sums A{};
  bin_counts N{};
  bin_pairs(times.data(), dy.data(), n, result.variance, bins, A, N);
  const bin_sums S = smooth_bins(A, N, n, bins.count);
  fill_table(result, S);

  const int cutoff = cutoff_bin(S, bins.count);
  result.cutoff = cutoff;
  result.resolved = cutoff_resolved(N, bins.count, cutoff);
  fill_effective_points(result, times, bins.width, S, cutoff);
  result.transient = transient(sums.sum_kx, n, result.mean);
  return result;
}

}  // namespace quorv::detail

namespace quorv {

series_summary summarize_series(std::span<const double> values, int threads) {
  const int count = detail::thread_count(threads);
  return detail::summary_of_series(values, detail::moments_of(values), count);
}

std::vector<double> autocorrelation(std::span<const double> values) {
  // The integer division rounds down: 10 values give c(0) … c(3), and 2 values give c(0) alone. An
  // empty series gets max_lag 0 and is then refused by moments_of.
  return detail::autocorrelation_of(values, static_cast<std::int64_t>(values.size()) / 3,
                                    detail::thread_count(0));
}

std::vector<double> autocorrelation(std::span<const double> values, std::int64_t max_lag,
                                    int threads) {
  const int count = detail::thread_count(threads);
  return detail::autocorrelation_of(values, max_lag, count);
}

uneven_summary summarize_uneven_series(std::span<const double> times,
                                       std::span<const double> values,
                                       std::optional<double> bin_width) {
  return detail::summary_of_uneven_series(times, values, bin_width);
}

}  // namespace quorv
