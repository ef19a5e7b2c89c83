// The unevenly spaced analysis: bin layout, smoothing and cut-off on known
// values, the bounds kept with times that are not numbers, and the fast pair
// loops against their plain references.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "core/cutoff_rule.h"
#include "core/uneven_series.h"
#include "tests/double_bits.h"
#include "tests/vector_forms.h"
#include "tests/pair_definitions.h"

namespace quorv::detail {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(choose_lag_bins, truncates_and_bounds_the_bin_count) {
  struct row {
    double span, dtmin;
    int K;
    double dt;
  };
  const row rows[] = {
      {1, 1, 0, 1 / 1.5},           // two records: T / 0 is infinite
      {5, 1, 2, 1 / 1.5},           // six evenly spaced records
      {1999.9, 1, 999, 1 / 1.5},    // q just below 1000 is truncated
      {2000, 1, 1000, 1 / 1.5},     // q = 1000 is kept at 1000
      {1e300, 1e-300, 1000, 1e-300 / 1.5},
      {3, 0, 1000, 0},              // equal consecutive times
      {0, 0, 1000, 0},              // all times equal: q = 0/0
      {-4, 1, 0, -INFINITY},        // a span below 0 (times not numbers): dt = −4/0
      {-4, 0, 0, -INFINITY},        // q = −∞
  };
  for (const row& r : rows) {
    const lag_bins bins = choose_lag_bins(r.span, r.dtmin);
    EXPECT_EQ(bins.count, r.K) << r.span << " " << r.dtmin;
    EXPECT_EQ(bins.width, r.dt) << r.span << " " << r.dtmin;
  }
  const lag_bins not_a_number = choose_lag_bins(2, nan);
  EXPECT_EQ(not_a_number.count, 1000);
  EXPECT_EQ(not_a_number.width, 2 / 1000.0);  // T/K > NaN is false
  EXPECT_TRUE(std::isnan(choose_lag_bins(nan, 1).width));
}

TEST(smallest_spacing, is_the_smallest_of_the_spacings_in_order) {
  EXPECT_EQ(smallest_spacing(std::vector<double>{0, 1, 3, 3.5, 5}), 0.5);
  EXPECT_EQ(smallest_spacing(std::vector<double>{0, 1, 3, 3.5, 5, 4}), -1);
  EXPECT_EQ(smallest_spacing(std::vector<double>{2, 7}), 5);
}

// The first spacing starts the minimum, so one that is not a number stays,
// hiding a decrease after it; a later one is never smaller and is passed over.
TEST(smallest_spacing, a_first_spacing_not_a_number_is_never_replaced) {
  EXPECT_TRUE(std::isnan(smallest_spacing(std::vector<double>{0, nan, 0, -5})));
  EXPECT_EQ(smallest_spacing(std::vector<double>{0, 1, nan, 3}), 1);
}

TEST(smooth_bins, applies_the_kernel_to_sums_and_counts) {
  bin_sums A{};
  bin_counts N{};
  A = {0.5, 3, -1, 2, 4, 1};
  N = {1, 5, 2, 3, 4, 2};
  const int n = 6;
  const bin_sums S = smooth_bins(A, N, n, 5);
  EXPECT_EQ(S[0], (18 + 1.5 + 6 - 1) / 33.0);
  EXPECT_EQ(S[1], (6 + 1.0 + 9 - 2 + 2) / 30.0);
  EXPECT_EQ(S[2], (0.5 + 6 - 3 + 4 + 4) / 27.0);
  EXPECT_EQ(S[3], (3 - 2 + 6 + 8 + 1) / 28.0);
  for (int b = 4; b <= MAX_BINS; ++b) ASSERT_EQ(S[b], 0) << b;
}

TEST(smooth_bins, counts_past_32_bits_stay_exact) {
  bin_sums A{};
  bin_counts N{};
  N[1] = 3'000'000'000;
  N[2] = 2'500'000'000;
  A[1] = 1e9;
  const bin_sums S = smooth_bins(A, N, 100001, 1000);
  EXPECT_EQ(S[0], (300003 + 2e9) / (300003 + 6e9 + 2.5e9));
  EXPECT_EQ(S[2], 2e9 / (6e9 + 7.5e9));
  EXPECT_EQ(S[3], 1e9 / (3e9 + 5e9));
}

TEST(smooth_bins, no_pairs_under_the_kernel_is_not_a_number) {
  const bin_sums S = smooth_bins(bin_sums{}, bin_counts{}, 4, 1000);
  EXPECT_EQ(S[0], 1);
  EXPECT_EQ(S[1], 1);
  EXPECT_TRUE(std::isnan(S[2]));
  EXPECT_TRUE(std::isnan(S[998]));
  EXPECT_EQ(S[999], 0);
  EXPECT_EQ(S[1000], 0);
}

TEST(cutoff_bin, is_the_leading_positive_run_bounded_by_K) {
  bin_sums S{};
  S[0] = -1;  // bin 0 never decides
  S[1] = 0.9;
  S[2] = 0.5;
  S[3] = 0;
  S[4] = 0.7;
  EXPECT_EQ(cutoff_bin(S, 10), 2);
  EXPECT_EQ(cutoff_bin(S, 1), 1);
  EXPECT_EQ(cutoff_bin(S, 0), 0);
  S[2] = nan;
  EXPECT_EQ(cutoff_bin(S, 10), 1);
  S[1] = -0.1;
  EXPECT_EQ(cutoff_bin(S, 10), 0);
  S.fill(1);  // positive to the last entry: the run stops at K
  EXPECT_EQ(cutoff_bin(S, MAX_BINS), MAX_BINS);
}

// A random non-decreasing series with gaps of every kind: repeated times,
// small and large gaps, and now and then a long even stretch.
std::vector<double> random_times(std::mt19937_64& rng, int n) {
  std::uniform_real_distribution<double> unit(0, 1);
  std::exponential_distribution<double> gap(1);
  std::vector<double> t(static_cast<std::size_t>(n));
  double now = unit(rng) * 100 - 50;
  const double even_gap = 0.25 + unit(rng);
  for (double& time : t) {
    const double kind = unit(rng);
    if (&time != t.data()) {
      if (kind < 0.1) {
        // repeated time
      } else if (kind < 0.4) {
        now += even_gap;
      } else if (kind < 0.97) {
        now += gap(rng);
      } else {
        now += 30 * gap(rng);
      }
    }
    time = now;
  }
  return t;
}

// S with a leading positive run of random length, then anything.
bin_sums random_smoothed(std::mt19937_64& rng, int K) {
  std::uniform_real_distribution<double> unit(0, 1);
  bin_sums S{};
  const int run = static_cast<int>(unit(rng) * (K + 1));
  for (int b = 0; b <= K; ++b) S[static_cast<std::size_t>(b)] = b <= run ? unit(rng) : unit(rng) - 0.5;
  return S;
}

void expect_same_bits(const double* fast, const double* plain, std::size_t count,
                      const char* what) {
  for (std::size_t k = 0; k < count; ++k)
    ASSERT_EQ(bits(fast[k]), bits(plain[k])) << what << " " << k;
}

// Neff and the corrected error only see whether a weight is a number, not
// which not-a-number value it is.
void expect_same_weights(const std::vector<double>& W, const std::vector<double>& expected) {
  ASSERT_EQ(W.size(), expected.size());
  for (std::size_t k = 0; k < W.size(); ++k) {
    if (std::isnan(expected[k]))
      ASSERT_TRUE(std::isnan(W[k])) << "W " << k;
    else
      ASSERT_EQ(bits(W[k]), bits(expected[k])) << "W " << k;
  }
}

class pair_loops_form : public each_vector_form {
 protected:
  void expect_definition(const std::vector<double>& t, const std::vector<double>& dy, double var,
                         lag_bins bins, const bin_sums& S, int J) {
    const auto n = static_cast<std::int64_t>(t.size());
    bin_sums A_expected{}, A{};
    bin_counts N_expected{}, N{};
    bin_by_definition(t, dy, var, bins, A_expected, N_expected);
    bin_pairs(t.data(), dy.data(), n, var, bins, A, N);
    expect_same_bits(A.data(), A_expected.data(), A.size(), "A");
    ASSERT_EQ(N, N_expected);
    std::vector<double> W(t.size());
    pair_weights(t.data(), n, bins.width, S, J, W.data());
    expect_same_weights(W, weights_by_definition(t, bins.width, S, J));
  }
};

TEST_P(pair_loops_form, equal_the_definitions_on_rising_times) {
  std::mt19937_64 rng(20261220);
  std::uniform_int_distribution<int> length(2, 3000);
  std::uniform_real_distribution<double> unit(0, 1);
  std::normal_distribution<double> noise(0, 1);
  for (int round = 0; round < 40; ++round) {
    const int n = round < 10 ? round + 2 : length(rng);
    const std::vector<double> t = random_times(rng, n);
    std::vector<double> dy(static_cast<std::size_t>(n));
    double state = 0;
    for (double& d : dy) d = state = 0.9 * state + noise(rng);
    // The bin layout the analysis would choose, or one with a wide reach
    // that puts the repeated times and many partners per row into play.
    lag_bins bins = choose_lag_bins(t.back() - t.front(), 0.2 + unit(rng));
    if (round % 2 == 1) bins = {static_cast<int>(unit(rng) * (MAX_BINS + 1)), 0.01 + unit(rng)};
    const bin_sums S = random_smoothed(rng, bins.count);
    SCOPED_TRACE(testing::Message() << "round " << round << " n " << n);
    expect_definition(t, dy, 0.5 + unit(rng), bins, S, cutoff_bin(S, bins.count));
  }
}

// Times the early stops cannot trust: not numbers, infinite, equal with
// dt = 0, a span that passed the spacing check only because a spacing was
// not a number; lags past 2^31 bin widths.
TEST_P(pair_loops_form, keep_the_rules_on_times_that_are_not_finite) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::vector<double>> series = {
      {0, nan, 1e-9, 0.5e-9, -1e300, 1e300},
      {0, 1, nan, 2, 3},
      {nan, 1, 2, 3},
      {-inf, 0, 1, 2, 3, inf, inf},
      {1, 2, 3, 4, inf},
      {0, 1, 2, 4e9},
      {1, 1, 2, 3, 3, 3, 4},
      {5, 5, 5, 5},
  };
  bin_sums S{};
  for (std::size_t b = 0; b <= 300; ++b) S[b] = 1.0 / static_cast<double>(b + 1);
  for (const std::vector<double>& t : series) {
    const std::vector<double> dy(t.size(), 1);
    for (const lag_bins bins : {lag_bins{1000, 0.5}, lag_bins{1000, 0.0}, lag_bins{3, 1.0},
                                lag_bins{1000, 5e-13}, lag_bins{0, inf}}) {
      SCOPED_TRACE(testing::Message() << "n " << t.size() << " dt " << bins.width);
      expect_definition(t, dy, 1, bins, S, 300);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(every_form, pair_loops_form, testing::ValuesIn(supported_vector_forms()),
                         form_name);

// What the rule means for the results: a time that is not a number, or two
// equal times when dt = 0, leave no weight a number and so Neff; a lag past
// 2^31 − 1 bin widths lies beyond J and adds nothing.
TEST(pair_weights, give_no_number_for_a_quotient_that_is_none) {
  bin_sums S{};
  S.fill(0.5);
  const std::vector<double> nan_time = {0, 1, nan, 2, 3};
  std::vector<double> W(nan_time.size());
  pair_weights(nan_time.data(), 5, 1 / 1.5, S, 1, W.data());
  EXPECT_TRUE(std::isnan(effective_points(W)));

  const std::vector<double> repeated = {1, 2, 2, 3};
  W.resize(repeated.size());
  pair_weights(repeated.data(), 4, 0.0, S, 1000, W.data());
  const double expected[] = {1, nan, nan, 1};
  for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(std::isnan(W[k]), std::isnan(expected[k])) << k;
  EXPECT_EQ(W[0], 1);
  EXPECT_TRUE(std::isnan(effective_points(W)));

  const std::vector<double> far = {0, 1, 2, 4e9};
  pair_weights(far.data(), 4, 1, S, MAX_BINS, W.data());
  const double far_expected[] = {2, 2, 2, 1};
  for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(W[k], far_expected[k]) << k;
}

// The run of S ends at bin J + 1: resolved unless that bin's kernel holds no
// pair or a capped table (K = 1000) ran out at bin K − 2.
TEST(cutoff_resolved, tells_a_decay_from_an_empty_kernel_and_from_the_cap) {
  bin_counts N{};
  N[1] = 4;
  N[3] = 2;
  N[503] = 1;
  struct row {
    int K, J;
    bool resolved;
  };
  const row rows[] = {
      {1000, 998, false},  // the capped table's last bin
      {999, 997, true},    // a table that is not capped, run to its end
      {1000, 0, true},     // S(1) not positive: bins 0 and 1 always hold the n self-pairs
      {1000, 1, true},     // bin 2: N(1) and N(3) under its kernel
      {1000, 4, true},     // bin 5: N(3) at the kernel's edge
      {1000, 5, false},    // bin 6: 4 … 8 are empty
      {1000, 498, false},  // bin 499: 497 … 501 are empty
      {1000, 500, true},   // bin 501: N(503) at the edge
      {1000, 504, true},   // bin 505: N(503) at the other edge
      {1000, 505, false},  // bin 506: 504 … 508 are empty
      {11, 8, false},      // bin 9 = K − 2: its kernel 7 … 11 is empty
      {11, 9, true},       // J = K − 2 in a table that is not capped
      {3, 1, true},
      {0, 0, true},
  };
  for (const row& r : rows)
    EXPECT_EQ(cutoff_resolved(N, r.K, r.J), r.resolved) << r.K << " " << r.J;
}

}  // namespace
}  // namespace quorv::detail
