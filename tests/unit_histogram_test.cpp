// The histograms' bin rule and normalisation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "front/samples.h"
#include "histogram/histogram.h"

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

TEST(find_range, starts_from_the_first_value) {
  const double v[] = {0, 3, -1, 7, 2};
  const value_range range = find_range(v, 4);
  EXPECT_EQ(range.min, -1);
  EXPECT_EQ(range.max, 7);
}

}  // namespace
}  // namespace quorv
