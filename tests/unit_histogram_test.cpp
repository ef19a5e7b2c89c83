// The histograms' bin rule and normalisation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "front/samples.h"
#include "histogram/histogram.h"
#include "tests/double_bits.h"

namespace quorv {
namespace {

TEST(bin_of, keeps_every_position_inside_the_bins) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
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
    const int n = length(rng);
    std::vector<double> v(n + 1), e(n + 1);
    for (int k = 1; k <= n; ++k) {
      v[k] = spread(rng) - spread(rng);
      e[k] = (k % 2 ? 1 : -1) * spread(rng);
    }
    const value_range range = find_range(v.data(), n);
    const double width = (range.max - range.min) / bin_count;
    double plain = 0, weighted = 0;
    for (double h : plain_densities(v.data(), n, range)) plain += h * width;
    for (double h : weighted_densities(v.data(), e.data(), n, range)) weighted += h * width;
    EXPECT_NEAR(plain, 1, 1e-9) << "n " << n;
    EXPECT_NEAR(weighted, 1, 1e-9) << "n " << n;
  }
}

// The plain histogram as the definition reads: every value adds the same
// amount to its bin, one value after another in input order.
density_bins plain_densities_in_order(const double* v, int n, value_range range) {
  const double amount = bin_count / ((range.max - range.min) * n);
  const double scale = bin_count / (range.max - range.min);
  density_bins h{};
  for (int k = 1; k <= n; ++k)
    h[static_cast<std::size_t>(bin_of(scale * (v[k] - range.min) * 0.999999))] += amount;
  return h;
}

// The fast plain histogram counts first and adds afterwards: the same
// bits as adding in input order, on spread data, small integers (long runs
// in few bins), all values equal (an infinite density) and data with
// infinities and not-a-number values.
TEST(plain_densities, equal_the_additions_in_input_order_to_the_bit) {
  std::mt19937_64 rng(41);
  std::lognormal_distribution<double> spread(0, 2);
  std::uniform_int_distribution<int> length(2, 20000), digit(0, 9), pick(0, 50);
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int round = 0; round < 40; ++round) {
    const int n = length(rng);
    std::vector<double> v(n + 1);
    for (int k = 1; k <= n; ++k) {
      switch (round % 4) {
        case 0: v[k] = spread(rng) - spread(rng); break;
        case 1: v[k] = digit(rng); break;
        case 2: v[k] = 2.5; break;
        default: {
          const int p = pick(rng);
          v[k] = p == 0 ? nan : p == 1 ? inf : p == 2 ? -inf : spread(rng);
        }
      }
    }
    const value_range range = find_range(v.data(), n);
    const density_bins fast = plain_densities(v.data(), n, range);
    const density_bins reference = plain_densities_in_order(v.data(), n, range);
    for (int b = 0; b < bin_count; ++b) {
      const auto i = static_cast<std::size_t>(b);
      if (std::isnan(reference[i])) {
        EXPECT_TRUE(std::isnan(fast[i])) << "round " << round << " bin " << b;
      } else {
        EXPECT_EQ(bits(fast[i]), bits(reference[i])) << "round " << round << " bin " << b;
      }
    }
  }
}

TEST(find_range, starts_from_the_first_value) {
  const double v[] = {0, 3, -1, 7, 2};
  const value_range range = find_range(v, 4);
  EXPECT_EQ(range.min, -1);
  EXPECT_EQ(range.max, 7);
}

}  // namespace
}  // namespace quorv
