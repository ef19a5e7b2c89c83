// The evenly spaced analysis: the lag sums against their plain definition,
// the leading-run rule, and a known answer for the correlation time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "series/autocorrelation.h"
#include "series/average.h"
#include "tests/double_bits.h"

namespace quorv {
namespace {

// The sum as defined: products of deviations from the mean, j increasing.
double lag_sum_by_definition(const std::vector<double>& x, int n, double mean, int i) {
  double sum = 0;
  for (int j = 1; j <= n - i; ++j) sum += (x[j] - mean) * (x[j + i] - mean);
  return sum;
}

TEST(lag_sums, equal_the_plain_sum_bit_for_bit) {
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int> length(2, 5000);
  std::normal_distribution<double> noise(3, 10);
  for (int round = 0; round < 60; ++round) {
    const int n = round < 20 ? round + 2 : length(rng);
    std::vector<double> x(n + 1);
    double mean = 0;
    for (int k = 1; k <= n; ++k) mean += x[k] = noise(rng);
    mean /= n;
    std::vector<double> d(n);
    for (int k = 1; k <= n; ++k) d[k - 1] = x[k] - mean;
    const int m = n / 3;
    std::vector<double> sums(m + 1);
    lag_sums(d.data(), n, m, sums.data());
    for (int i = 1; i <= m; ++i) {
      ASSERT_EQ(bits(sums[i]), bits(lag_sum_by_definition(x, n, mean, i))) << "n " << n << " lag " << i;
      ASSERT_EQ(bits(sums[i]), bits(lag_sum_plain(d.data(), n, i)));
    }
  }
}

TEST(correlation_time, counts_the_leading_positive_run_only) {
  EXPECT_EQ(correlation_time({1}), 1);
  EXPECT_EQ(correlation_time({1, 0.5, 0.25, -0.1, 0.9}), 2.5);
  EXPECT_EQ(correlation_time({1, 0.5, NAN, 0.9}), 2);
  EXPECT_EQ(correlation_time({1, 0, 0.9}), 1);
  EXPECT_EQ(correlation_time({1, -0.96, 1.44}), 1);
}

// x(k) = rho·x(k − 1) + noise has the correlation time (1 + rho)/(1 − rho)
// in the 1 + 2·Σc convention; a wrong normalisation misses it by far more
// than the estimate's statistical error, tau·sqrt(2·(2W + 1)/n) for a
// window of W lags.
TEST(correlation_time, ar1_series_gives_its_known_value) {
  const int n = 30000;
  for (const double rho : {0.5, 0.8, 0.9}) {
    std::mt19937_64 rng(1234);
    std::normal_distribution<double> noise(0, 1);
    std::vector<double> x(n + 1);
    series_sums sums;
    double state = 0;
    for (int k = 1; k <= n; ++k) {
      state = rho * state + noise(rng);
      x[k] = state;
      add_record(sums, k, x[k]);
    }
    const double mean = sums.sum / n;
    const double var = series_variance(sums, n, mean);
    const std::vector<double> c = autocorrelation_function(x.data(), n, mean, var);
    const double tau = correlation_time(c);
    int window = 0;
    while (window + 1 < static_cast<int>(c.size()) && c[window + 1] > 0) ++window;
    const double expected = (1 + rho) / (1 - rho);
    const double sigma = expected * std::sqrt(2.0 * (2 * window + 1) / n);
    EXPECT_NEAR(tau, expected, 3 * sigma) << "rho " << rho << " window " << window;
  }
}

}  // namespace
}  // namespace quorv
