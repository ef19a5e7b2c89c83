// The histograms' bin rule, normalisation and the rule for values that are
// not finite numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "core/densities.h"
#include "tests/double_bits.h"

namespace quorv::detail {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(bin_of, keeps_every_position_inside_the_bins) {
  const struct {
    double a;
    int bin;
  } cases[] = {{0, 0},       {-0.0, 0},    {0.999, 0}, {1, 1},      {19.99998, 19},
               {38.99, 38},  {39, 39},     {39.99996, 39}, {40, 39}, {1e300, 39},
               {inf, 39},    {-1, 0},      {-inf, 0},  {nan, 0}};
  for (const auto& c : cases) EXPECT_EQ(bin_of(c.a), c.bin) << c.a;
}

// Summed in double, the densities times the bin width come to 1 up to
// rounding, whatever the data.
TEST(densities, times_the_bin_width_sum_to_one) {
  std::mt19937_64 rng(40);
  std::lognormal_distribution<double> spread(0, 2);
  std::uniform_int_distribution<int> length(2, 20000);
  for (int round = 0; round < 20; ++round) {
    const auto n = static_cast<std::size_t>(length(rng));
    std::vector<double> v(n), e(n);
    for (std::size_t k = 0; k < n; ++k) {
      v[k] = spread(rng) - spread(rng);
      e[k] = (k % 2 ? 1 : -1) * spread(rng);
    }
    const value_range range = find_range(v);
    const double width = (range.max - range.min) / density_bin_count;
    double plain = 0, weighted = 0;
    for (double h : plain_densities(v, range)) plain += h * width;
    for (double h : weighted_densities(v, e, range)) weighted += h * width;
    EXPECT_NEAR(plain, 1, 1e-9) << "n " << n;
    EXPECT_NEAR(weighted, 1, 1e-9) << "n " << n;
  }
}

// Known histograms: the bin of each value, and each bin's density as the
// running sum of its values' amounts 40/((max − min)·n), in input order.
TEST(plain_densities, known_histograms) {
  const double seventh = 40.0 / 7;  // not exact: six additions round on the way
  const struct {
    std::vector<double> values;
    std::vector<std::pair<int, double>> filled;  // every other bin holds 0
  } cases[] = {
      {{0, 1}, {{0, 20}, {39, 20}}},
      // 0.5 maps to 20·0.999999, just below 20: bin 19, not 20.
      {{0, 0.5, 1, 1}, {{0, 10}, {19, 10}, {39, 20}}},
      // Width 4: x = 2, 3, 4 map to 9.99999, 19.99998, 29.99997.
      {{1, 2, 3, 4, 5}, {{0, 2}, {9, 2}, {19, 2}, {29, 2}, {39, 2}}},
      {{0, 0, 0, 1, 0, 0, 0},
       {{0, seventh + seventh + seventh + seventh + seventh + seventh}, {39, seventh}}},
      // All equal: 40/0 in bin 0.
      {{2.5, 2.5, 2.5}, {{0, inf}}},
  };
  for (const auto& c : cases) {
    density_bins expected{};
    for (const auto& [bin, density] : c.filled) expected[static_cast<std::size_t>(bin)] = density;
    const density_bins h = plain_densities(c.values, find_range(c.values));
    for (std::size_t b = 0; b < h.size(); ++b)
      EXPECT_EQ(bits(h[b]), bits(expected[b])) << "case of " << c.values.size() << " values, bin " << b;
  }
}

// One value that is not a finite number, anywhere, leaves no density a
// number (a positive not-a-number value, as both processors print it);
// the errors alone never do that in the plain histogram.
TEST(densities, a_value_that_is_not_finite_leaves_no_density_a_number) {
  for (const double odd : {nan, -nan, inf, -inf}) {
    for (const std::size_t at : {std::size_t{0}, std::size_t{2}, std::size_t{4}}) {
      std::vector<double> v = {1, 2, 3, 4, 5};
      const std::vector<double> e = {1, 1, 1, 1, 1};
      v[at] = odd;
      const value_range range = find_range(v);
      for (const density_bins& h : {plain_densities(v, range), weighted_densities(v, e, range)})
        for (const double d : h) {
          ASSERT_TRUE(std::isnan(d)) << odd << " at " << at;
          ASSERT_FALSE(std::signbit(d)) << odd << " at " << at;
        }
    }
  }
}

TEST(find_range, starts_from_the_first_value) {
  const std::vector<double> v = {3, -1, 7, 2};
  const value_range range = find_range(v);
  EXPECT_EQ(range.min, -1);
  EXPECT_EQ(range.max, 7);
}

}  // namespace
}  // namespace quorv::detail
