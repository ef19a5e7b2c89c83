// The evenly spaced analysis: the autocorrelation function by its
// definition, the correlation time with its early stop against the whole
// table, and a known answer for the correlation time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "core/even_series.h"
#include "tests/double_bits.h"
#include "tests/oracles.h"
#include "tests/vector_forms.h"

namespace quorv::detail {
namespace {

struct analysed {
  std::vector<double> d;
  double mean, var;
};

analysed analyse(const std::vector<double>& x) {
  const series_sums sums = sums_of(x);
  const auto n = static_cast<std::int64_t>(x.size());
  const double mean = sums.sum / n;
  const double var = series_variance(sums, n, mean);
  return {deviations(x, mean), mean, var};
}

std::vector<double> ar1(std::mt19937_64& rng, int n, double rho) {
  std::normal_distribution<double> noise(0, 1);
  std::vector<double> x(static_cast<std::size_t>(n));
  double state = 0;
  for (double& v : x) v = state = rho * state + noise(rng);
  return x;
}

class even_series_form : public each_vector_form {};

// Short and long leading runs (white noise, AR(1) up to rho = 0.999, a
// random walk whose c(i) stays positive to n/3, a straight line), lengths
// from 2 up, values that are not numbers or infinite: the early stop gives
// the whole table's tau and run length to the bit, in every form.
TEST_P(even_series_form, correlation_time_equals_the_whole_table) {
  std::mt19937_64 rng(2024);
  std::uniform_int_distribution<int> length(2, 4000);
  const double rhos[] = {0, 0.5, 0.9, 0.99, 0.999, 1, -0.7};
  for (int round = 0; round < 70; ++round) {
    const int n = round < 14 ? round + 2 : length(rng);
    std::vector<double> x = ar1(rng, n, rhos[round % 7]);
    if (round % 11 == 10) x[static_cast<std::size_t>(n) / 2] = std::numeric_limits<double>::quiet_NaN();
    if (round % 13 == 12) x[0] = std::numeric_limits<double>::infinity();
    if (round % 17 == 16)
      for (int k = 0; k < n; ++k) x[static_cast<std::size_t>(k)] = k;
    const analysed a = analyse(x);
    const std::vector<double> c =
        quorv_test::autocorrelation_table_by_definition(x, a.mean, a.var, n / 3);
    const quorv_test::correlation_by_definition expected = quorv_test::correlation_time_of_table(c);
    const correlation_run run = correlation_time(a.d, a.var);
    ASSERT_EQ(bits(run.tau), bits(expected.tau)) << "round " << round << " n " << n;
    ASSERT_EQ(run.length, expected.run) << "round " << round << " n " << n;
  }
}

TEST_P(even_series_form, autocorrelation_function_equals_its_definition) {
  std::mt19937_64 rng(7);
  for (const int n : {2, 3, 7, 130, 1000, 2999}) {
    const std::vector<double> x = ar1(rng, n, 0.8);
    const analysed a = analyse(x);
    for (const std::int64_t m : {std::int64_t{0}, std::int64_t{n / 3}, std::int64_t{n - 1}}) {
      const std::vector<double> c = autocorrelation_function(a.d, a.var, m);
      const std::vector<double> expected =
          quorv_test::autocorrelation_table_by_definition(x, a.mean, a.var, m);
      ASSERT_EQ(c.size(), expected.size());
      for (std::size_t i = 0; i < c.size(); ++i)
        ASSERT_EQ(bits(c[i]), bits(expected[i])) << "n " << n << " m " << m << " lag " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(every_form, even_series_form, testing::ValuesIn(supported_vector_forms()),
                         form_name);

TEST(correlation_time, stops_at_the_first_lag_that_is_not_positive) {
  // 1, −1, 1, −1, 1, −1: c(1) = −0.96, so tau is 1 although c(2) is positive.
  const analysed a = analyse({1, -1, 1, -1, 1, -1});
  const correlation_run run = correlation_time(a.d, a.var);
  EXPECT_EQ(run.tau, 1);
  EXPECT_EQ(run.length, 0);
  // 1 … 6: c(1) = 24/25 and c(2) = 12/35 are both counted.
  const analysed line = analyse({1, 2, 3, 4, 5, 6});
  const correlation_run full = correlation_time(line.d, line.var);
  EXPECT_DOUBLE_EQ(full.tau, 631.0 / 175);
  EXPECT_EQ(full.length, 2);
  // Constant values: c(1) is not a number, tau stays 1.
  const analysed flat = analyse({2, 2, 2, 2});
  EXPECT_EQ(correlation_time(flat.d, flat.var).tau, 1);
}

// x(k) = rho·x(k − 1) + noise has the correlation time (1 + rho)/(1 − rho)
// in the 1 + 2·Σc convention; a wrong normalisation misses it by far more
// than the estimate's statistical error, tau·sqrt(2·(2W + 1)/n) for a
// window of W lags.
TEST(correlation_time, ar1_series_gives_its_known_value) {
  const int n = 30000;
  for (const double rho : {0.5, 0.8, 0.9}) {
    std::mt19937_64 rng(1234);
    const analysed a = analyse(ar1(rng, n, rho));
    const correlation_run run = correlation_time(a.d, a.var);
    const double expected = (1 + rho) / (1 - rho);
    const double sigma = expected * std::sqrt(2.0 * (2 * static_cast<double>(run.length) + 1) / n);
    EXPECT_NEAR(run.tau, expected, 3 * sigma) << "rho " << rho << " window " << run.length;
  }
}

}  // namespace
}  // namespace quorv::detail
