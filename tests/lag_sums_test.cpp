// Every form of the lag sums against the plain lag-by-lag loop, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "core/lag_sums.h"
#include "tests/double_bits.h"
#include "tests/vector_forms.h"

namespace quorv::detail {
namespace {

// The oracle: one lag, one addition after another.
double lag_sum_by_definition(const std::vector<double>& d, std::int64_t lag) {
  double sum = 0;
  for (std::size_t j = 0; j + static_cast<std::size_t>(lag) < d.size(); ++j)
    sum += d[j] * d[j + static_cast<std::size_t>(lag)];
  return sum;
}

// The same bits, except that any not-a-number value equals any other: when
// both operands of an add or multiply are not-a-number values the result
// takes one operand's sign and payload, and which operand comes first is
// the compiler's choice, in the plain loop as much as in the vector forms.
bool same_sum(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || bits(a) == bits(b);
}

class lag_sums_form : public each_vector_form {
 protected:
  // Sums the lags first … last with the form, writing into a guarded array
  // so that a write outside the range shows, and compares with the oracle.
  void expect_plain_sums(const std::vector<double>& d, std::int64_t first, std::int64_t last,
                         int threads = 1) {
    const auto n = static_cast<std::int64_t>(d.size());
    const double guard = -12345.5;
    std::vector<double> sums(static_cast<std::size_t>(last - first + 3), guard);
    lag_sums(d.data(), n, first, last, sums.data() + 1, threads);
    ASSERT_EQ(sums.front(), guard);
    ASSERT_EQ(sums.back(), guard);
    for (std::int64_t lag = first; lag <= last; ++lag)
      ASSERT_PRED2(same_sum, sums[static_cast<std::size_t>(lag - first + 1)],
                   lag_sum_by_definition(d, lag))
          << vector_form_name(GetParam()) << ": n " << n << " lags " << first << " … " << last
          << " lag " << lag << " threads " << threads;
  }
};

// Deviations of every scale, so that rounding differs from lag to lag and
// any change in the order of the additions changes bits.
TEST_P(lag_sums_form, random_series_of_random_lengths) {
  std::mt19937_64 rng(20261220);
  std::uniform_int_distribution<int> length(2, 5000);
  std::normal_distribution<double> noise(0, 1);
  std::uniform_real_distribution<double> scale(-30, 30);
  for (int round = 0; round < 120; ++round) {
    const int n = round < 40 ? round + 2 : length(rng);
    std::vector<double> d(static_cast<std::size_t>(n));
    for (double& v : d) v = noise(rng) * std::exp2(scale(rng));
    if (n >= 3) expect_plain_sums(d, 1, n / 3);
  }
}

// Every range of lags below n, so that every split into wide blocks,
// one-vector blocks and single lags is met, up to the triangle where a
// block reaches n − 1, and ranges that start anywhere (the early stop asks
// for one block after another).
TEST_P(lag_sums_form, every_range_of_lags) {
  std::mt19937_64 rng(5);
  std::normal_distribution<double> noise(0, 1);
  for (const int n : {2, 9, 130, 300}) {
    std::vector<double> d(static_cast<std::size_t>(n));
    for (double& v : d) v = noise(rng);
    for (int last = 1; last < n; ++last) expect_plain_sums(d, 1, last);
    for (int first = 1; first < n; first += 7) expect_plain_sums(d, first, n - 1);
  }
}

// Signed zeros, infinities, overflow and not-a-number values flow through
// the products as the plain loop lets them.
TEST_P(lag_sums_form, special_values) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::mt19937_64 rng(11);
  std::uniform_int_distribution<int> pick(0, 7);
  const double values[] = {0.0, -0.0, 1e308, -1e308, 4.9e-324, 2.5, -inf, inf};
  for (int round = 0; round < 20; ++round) {
    std::vector<double> d(700);
    for (double& v : d) v = values[pick(rng)];
    if (round % 4 == 3) d[static_cast<std::size_t>(round) * 30] = nan;
    expect_plain_sums(d, 1, 233);
  }
}

// Split over threads by blocks of lags, each lag still one sum: the series
// is long enough that every count here is worth starting, and the ranges
// split into shares of whole blocks and a ragged last one. One thread's
// sums (held to the plain loop's bits by the tests above) are the oracle.
TEST_P(lag_sums_form, every_thread_count_gives_one_threads_bits) {
  std::mt19937_64 rng(28);
  std::normal_distribution<double> noise(0, 1);
  std::vector<double> d(24000);
  for (double& v : d) v = noise(rng);
  const auto n = static_cast<std::int64_t>(d.size());
  ASSERT_GE(lag_sum_threads(n, 3000, 16), 8);
  const auto sums_of = [&](std::int64_t first, std::int64_t last, int threads) {
    std::vector<double> sums(static_cast<std::size_t>(last - first + 1));
    lag_sums(d.data(), n, first, last, sums.data(), threads);
    std::vector<std::uint64_t> patterns;
    for (const double v : sums) patterns.push_back(bits(v));
    return patterns;
  };
  for (const auto& [first, last] : {std::pair<std::int64_t, std::int64_t>{1, 4000}, {777, 3777},
                                    {n - 3001, n - 1}}) {
    const auto one = sums_of(first, last, 1);
    for (const int threads : {2, 3, 7, 16})
      EXPECT_EQ(sums_of(first, last, threads), one) << first << " … " << last << ", " << threads;
  }
}

// Several series at once, their blocks shared by the threads: walkers of
// one length and replicas of several, each sum the oracle's bits.
TEST_P(lag_sums_form, several_series_on_threads_give_each_ones_bits) {
  std::mt19937_64 rng(29);
  std::normal_distribution<double> noise(0, 1);
  std::vector<std::vector<double>> data;
  for (const int n : {3000, 3000, 5000, 3001, 4200}) {
    data.emplace_back(static_cast<std::size_t>(n));
    for (double& v : data.back()) v = noise(rng);
  }
  for (const int threads : {1, 3, 16}) {
    for (const auto& [first, last] : {std::pair{1, 2000}, std::pair{300, 2999}}) {
      const auto lags = static_cast<std::size_t>(last - first + 1);
      std::vector<std::vector<double>> sums(data.size(), std::vector<double>(lags));
      std::vector<lag_series> series;
      for (std::size_t k = 0; k < data.size(); ++k)
        series.push_back({data[k].data(), static_cast<std::int64_t>(data[k].size()), sums[k].data()});
      lag_sums(series, first, last, threads);
      for (std::size_t k = 0; k < data.size(); ++k)
        for (int lag = first; lag <= last; ++lag)
          ASSERT_PRED2(same_sum, sums[k][static_cast<std::size_t>(lag - first)],
                       lag_sum_by_definition(data[k], lag))
              << "series " << k << " lag " << lag << " threads " << threads;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(every_form, lag_sums_form, testing::ValuesIn(supported_vector_forms()),
                         form_name);

}  // namespace
}  // namespace quorv::detail
