// Every lag-sum kernel against the plain lag-by-lag loop, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "series/autocorrelation.h"
#include "tests/double_bits.h"

namespace quorv {
namespace {

// The same bits, except that any not-a-number value equals any other: when
// both operands of an x86 add or multiply are not-a-number values the result
// takes the first one's sign and payload, and which operand comes first is
// the compiler's choice, in the plain loop as much as in the kernels (g++
// and clang++ differ there).
bool same_sum(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || bits(a) == bits(b);
}

using kernel_function = void (*)(const double*, int, int, double*);

struct kernel_case {
  const char* name;
  lag_kernel kernel;
  kernel_function function;
};

const kernel_case kernels[] = {
    {"plain", lag_kernel::plain, lag_sums_plain},
    {"sse2", lag_kernel::sse2, lag_sums_sse2},
    {"avx2", lag_kernel::avx2, lag_sums_avx2},
    {"avx512", lag_kernel::avx512, lag_sums_avx512},
    {"chosen", lag_kernel::plain, lag_sums},
};

class lag_kernels : public testing::TestWithParam<kernel_case> {
 protected:
  void SetUp() override {
    if (!lag_kernel_supported(GetParam().kernel)) GTEST_SKIP() << "not on this processor";
  }

  // Sums every lag 1 … m with the kernel, writing into a guarded array so
  // that a write outside sums[1 … m] shows, and compares with the plain sum.
  void expect_plain_sums(const std::vector<double>& d, int m) {
    const int n = static_cast<int>(d.size());
    const double guard = -12345.5;
    std::vector<double> sums(m + 3, guard);
    GetParam().function(d.data(), n, m, sums.data() + 1);
    ASSERT_EQ(sums[0], guard);
    ASSERT_EQ(sums[1], guard);
    ASSERT_EQ(sums[m + 2], guard);
    for (int lag = 1; lag <= m; ++lag)
      ASSERT_PRED2(same_sum, sums[lag + 1], lag_sum_plain(d.data(), n, lag))
          << GetParam().name << ": n " << n << " m " << m << " lag " << lag;
  }
};

// Deviations of every scale, so that rounding differs from lag to lag and
// any change in the order of the additions changes bits.
TEST_P(lag_kernels, random_series_of_random_lengths) {
  std::mt19937_64 rng(20261220);
  std::uniform_int_distribution<int> length(2, 5000);
  std::normal_distribution<double> noise(0, 1);
  std::uniform_real_distribution<double> scale(-30, 30);
  for (int round = 0; round < 120; ++round) {
    const int n = round < 40 ? round + 2 : length(rng);
    std::vector<double> d(n);
    for (double& v : d) v = noise(rng) * std::exp2(scale(rng));
    expect_plain_sums(d, n / 3);
  }
}

// Every m below n, so that every split into wide blocks, one-vector blocks
// and single lags is met, up to the triangle where the block reaches n − 1.
TEST_P(lag_kernels, every_largest_lag) {
  std::mt19937_64 rng(5);
  std::normal_distribution<double> noise(0, 1);
  for (const int n : {2, 9, 130, 300}) {
    std::vector<double> d(n);
    for (double& v : d) v = noise(rng);
    for (int m = 0; m < n; ++m) expect_plain_sums(d, m);
  }
}

// Signed zeros, infinities, overflow and not-a-number values flow through
// the products as the plain loop lets them.
TEST_P(lag_kernels, special_values) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::mt19937_64 rng(11);
  std::uniform_int_distribution<int> pick(0, 7);
  const double values[] = {0.0, -0.0, 1e308, -1e308, 4.9e-324, 2.5, -inf, inf};
  for (int round = 0; round < 20; ++round) {
    std::vector<double> d(700);
    for (double& v : d) v = values[pick(rng)];
    if (round % 4 == 3) d[round * 30] = nan;
    expect_plain_sums(d, 233);
  }
}

INSTANTIATE_TEST_SUITE_P(all, lag_kernels, testing::ValuesIn(kernels),
                         [](const testing::TestParamInfo<kernel_case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quorv
