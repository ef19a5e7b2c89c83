// The evenly spaced series: sums, variance, autocorrelation function and
// correlation time of one column, free of any input or output.
#pragma once

#include <cstdint>
#include <span>
#include <vector>


namespace quorv::detail {

// The sums of one pass over the values, each accumulated in input order.
struct series_sums {
  double sum = 0;          // Σ x(k)
  double sum_squares = 0;  // Σ x(k)·x(k)
  double sum_kx = 0;       // Σ k·x(k), k = 1 … n
};

series_sums sums_of(std::span<const double> x);

// The variance with divisor n − 1, from the sums and the mean.
double series_variance(const series_sums& sums, std::int64_t n, double mean);

// x(k) − mean for every value, in order.
std::vector<double> deviations(std::span<const double> x, double mean);

// c(0) … c(max_lag) from the deviations d (n of them, max_lag < n):
// c(0) = 1 and c(i) = (Σ d(j)·d(j + i) / ((n − i)·var) + 1/n) / (1 − 1/n)².
// Every lag is summed in full: O(n · max_lag), on up to `threads` threads
// (the same bits on any number).
std::vector<double> autocorrelation_function(std::span<const double> d, double var,
                                             std::int64_t max_lag, int threads = 1);

// The correlation time and the lags it was summed from.
struct correlation_run {
  double tau;           // 1 + 2·(c(1) + … + c(length))
  std::int64_t length;  // the leading run of positive c(1), c(2), … within lags 1 … n/3
};

// 1 + 2·Σ c(j) over the leading run of positive c(j), j = 1 … n/3, added in
// increasing j. The lags are summed a block at a time and the summing stops
// after the first block that holds a c(j) that is not greater than 0 (or
// not a number), so the cost is O(n · (length + block)), not O(n²). After
// the first block the rounds are as wide as `threads` threads pay for
// (lags_per_round); the result is the same bits on any number.
correlation_run correlation_time(std::span<const double> d, double var, int threads = 1);

}  // namespace quorv::detail
