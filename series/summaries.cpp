// The series analyses of libquorv: the computations of the evenly and the
// unevenly spaced series put together in the order the program prints them.
#include "series/summaries.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "front/messages.h"
#include "series/cutoff_rule.h"
#include "series/drift.h"
#include "series/even_series.h"
#include "series/uneven_series.h"

namespace quorv {

namespace {

std::int64_t count_of(std::span<const double> values) {
  return static_cast<std::int64_t>(values.size());
}

void require_records(std::int64_t n) {
  if (n < 2) throw data_error(msg_not_enough_data);
}

// The sums of the (time, value) pairs, record by record in input order, as
// the program's reading pass gathers them.
timed_sums sum_timed_records(std::span<const double> times, std::span<const double> values) {
  timed_sums sums;
  double t_before = times[0];  // not looked at for the first record
  for (std::size_t k = 0; k < times.size(); ++k) {
    add_timed_record(sums, static_cast<std::int64_t>(k) + 1, t_before, times[k], values[k]);
    t_before = times[k];
  }
  return sums;
}

// The table of the smoothed function: bins 0 … K − 2.
void fill_table(uneven_summary& result, const bin_sums& S) {
  for (std::size_t b = 0; static_cast<int>(b) <= result.bin_count - 2; ++b) {
    result.bin_centres.push_back((static_cast<double>(b) + 0.5) * result.bin_width);
    result.smoothed.push_back(S[b]);
  }
}

// Neff and the corrected error from the weights of the pairs within bin J,
// when the cut-off is resolved; otherwise those weights would miss the
// correlated pairs beyond, and both are not a number (positive, so that
// every processor prints "nan").
void fill_effective_points(kernel form, uneven_summary& result, std::span<const double> times,
                           const bin_sums& S) {
  if (!result.resolved) {
    result.effective_points = result.corrected_error = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  std::vector<double> W(times.size());
  pair_weights(form, times.data(), result.count, result.bin_width, S, result.cutoff, W.data());
  result.effective_points = effective_points(W);
  result.corrected_error = std::sqrt(result.variance / (result.effective_points - 1));
}

}  // namespace

series_moments moments_of(std::span<const double> values) {
  const std::int64_t n = count_of(values);
  require_records(n);
  series_sums sums;
  for (std::int64_t k = 1; k <= n; ++k)
    add_record(sums, k, values[static_cast<std::size_t>(k - 1)]);
  const double mean = sums.sum / n;
  const double var = series_variance(sums, n, mean);
  return {n, mean, var, std::sqrt(var / n), transient(sums.sum_kx, n, mean)};
}

series_summary complete_summary(kernel form, std::span<const double> values,
                                const series_moments& moments) {
  const std::int64_t n = moments.count;
  const double var = moments.variance;
  const correlation_run run = correlation_time(form, deviations(values, moments.mean), var);
  return {.count = n,
          .mean = moments.mean,
          .variance = var,
          .plain_error = moments.plain_error,
          .correlation_time = run.tau,
          .corrected_error = std::sqrt(run.tau) * std::sqrt(var / (n - 1)),
          .corrected_error_short = std::sqrt(run.tau) * std::sqrt(var / n),
          .transient = moments.transient,
          .positive_run = run.length};
}

std::vector<double> autocorrelation(kernel form, std::span<const double> values,
                                    std::int64_t max_lag) {
  const series_moments moments = moments_of(values);
  if (max_lag < 0 || max_lag >= moments.count)
    throw std::invalid_argument("autocorrelation: max_lag must lie in 0 ... n - 1");
  return autocorrelation_function(form, deviations(values, moments.mean), moments.variance,
                                  max_lag);
}

uneven_summary summarize_uneven_series(kernel form, std::span<const double> times,
                                       std::span<const double> values,
                                       std::optional<double> bin_width) {
  if (times.size() != values.size())
    throw std::invalid_argument("summarize_uneven_series: times and values differ in length");
  if (bin_width && !(*bin_width > 0 && std::isfinite(*bin_width)))
    throw std::invalid_argument("summarize_uneven_series: bin_width must be positive and finite");
  const std::int64_t n = count_of(values);
  require_records(n);
  const timed_sums sums = sum_timed_records(times, values);
  // A spacing that is not a number passes, as the comparison gives it.
  if (sums.dtmin < 0) throw data_error(msg_not_monotonous);

  uneven_summary result{};
  result.count = n;
  result.mean = sums.sum / n;
  result.variance = sums.sum_squares / n - result.mean * result.mean;
  const double span = times[times.size() - 1] - times[0];
  const lag_bins bins = bin_width ? lag_bins_of_width(span, *bin_width)
                                  : choose_lag_bins(span, sums.dtmin);
  result.bin_count = bins.count;
  result.bin_width = bins.width;

  const std::vector<double> dy = deviations(values, result.mean);
  bin_sums A{};
  bin_counts N{};
  bin_pairs(form, times.data(), dy.data(), n, result.variance, bins, A, N);
  const bin_sums S = smooth_bins(A, N, n, bins.count);
  fill_table(result, S);

  result.cutoff = cutoff_bin(S, bins.count);
  result.resolved = detail::cutoff_resolved(N, bins.count, result.cutoff);
  fill_effective_points(form, result, times, S);
  result.transient = transient(sums.sum_ky, n, result.mean);
  return result;
}

series_summary summarize_series(std::span<const double> values) {
  return complete_summary(best_kernel(), values, moments_of(values));
}

std::vector<double> autocorrelation(std::span<const double> values) {
  return autocorrelation(best_kernel(), values, count_of(values) / 3);
}

std::vector<double> autocorrelation(std::span<const double> values, std::int64_t max_lag) {
  return autocorrelation(best_kernel(), values, max_lag);
}

uneven_summary summarize_uneven_series(std::span<const double> times,
                                       std::span<const double> values,
                                       std::optional<double> bin_width) {
  return summarize_uneven_series(best_kernel(), times, values, bin_width);
}

}  // namespace quorv
