// Mean, variance, autocorrelation and correlation time of an evenly spaced series.
#include "core/even_series.h"

#include <algorithm>

#include "core/lag_sums.h"

namespace quorv::detail {

namespace {

// The raw sum of lag i turned into the normalised, bias-corrected c(i).
double normalised_lag(double lag_sum, std::int64_t n, std::int64_t i, double var) {
  return (lag_sum / ((n - i) * var) + 1.0 / n) / ((1 - 1.0 / n) * (1 - 1.0 / n));
}

std::int64_t length_of(std::span<const double> d) { return static_cast<std::int64_t>(d.size()); }

}  // namespace

series_sums sums_of(std::span<const double> x) {
  series_sums sums;
  for (std::size_t k = 0; k < x.size(); ++k) {
    sums.sum += x[k];
    sums.sum_squares += x[k] * x[k];
    sums.sum_kx += static_cast<double>(k + 1) * x[k];
  }
  return sums;
}

double series_variance(const series_sums& sums, std::int64_t n, double mean) {
  return (sums.sum_squares - n * mean * mean) / (n - 1);
}

std::vector<double> deviations(std::span<const double> x, double mean) {
  std::vector<double> d(x.size());
  std::transform(x.begin(), x.end(), d.begin(), [mean](double v) { return v - mean; });
  return d;
}

std::vector<double> autocorrelation_function(std::span<const double> d, double var,
                                             std::int64_t max_lag, int threads) {
  const std::int64_t n = length_of(d);
  std::vector<double> c(static_cast<std::size_t>(max_lag) + 1);
  if (max_lag >= 1) lag_sums(d.data(), n, 1, max_lag, c.data() + 1, threads);
  c[0] = 1;
  for (std::int64_t i = 1; i <= max_lag; ++i)
    c[static_cast<std::size_t>(i)] = normalised_lag(c[static_cast<std::size_t>(i)], n, i, var);
  return c;
}

correlation_run correlation_time(std::span<const double> d, double var, int threads) {
  const std::int64_t n = length_of(d);
  const std::int64_t m = n / 3;
  const std::int64_t block = lag_block();
  const std::int64_t round = lags_per_round(n, threads, block);
  std::vector<double> sums(static_cast<std::size_t>(round));
  double tau = 1;
  // The first block is half as wide: it costs about as much per lag, and
  // the leading run of most series ends within it.
  std::int64_t width = std::max<std::int64_t>(1, block / 2);
  for (std::int64_t first = 1; first <= m; first += width, width = std::min(round, 2 * width)) {
    const std::int64_t last = std::min(m, first + width - 1);
    lag_sums(d.data(), n, first, last, sums.data(), threads);
    for (std::int64_t i = first; i <= last; ++i) {
      const double c = normalised_lag(sums[static_cast<std::size_t>(i - first)], n, i, var);
      if (!(c > 0)) return {tau, i - 1};
      tau += 2 * c;
    }
  }
  return {tau, m};
}

}  // namespace quorv::detail
