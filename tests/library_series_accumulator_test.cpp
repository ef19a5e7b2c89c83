// quorv::series_accumulator through the installed header: the Γ-method of
// accumulated segments against the one of the values in memory, for every
// split of small series, far from zero, with replicas and derived
// quantities; merges in any order; the byte form; the caller's mistakes.
#include <gtest/gtest.h>

#include <quorv/quorv.hpp>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <stdexcept>
#include <vector>

#include "tests/ar1_series.h"
#include "tests/exact_sums.h"

namespace quorv_test {
namespace {

using values = std::vector<double>;

// Two NaNs count as close, because a single replica has a NaN q_value in both results; one NaN
// alone does not. Otherwise the difference is measured against the larger magnitude: 1000 and 1001
// are close at 1e-3, since 1 <= 1.001. Two zeros pass as 0 <= 0.
bool close(double a, double b, double tolerance) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::fabs(a - b) <= tolerance * std::fmax(std::fabs(a), std::fabs(b));
}

// The figures agree within `tolerance` relative (ρ(t) absolute), the window
// and the verdicts exactly.
void expect_agreement(const quorv::gamma_result& streamed, const quorv::gamma_result& in_memory,
                      double tolerance = 1e-12) {
  EXPECT_PRED3(close, streamed.value, in_memory.value, tolerance);
  EXPECT_PRED3(close, streamed.error, in_memory.error, tolerance);
  EXPECT_PRED3(close, streamed.error_of_error, in_memory.error_of_error, tolerance);
  EXPECT_PRED3(close, streamed.correlation_time, in_memory.correlation_time, tolerance);
  EXPECT_PRED3(close, streamed.correlation_time_error, in_memory.correlation_time_error,
               tolerance);
  // The q_value has a fixed tolerance of its own, whatever the caller passes.
  EXPECT_PRED3(close, streamed.q_value, in_memory.q_value, 1e-9);
  EXPECT_EQ(streamed.window, in_memory.window);
  EXPECT_EQ(streamed.window_found, in_memory.window_found);
  EXPECT_EQ(streamed.long_enough, in_memory.long_enough);
  EXPECT_EQ(streamed.count, in_memory.count);
  EXPECT_EQ(streamed.replicas, in_memory.replicas);
  // Must be fatal, because the loop below indexes both vectors by the size of one. ρ(t) is
  // compared absolutely since it can lie near zero, where a relative bound would be too strict.
  ASSERT_EQ(streamed.autocorrelation.size(), in_memory.autocorrelation.size());
  for (std::size_t t = 0; t < streamed.autocorrelation.size(); ++t)
    EXPECT_NEAR(streamed.autocorrelation[t], in_memory.autocorrelation[t], tolerance) << t;
}

// Bit patterns for checking that two routes to the same data give identical figures, not merely
// close ones. It covers a selection of the fields, so equality says nothing about q_value or the
// verdicts.
std::vector<std::uint64_t> bits_of(const quorv::gamma_result& r) {
  std::vector<std::uint64_t> b = {
      std::bit_cast<std::uint64_t>(r.value), std::bit_cast<std::uint64_t>(r.error),
      std::bit_cast<std::uint64_t>(r.correlation_time),
      std::bit_cast<std::uint64_t>(r.correlation_time_error),
      static_cast<std::uint64_t>(r.window)};
  for (const double v : r.autocorrelation) b.push_back(std::bit_cast<std::uint64_t>(v));
  return b;
}

// Builds one segment. Segments can be merged only if they share max_lag, so the tests pass the
// same value for all parts of a series.
quorv::series_accumulator accumulate(std::span<const double> x, std::int64_t max_lag) {
  quorv::series_accumulator a(max_lag);
  a.add(x);
  return a;
}

// Near 1e12 neighbouring doubles are 2^-13 apart, about 0.00012, so the shift also rounds the
// values. A strict comparison must therefore use the shifted series on both sides. The argument is
// a copy and the caller's series stays as it was.
values far_from_zero(values x) {
  for (double& v : x) v += 1e12;
  return x;
}

TEST(series_accumulator, gives_the_figures_of_the_values_in_memory) {
  const values ar = ar1(1, 100000, 0.9);
  for (const values& x : {ar, far_from_zero(ar), ar1(2, 30000, 0.99)}) {
    const quorv::gamma_result in_memory = quorv::gamma_method(x);
    // A precondition of the comparison: the window has to come from the data and not from a limit
    // on the lags.
    ASSERT_TRUE(in_memory.window_found);
    // The cuts are edge cases. 0 merges into an empty accumulator, 17 makes a first segment far
    // shorter than the largest lag of 1024, and 29999 leaves a single value after the cut in the
    // series of 30000.
    for (const std::int64_t cut : {std::int64_t{0}, std::int64_t{17}, std::int64_t{29999}}) {
      quorv::series_accumulator a = accumulate(std::span(x).first(cut), 1024);
      // The receiver holds the earlier values and the argument the later ones. Pairs that straddle
      // the cut have to be counted as well, or the autocovariance would differ from the one in
      // memory.
      a.merge(accumulate(std::span(x).subspan(cut), 1024));
      expect_agreement(quorv::gamma_method(a), in_memory);
    }
  }
}

// All 2^(n−1) ways of cutting n values into consecutive segments.
TEST(series_accumulator, every_split_of_small_series_agrees_and_any_merge_order_gives_its_bits) {
  // Ten values keep the full enumeration cheap: the last n alone has 2^9 = 512 splits.
  const values base = ar1(3, 10, 0.6);
  for (const values& all : {base, far_from_zero(base)}) {
    for (std::size_t n = 2; n <= all.size(); ++n) {
      const std::span<const double> x = std::span(all).first(n);
      // A lag of n covers every pair of the series, whose largest distance is n - 1.
      const auto max_lag = static_cast<std::int64_t>(n);
      const quorv::gamma_result in_memory = quorv::gamma_method(x);
      // Bit i - 1 of cuts set means a cut before value i. With n = 4 and cuts = 5, binary 101, the
      // cuts fall before values 1 and 3, and the segments have lengths 1, 2 and 1.
      for (std::uint32_t cuts = 0; cuts < (1U << (n - 1)); ++cuts) {
        std::vector<quorv::series_accumulator> segments;
        std::size_t begin = 0;
        for (std::size_t i = 1; i <= n; ++i)
          if (i == n || ((cuts >> (i - 1)) & 1) != 0) {
            segments.push_back(accumulate(x.subspan(begin, i - begin), max_lag));
            begin = i;
          }
        // Merges from the left: each later segment joins the growing front.
        quorv::series_accumulator left = segments[0];
        for (std::size_t k = 1; k < segments.size(); ++k) left.merge(segments[k]);
        quorv::series_accumulator right = segments.back();
        // Merges from the right: the segment before takes in everything after it. k runs from size
        // - 2 down to 0, and the loop is skipped for a single segment. The order in time stays the
        // same; only the grouping changes.
        for (std::size_t k = segments.size() - 1; k-- > 0;) {
          // A copy, since merge changes its receiver and segments[k] should stay as it was built.
          quorv::series_accumulator before = segments[k];
          before.merge(right);
          right = before;
        }
        const quorv::gamma_result streamed = quorv::gamma_method(left);
        expect_agreement(streamed, in_memory);
        // Equal bits, not just close figures: the grouping of the merges must leave no rounding
        // trace.
        EXPECT_EQ(bits_of(streamed), bits_of(quorv::gamma_method(right))) << n << " " << cuts;
      }
    }
  }
}

TEST(series_accumulator, replicas_and_derived_quantities_agree) {
  const values a = ar1(4, 20000, 0.8), b = ar1(5, 15000, 0.8), c = ar1(6, 9000, 0.8);
  const std::vector<std::span<const double>> replicas = {a, b, c};
  std::vector<quorv::series_accumulator> accumulated = {accumulate(a, 300), accumulate(b, 300),
                                                        accumulate(c, 300)};
  // The replicas have different lengths and stay separate accumulators. Merging them would join
  // independent runs into one chain and count pairs across the joins.
  expect_agreement(quorv::gamma_method(accumulated),
                   quorv::gamma_method(quorv::replica_spans(replicas)));

  // a ratio of two correlated observables, far from zero, two replicas
  const values noise = ar1(7, 24000, 0.9);
  values numerator, denominator, samples;
  for (std::size_t i = 0; i < noise.size(); ++i) {
    numerator.push_back(1e6 + noise[i]);
    // The sine gives the denominator a part that does not come from noise, so the two observables
    // are correlated without one determining the other.
    denominator.push_back(2e6 + 0.5 * noise[i] + std::sin(static_cast<double>(i)));
    // Samples are interleaved, numerator first, in the order in which ratio reads m[0] and m[1].
    samples.push_back(numerator.back());
    samples.push_back(denominator.back());
  }
  const quorv::derived_function ratio = [](std::span<const double> m) { return m[0] / m[1]; };
  const std::span<const double> num(numerator), den(denominator);
  const std::vector<std::span<const double>> num_replicas = {num.first(10000), num.subspan(10000)};
  const std::vector<std::span<const double>> den_replicas = {den.first(10000), den.subspan(10000)};
  const std::vector<quorv::replica_spans> observables = {num_replicas, den_replicas};
  std::vector<quorv::series_accumulator> pairs(2, quorv::series_accumulator(200, 2));
  // 20000 numbers are 10000 pairs, so this is the same first replica as first(10000) above. The
  // other 28000 numbers are the 14000 pairs of the second.
  pairs[0].add(std::span(samples).first(20000));
  pairs[1].add(std::span(samples).subspan(20000));
  expect_agreement(quorv::derived_gamma_method(ratio, pairs),
                   quorv::derived_gamma_method(ratio, observables), 1e-10);
}

TEST(series_accumulator, a_window_at_the_largest_lag_is_not_found) {
  const values x = ar1(8, 20000, 0.995);
  // At ρ = 0.995 the correlation at lag 16 is still about 0.92, so the sum is far from converged
  // when the lags run out. The result then reports the largest lag as its window and says that
  // none was found.
  const quorv::gamma_result r = quorv::gamma_method(accumulate(x, 16));
  EXPECT_EQ(r.window, 16);
  EXPECT_FALSE(r.window_found);
  // A window set by the caller may equal the largest lag.
  EXPECT_EQ(quorv::gamma_method(accumulate(x, 16), {.S = 1.5, .window = 16}).window, 16);
}

TEST(series_accumulator, its_bytes_restore_it_and_damaged_bytes_are_refused) {
  const values x = ar1(9, 5000, 0.5);
  const quorv::series_accumulator a = accumulate(x, 64);
  const std::vector<unsigned char> bytes = a.to_bytes();
  const quorv::series_accumulator back = quorv::series_accumulator::from_bytes(bytes);
  EXPECT_TRUE(back == a);
  EXPECT_EQ(bits_of(quorv::gamma_method(back)), bits_of(quorv::gamma_method(a)));
  EXPECT_LE(bytes.size(), quorv::series_accumulator::largest_byte_size(64));
  quorv::series_accumulator merged = accumulate(x, 64);
  // Joins values near zero, values near 1e12 and the smallest positive double. The bound on the
  // byte size depends on the largest lag alone and must hold for this range of magnitudes too.
  merged.merge(accumulate(far_from_zero(x), 64));
  merged.add(std::numeric_limits<double>::denorm_min());
  EXPECT_LE(merged.to_bytes().size(), quorv::series_accumulator::largest_byte_size(64));
  // The length is right and the content is not, so the refusal cannot rest on the size. The next
  // check does the reverse, with one byte missing from a genuine form.
  std::vector<unsigned char> foreign(bytes.size(), 7);
  EXPECT_THROW(quorv::series_accumulator::from_bytes(foreign), std::invalid_argument);
  EXPECT_THROW(quorv::series_accumulator::from_bytes(std::span(bytes).first(bytes.size() - 1)),
               std::invalid_argument);
}

TEST(series_accumulator, empty_segments_change_nothing) {
  const values x = ar1(10, 3000, 0.7);
  quorv::series_accumulator a = accumulate(x, 32);
  const std::vector<unsigned char> before = a.to_bytes();
  // An empty argument must leave the state identical byte for byte. The reverse, merging into an
  // empty accumulator, is compared by the figures it gives.
  a.merge(quorv::series_accumulator(32));
  EXPECT_EQ(a.to_bytes(), before);
  quorv::series_accumulator empty(32);
  empty.merge(accumulate(x, 32));
  EXPECT_EQ(bits_of(quorv::gamma_method(empty)), bits_of(quorv::gamma_method(a)));
}

TEST(series_accumulator, mistakes_of_the_caller_are_exceptions) {
  quorv::series_accumulator two(8, 2);
  // This accumulator takes two numbers per sample, so neither a single number nor three of them
  // make whole samples.
  EXPECT_THROW(two.add(1.0), std::invalid_argument);
  const values three = {1, 2, 3};
  EXPECT_THROW(two.add(three), std::invalid_argument);
  EXPECT_THROW(quorv::series_accumulator(0), std::invalid_argument);
  quorv::series_accumulator one(8);
  one.add(1.0);
  // One value is valid input but too little of it, hence a data error and not an invalid argument.
  EXPECT_THROW(quorv::gamma_method(one), quorv::data_error);
  one.add(2.0);
  EXPECT_THROW(quorv::gamma_method(one, {.S = -1, .window = {}}), std::invalid_argument);
  // Window 2 lies within the largest lag of 8 but is too long for a series of two values.
  EXPECT_THROW(quorv::gamma_method(one, {.S = 1.5, .window = 2}), std::invalid_argument);
  EXPECT_THROW(quorv::gamma_method(std::span<const quorv::series_accumulator>()),
               std::invalid_argument);
  // The two differ in the number of observables. In the next case one observable is common to
  // both, but the largest lags are 8 and 9.
  EXPECT_THROW(one.merge(two), std::invalid_argument);
  const std::vector<quorv::series_accumulator> mixed = {one, quorv::series_accumulator(9)};
  EXPECT_THROW(quorv::gamma_method(mixed), std::invalid_argument);
}

}  // namespace
}  // namespace quorv_test

namespace quorv_test {
namespace {

// Jonsson's procedure on a series of 2^d values held in memory, as his
// paper writes it: block by pairs, the variance (divisor n) and the lag-1
// autocovariance about the series' mean at each level, M_j summed from the
// top, the first M_j below the 0.99 quantile of χ² with d − j degrees.
quorv::blocking_result blocked_in_memory(values x) {
  // Entry k - 1 belongs to k degrees of freedom. With 20 entries the series may have at most 2^20
  // values.
  const double chi2_99[] = {6.634897,  9.210340,  11.344867, 13.276704, 15.086272,
                            16.811894, 18.475307, 20.090235, 21.665994, 23.209251,
                            24.724970, 26.216967, 27.688250, 29.141238, 30.577914,
                            31.999927, 33.408664, 34.805306, 36.190869, 37.566235};
  // The mean of the full series, used for the autocovariance at all levels, while the variance
  // uses the mean of its own level. For a length of 2^d no value is dropped in blocking, so the
  // two agree up to rounding.
  const double mu = correctly_rounded_sum(x) / static_cast<double>(x.size());
  std::vector<double> s, gamma, n;
  // Each pass records one level and halves the series. 8 values give the levels n = 8, 4 and 2, so
  // d = 3, and the loop ends when one value is left.
  while (x.size() >= 2) {
    const double mean = correctly_rounded_sum(x) / static_cast<double>(x.size());
    double var = 0, g = 0;
    for (const double v : x) var += (v - mean) * (v - mean);
    for (std::size_t i = 0; i + 1 < x.size(); ++i) g += (x[i] - mu) * (x[i + 1] - mu);
    n.push_back(static_cast<double>(x.size()));
    s.push_back(var / n.back());
    gamma.push_back(g / n.back());
    values next;
    for (std::size_t i = 0; i + 1 < x.size(); i += 2) next.push_back((x[i] + x[i + 1]) / 2);
    x = next;
  }
  const auto d = static_cast<std::int64_t>(s.size());
  for (std::int64_t j = 0; j < d; ++j) {
    double m = 0;
    for (std::int64_t k = j; k < d; ++k) m += n[k] * (gamma[k] / s[k]) * (gamma[k] / s[k]);
    // Level j has d - j degrees of freedom, which is index d - j - 1. With d = 3, level 0 is
    // tested against 11.34 and level 2 against 6.63. The first level that passes gives the error
    // sqrt(s / n).
    if (m < chi2_99[d - j - 1]) return {std::sqrt(s[j] / n[j]), j, d, true};
  }
  // No level passed: the deepest one is returned and marked as not found.
  return {std::sqrt(s[d - 1] / n[d - 1]), d - 1, d, false};
}

TEST(blocking_error, follows_jonssons_procedure_and_agrees_with_the_gamma_method) {
  for (const double rho : {0.0, 0.5, 0.9, 0.99}) {
    const values x = ar1(20 + static_cast<int>(rho * 100), 1 << 17, rho);
    // Computed once from the unshifted series and used for both forms, since adding a constant
    // should change neither the level nor, beyond input rounding, the error.
    const quorv::blocking_result expected = blocked_in_memory(x);
    for (const values& series : {x, far_from_zero(x)}) {
      // The largest lag of 8 is far below the block lengths involved, so blocking must not depend
      // on it.
      quorv::series_accumulator a = accumulate(std::span(series).first(1 << 16), 8);
      a.merge(accumulate(std::span(series).subspan(1 << 16), 8));  // an aligned seam
      const quorv::blocking_result b = quorv::blocking_error(a);
      EXPECT_EQ(b.level, expected.level) << rho;
      EXPECT_EQ(b.levels, 17);
      EXPECT_EQ(b.found, expected.found);
      // far from zero the input itself is rounded to 2^-13
      EXPECT_NEAR(b.error, expected.error, 1e-6 * expected.error) << rho;
    }
    // A check of the reference itself against an independent estimate. The two methods estimate
    // the same error differently, so agreement within a quarter is all that is asked.
    const double gamma_error = quorv::gamma_method(x).error;
    EXPECT_NEAR(expected.error, gamma_error, 0.25 * gamma_error) << rho;
  }
}

TEST(blocking_error, a_constant_series_has_none_and_one_value_is_not_enough) {
  quorv::series_accumulator a(4);
  // 0.1 has no exact binary form, so plain running sums would pick up rounding and a tiny
  // variance. The error must still be exactly 0, and 100 values are not a power of two either.
  for (int i = 0; i < 100; ++i) a.add(0.1);
  EXPECT_EQ(quorv::blocking_error(a).error, 0);
  quorv::series_accumulator one(4);
  one.add(1.0);
  EXPECT_THROW(quorv::blocking_error(one), quorv::data_error);
  // The accumulator a holds one observable, and a second argument of 1 is rejected for it.
  EXPECT_THROW(quorv::blocking_error(a, 1), std::invalid_argument);
}

}  // namespace
}  // namespace quorv_test
