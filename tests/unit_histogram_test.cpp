// The histograms' bin rule, normalisation and the rule for values that are
// not finite numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "histogram/densities.h"
#include "tests/double_bits.h"

namespace quorv {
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
    const double width = (range.max - range.min) / bin_count;
    double plain = 0, weighted = 0;
    for (double h : plain_densities(v, range)) plain += h * width;
    for (double h : weighted_densities(v, e, range)) weighted += h * width;
    EXPECT_NEAR(plain, 1, 1e-9) << "n " << n;
    EXPECT_NEAR(weighted, 1, 1e-9) << "n " << n;
  }
}

// The plain histogram as the definition reads: every value adds the same
// amount to its bin, one value after another in input order.
density_bins plain_by_definition(const std::vector<double>& v, value_range range) {
  const double amount = bin_count / ((range.max - range.min) * static_cast<double>(v.size()));
  density_bins h{};
  for (const double x : v) {
    double a = bin_count / (range.max - range.min) * (x - range.min) * 0.999999;
    const int b = a > 0 ? (a < bin_count - 1 ? static_cast<int>(a) : bin_count - 1) : 0;
    h[static_cast<std::size_t>(b)] += amount;
  }
  return h;
}

TEST(plain_densities, equal_the_additions_in_input_order_to_the_bit) {
  std::mt19937_64 rng(41);
  std::lognormal_distribution<double> spread(0, 2);
  std::uniform_int_distribution<int> length(2, 20000), digit(0, 9);
  for (int round = 0; round < 30; ++round) {
    std::vector<double> v(static_cast<std::size_t>(length(rng)));
    for (double& x : v) {
      switch (round % 3) {
        case 0: x = spread(rng) - spread(rng); break;
        case 1: x = digit(rng); break;
        default: x = 2.5;  // all equal: an infinite density in bin 0
      }
    }
    const value_range range = find_range(v);
    const density_bins h = plain_densities(v, range);
    const density_bins expected = plain_by_definition(v, range);
    for (std::size_t b = 0; b < h.size(); ++b)
      EXPECT_EQ(bits(h[b]), bits(expected[b])) << "round " << round << " bin " << b;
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
}  // namespace quorv
