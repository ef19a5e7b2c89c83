// The unevenly spaced analysis: bin layout, smoothing and cut-off on known
// values, the bounds kept with times that are not numbers, and the fast pair
// loops against their plain references.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "series/iaverage.h"
#include "series/pair_loops.h"
#include "tests/double_bits.h"

namespace quorv {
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

TEST(add_timed_record, keeps_the_smallest_spacing) {
  const double t[] = {0, 1, 3, 3.5, 5, 4};
  const double y[] = {0, 2, 3, 4, 5, 6};
  timed_sums sums;
  for (int k = 1; k <= 4; ++k) add_timed_record(sums, k, t, y);
  EXPECT_EQ(sums.dtmin, 0.5);
  EXPECT_EQ(sums.sum, 14);
  EXPECT_EQ(sums.sum_squares, 54);
  EXPECT_EQ(sums.sum_ky, 1 * 2 + 2 * 3 + 3 * 4 + 4 * 5);
  add_timed_record(sums, 5, t, y);
  EXPECT_EQ(sums.dtmin, -1);
}

TEST(add_timed_record, a_first_spacing_not_a_number_is_never_replaced) {
  const double t[] = {0, 1, nan, 0, -5};
  const double y[] = {0, 1, 1, 1, 1};
  timed_sums sums;
  for (int k = 1; k <= 4; ++k) add_timed_record(sums, k, t, y);
  EXPECT_TRUE(std::isnan(sums.dtmin));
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

// Times that are not numbers can lift the lags over each other; no pair may
// then touch a bin outside the arrays.
TEST(pair_loops, keep_every_bin_within_bounds_for_times_not_numbers) {
  const double t[] = {0, nan, 1e-9, 0.5e-9, -1e300, 1e300};
  const double dy[] = {1, 1, 1, 1, 1, 1};
  const int n = 6;
  const lag_bins bins{1000, 5e-13};
  for (auto binning : {bin_pairs, bin_pairs_plain}) {
    bin_sums A{};
    bin_counts N{};
    binning(t, dy, n, 1, bins, A, N);
    for (int b = 0; b <= MAX_BINS; ++b) ASSERT_EQ(N[b], 0) << b;
  }
  bin_sums S{};
  S.fill(1);
  std::vector<double> W(n);
  // The fast loop ends each row at its first lag that is not a number or
  // lies outside 0 … 2^31 − 1 bin widths, which here is every row's first.
  pair_weights(t, n, bins.width, S, MAX_BINS, W.data());
  for (int k = 0; k < n; ++k) EXPECT_EQ(W[k], 1) << k;
  // The plain loop goes on past them and finds the lag of 1000 bins from
  // point 0 to point 3, bin 1000 ≤ J.
  pair_weights_plain(t, n, bins.width, S, MAX_BINS, W.data());
  const double plain[] = {2, 1, 1, 2, 1, 1};
  for (int k = 0; k < n; ++k) EXPECT_EQ(W[k], plain[k]) << k;
}

TEST(pair_weights, a_bin_not_a_number_ends_the_row) {
  const double t[] = {0, 1, nan, 2, 3};
  bin_sums S{};
  S[1] = 1;
  double W[5];
  pair_weights(t, 5, 1 / 1.5, S, 1, W);
  const double expected[] = {2, 2, 1, 2, 2};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(W[k], expected[k]) << k;
}

TEST(pair_weights, lags_past_two_to_the_31_bin_widths_lie_beyond_J) {
  const double t[] = {0, 1, 2, 4e9};
  bin_sums S{};
  S.fill(0.5);
  double W[4];
  pair_weights(t, 4, 1, S, MAX_BINS, W);
  const double expected[] = {2, 2, 2, 1};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(W[k], expected[k]) << k;
}

// A random non-decreasing series with gaps of every kind: repeated times,
// small and large gaps, and now and then a long even stretch.
std::vector<double> random_times(std::mt19937_64& rng, int n) {
  std::uniform_real_distribution<double> unit(0, 1);
  std::exponential_distribution<double> gap(1);
  std::vector<double> t(n);
  double now = unit(rng) * 100 - 50;
  const double even_gap = 0.25 + unit(rng);
  for (int k = 0; k < n; ++k) {
    const double kind = unit(rng);
    if (k > 0) {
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
    t[k] = now;
  }
  return t;
}

// S with a leading positive run of random length, then anything.
bin_sums random_smoothed(std::mt19937_64& rng, int K) {
  std::uniform_real_distribution<double> unit(0, 1);
  bin_sums S{};
  const int run = static_cast<int>(unit(rng) * (K + 1));
  for (int b = 0; b <= K; ++b) S[b] = b <= run ? unit(rng) : unit(rng) - 0.5;
  return S;
}

void expect_same_bits(const double* fast, const double* plain, int count, const char* what) {
  for (int k = 0; k < count; ++k)
    ASSERT_EQ(bits(fast[k]), bits(plain[k])) << what << " " << k;
}

// The vector widths this processor can run, each tested on its own.
std::vector<vector_width> runnable_widths() {
  std::vector<vector_width> widths;
  for (const vector_width w : {vector_width::avx512, vector_width::avx2, vector_width::sse2})
    if (vector_width_supported(w)) widths.push_back(w);
  return widths;
}

TEST(pair_loops, fast_loops_equal_the_plain_ones_bit_for_bit) {
  std::mt19937_64 rng(20261220);
  std::uniform_int_distribution<int> length(2, 5000);
  std::uniform_real_distribution<double> unit(0, 1);
  std::normal_distribution<double> noise(0, 1);
  const std::vector<vector_width> widths = runnable_widths();
  for (int round = 0; round < 40; ++round) {
    const int n = round < 10 ? round + 2 : length(rng);
    const std::vector<double> t = random_times(rng, n);
    std::vector<double> dy(n);
    double state = 0;
    for (double& d : dy) d = state = 0.9 * state + noise(rng);
    // The bin layout the analysis would choose, or one with a wide reach
    // that puts the repeated times and many partners per row into play.
    lag_bins bins = choose_lag_bins(t[n - 1] - t[0], 0.2 + unit(rng));
    if (round % 2 == 1) bins = {static_cast<int>(unit(rng) * (MAX_BINS + 1)), 0.01 + unit(rng)};
    const double var = 0.5 + unit(rng);

    bin_sums A_plain{};
    bin_counts N_plain{};
    bin_pairs_plain(t.data(), dy.data(), n, var, bins, A_plain, N_plain);
    const bin_sums S = random_smoothed(rng, bins.count);
    const int J = cutoff_bin(S, bins.count);
    std::vector<double> W_plain(n);
    pair_weights_plain(t.data(), n, bins.width, S, J, W_plain.data());

    for (const vector_width width : widths) {
      SCOPED_TRACE(testing::Message() << "round " << round << " n " << n << " lanes "
                                      << static_cast<int>(width));
      bin_sums A{};
      bin_counts N{};
      bin_pairs_at(width, t.data(), dy.data(), n, var, bins, A, N);
      expect_same_bits(A.data(), A_plain.data(), MAX_BINS + 1, "A");
      for (int b = 0; b <= MAX_BINS; ++b) ASSERT_EQ(N[b], N_plain[b]) << "N " << b;
      std::vector<double> W(n);
      pair_weights_at(width, t.data(), n, bins.width, S, J, W.data());
      expect_same_bits(W.data(), W_plain.data(), n, "W");
    }
  }
}

// The dispatching entry points run one of the widths.
TEST(pair_loops, entry_points_equal_the_plain_ones) {
  std::mt19937_64 rng(5);
  const std::vector<double> t = random_times(rng, 3000);
  std::vector<double> dy(t.size(), 0.5);
  const int n = static_cast<int>(t.size());
  const lag_bins bins{700, 0.05};
  bin_sums A{}, A_plain{};
  bin_counts N{}, N_plain{};
  bin_pairs(t.data(), dy.data(), n, 1.5, bins, A, N);
  bin_pairs_plain(t.data(), dy.data(), n, 1.5, bins, A_plain, N_plain);
  expect_same_bits(A.data(), A_plain.data(), MAX_BINS + 1, "A");
  EXPECT_EQ(N, N_plain);
  const bin_sums S = random_smoothed(rng, bins.count);
  std::vector<double> W(n), W_plain(n);
  pair_weights(t.data(), n, bins.width, S, 600, W.data());
  pair_weights_plain(t.data(), n, bins.width, S, 600, W_plain.data());
  expect_same_bits(W.data(), W_plain.data(), n, "W");
}

// The early-stopping weights by their definition: the floor of each lag
// quotient, and a row ends at its first bin that is not a number from 0 to
// 2^31 − 1 or lies beyond J.
std::vector<double> weights_by_rule(const std::vector<double>& t, double dt, const bin_sums& S,
                                    int J) {
  const int n = static_cast<int>(t.size());
  std::vector<double> W(n, 1);
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      const double b = std::floor((t[j] - t[i]) / dt);
      if (!(b >= 0 && b <= 2147483647.0) || static_cast<int>(b) > J) break;
      W[i] += S[static_cast<int>(b)];
      W[j] += S[static_cast<int>(b)];
    }
  }
  return W;
}

// Times that are not numbers inside the vector blocks: every width must stop
// or skip exactly where the scalar rules do.
TEST(pair_loops, every_width_keeps_the_rules_for_times_not_numbers) {
  std::vector<double> t(40);
  for (int k = 0; k < 40; ++k) t[k] = 0.25 * k;
  t[13] = nan;  // ends every row that reaches it
  t[27] = -3;   // passes the spacing check behind it: negative lags
  const std::vector<double> dy(40, 1);
  const lag_bins bins{1000, 0.1};
  bin_sums S{};
  for (int b = 0; b <= 300; ++b) S[b] = 1.0 / (b + 1);
  const int J = 300;
  bin_sums A_plain{};
  bin_counts N_plain{};
  bin_pairs_plain(t.data(), dy.data(), 40, 1, bins, A_plain, N_plain);
  const std::vector<double> W_rule = weights_by_rule(t, bins.width, S, J);
  for (const vector_width width : runnable_widths()) {
    SCOPED_TRACE(testing::Message() << "lanes " << static_cast<int>(width));
    bin_sums A{};
    bin_counts N{};
    std::vector<double> W(40);
    bin_pairs_at(width, t.data(), dy.data(), 40, 1, bins, A, N);
    pair_weights_at(width, t.data(), 40, bins.width, S, J, W.data());
    expect_same_bits(A.data(), A_plain.data(), MAX_BINS + 1, "A");
    EXPECT_EQ(N, N_plain);
    expect_same_bits(W.data(), W_rule.data(), 40, "W");
  }
}

}  // namespace
}  // namespace quorv
