// The exact sum against a correctly rounded summation of a different shape
// (Shewchuk's partials, as Python's math.fsum); the continued lag sums in
// every form against their plain definition; the lag accumulator's merges,
// byte form and centred sums against exact oracles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include "core/continued_lag_sums.h"
#include "core/exact_sum.h"
#include "core/lag_accumulator.h"
#include "tests/ar1_series.h"
#include "tests/double_bits.h"
#include "tests/exact_sums.h"
#include "tests/vector_forms.h"

namespace quorv::detail {
namespace {

using quorv_test::add_exact_product;
using quorv_test::correctly_rounded_sum;

// Each value is a normal draw times a power of two from 2^-40 to 2^40, so one list spans some 80
// binary orders and a plain running sum loses low digits. The same seed repeats the same list
// within one build, but the standard leaves the distributions' algorithms open, so no test may
// count on particular values.
std::vector<double> noisy_values(std::uint64_t seed, std::size_t n, double scale) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> normal(0, 1);
  std::uniform_int_distribution<int> exponent(-40, 40);
  std::vector<double> v(n);
  for (double& x : v) x = scale * std::ldexp(normal(rng), exponent(rng));
  return v;
}

// The list `parts` holds the same real number as `sum`, with each product entered through
// add_exact_product, so both sides round one identical exact value.
TEST(exact_sum, rounds_sums_and_products_correctly_in_any_order) {
  std::vector<double> values = noisy_values(1, 500, 1);
  // The two huge values cancel exactly and the smallest subnormal stays behind, so the sum has to
  // span nearly the whole exponent range of a double at once.
  values.push_back(1e300);
  values.push_back(-1e300);
  values.push_back(std::numeric_limits<double>::denorm_min());
  std::vector<double> parts = values;
  exact_sum sum;
  for (const double v : values) sum.add(v);
  // The last k is 498, which makes 250 pairs. The three extreme values at indices 500 to 502 are
  // therefore summed but never multiplied.
  for (std::size_t k = 0; k + 1 < 500; k += 2) {  // products within the oracle's range
    sum.add_product(values[k], values[k + 1]);
    add_exact_product(parts, values[k], values[k + 1]);
  }
  EXPECT_EQ(bits(sum.rounded()), bits(correctly_rounded_sum(parts)));
  std::mt19937_64 rng(2);
  for (int shuffle = 0; shuffle < 3; ++shuffle) {
    std::shuffle(values.begin(), values.end(), rng);
    exact_sum again;
    for (std::size_t k = 0; k + 1 < values.size(); k += 2)
      again.add_product(values[k + 1], values[k]);
    std::shuffle(values.begin(), values.end(), rng);
    for (const double v : values) again.add(v);
    // the products paired differently: compare the sums only
    exact_sum plain_a, plain_b;
    // The same shuffled values go in forwards and backwards, and the objects themselves are
    // compared, which asks more than equal rounded results.
    for (const double v : values) plain_a.add(v);
    for (auto it = values.rbegin(); it != values.rend(); ++it) plain_b.add(*it);
    EXPECT_TRUE(plain_a == plain_b);
  }
}

TEST(exact_sum, known_cases) {
  struct case_row {
    std::vector<double> values;
    double expected;
  };
  const double tiny = std::numeric_limits<double>::denorm_min();
  const double big = std::numeric_limits<double>::max();
  // Doubles just above 1 lie 2^-52 apart, so 2^-53 is exactly half a step, and a further 2^-200
  // must still decide the rounding. In the row with two `big` values and one negated, the running
  // sum passes the largest double and must come back without having turned into infinity.
  const std::vector<case_row> rows = {
      {{}, 0},
      {{1e100, 1, -1e100}, 1},
      {{1, 0x1p-53}, 1},                      // a tie: to even
      {{1, 0x1p-53, 0x1p-200}, 1 + 0x1p-52},  // past the tie
      {{1 + 0x1p-52, 0x1p-53}, 1 + 0x1p-51},  // a tie: to even, upwards
      {{tiny, tiny, -tiny}, tiny},
      {{big, big, -big}, big},
      {{big, big}, std::numeric_limits<double>::infinity()},
      {{-3.5, 1.25}, -2.25},
  };
  for (const case_row& row : rows) {
    exact_sum sum;
    for (const double v : row.values) sum.add(v);
    EXPECT_EQ(bits(sum.rounded()), bits(row.expected));
  }
  exact_sum products;
  // Each of these products is near 2^2048, beyond any double, and they must cancel without a
  // trace. What remains is 2^-500 · 2^-520 = 2^-1020 plus 2^-2148, which is far too small to move
  // the rounded result.
  products.add_product(big, big);
  products.add_product(big, -big);
  products.add_product(tiny, tiny);  // 2^-2148: below every double, yet kept
  products.add_product(0x1p-500, 0x1p-520);
  EXPECT_EQ(bits(products.rounded()), bits(0x1p-1020));
  // One object is carried through all three steps: a finite value and +infinity give +infinity,
  // and a later -infinity turns that into NaN, so infinities have to be remembered by sign.
  exact_sum with_nan;
  with_nan.add(1);
  with_nan.add(std::numeric_limits<double>::infinity());
  EXPECT_EQ(with_nan.rounded(), std::numeric_limits<double>::infinity());
  with_nan.add(-std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(with_nan.rounded()));
}

TEST(exact_sum, scales_a_sum_exactly_and_survives_its_byte_form) {
  const std::vector<double> values = noisy_values(3, 200, 1e10);
  exact_sum sum;
  for (const double v : values) sum.add(v);
  // Scaling the sum must equal summing the scaled values, since factor · Σv = Σ factor · v holds
  // exactly when nothing is rounded on the way.
  for (const double factor : {3.0, -1e-300, 0x1.fffffffffffffp+900, 1e12 + 0.5}) {
    exact_sum scaled;
    scaled.add_scaled(sum, factor);
    std::vector<double> parts;
    for (const double v : values) add_exact_product(parts, v, factor);
    // Only the factor near 2^901 skips the oracle; the cancellation and byte form checks below
    // still run for it.
    if (std::fabs(factor) < 1e200) {
      EXPECT_EQ(bits(scaled.rounded()), bits(correctly_rounded_sum(parts)));
    }
    // Scaling by the opposite factor and adding must leave exactly zero, which a rounding in
    // either scaling could spoil.
    exact_sum negative;
    negative.add_scaled(sum, -factor);
    negative.add(scaled);
    EXPECT_EQ(negative.rounded(), 0);
    std::vector<unsigned char> bytes;
    scaled.write(bytes);
    exact_sum back;
    // The cursor is passed in and moved by read, so ending at bytes.size() shows that the whole
    // form was consumed.
    std::size_t at = 0;
    ASSERT_TRUE(back.read(bytes, at));
    EXPECT_EQ(at, bytes.size());
    EXPECT_TRUE(back == scaled);
    // Every proper prefix, the empty one included, must be refused. The cursor starts again at 0
    // for each cut.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
      std::size_t from = 0;
      EXPECT_FALSE(back.read(std::span(bytes).first(cut), from));
    }
  }
}

class continued_lag_sums_forms : public each_vector_form {};

// Of the h + m values the first h are history and the last m are new. Lag t gains the products
// whose later factor y[j] is new, while the earlier x[j - t] may lie in either part.
TEST_P(continued_lag_sums_forms, equal_the_plain_definition_and_any_cut_of_the_new_values) {
  const std::vector<double> x = quorv_test::ar1(4, 700, 0.8);
  const std::vector<double> y = quorv_test::ar1(5, 700, 0.3);
  for (const std::int64_t h : {0, 1, 37, 200}) {
    for (const std::int64_t m : {1, 5, 130, 400}) {
      const std::int64_t last = 200;
      std::vector<double> a(x.begin(), x.begin() + h + m), b(y.begin(), y.begin() + h + m);
      // The padding may be read but must not reach a sum: a stray 7 would change the result, and a
      // stray infinity would make it infinite or NaN.
      a.resize(a.size() + continued_lag_padding, 7.0);
      b.resize(b.size() + continued_lag_padding, std::numeric_limits<double>::infinity());
      std::vector<double> sums(last + 1, 0.0), expected(last + 1, 0.0);
      // The sums start at 0.25 · t rather than zero, so a routine that overwrote them instead of
      // adding to them would fail.
      for (std::int64_t t = 0; t <= last; ++t) expected[t] = 0.25 * static_cast<double>(t);
      sums = expected;
      continued_lag_sums(a.data(), b.data(), h, m, 0, last, sums.data());
      // The start max(h, t) keeps j - t from going negative. With h = 37 and t = 50 the first term
      // is x[0] · y[50]; with h = 0 and m = 1 only lag 0 gets a term.
      for (std::int64_t t = 0; t <= last; ++t)
        for (std::int64_t j = std::max(h, t); j < h + m; ++j) expected[t] += x[j - t] * y[j];
      for (std::int64_t t = 0; t <= last; ++t) ASSERT_EQ(bits(sums[t]), bits(expected[t])) << t;
      // the same new values in two calls
      std::vector<double> twice(last + 1);
      for (std::int64_t t = 0; t <= last; ++t) twice[t] = 0.25 * static_cast<double>(t);
      // For m = 1 the cut is 0, so the first call brings no new values and must leave the sums
      // alone. The second call counts the values of the first as history, hence h + cut.
      const std::int64_t cut = m / 2;
      continued_lag_sums(a.data(), b.data(), h, cut, 0, last, twice.data());
      continued_lag_sums(a.data(), b.data(), h + cut, m - cut, 0, last, twice.data());
      for (std::int64_t t = 0; t <= last; ++t) ASSERT_EQ(bits(twice[t]), bits(sums[t])) << t;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(forms, continued_lag_sums_forms,
                         testing::ValuesIn(supported_vector_forms()), form_name);

// Σ (x_α,i − m_α)(x_β,i+t − m_β), exactly, correctly rounded.
double exact_centred(const std::vector<std::vector<double>>& x, std::size_t alpha,
                     std::size_t beta, const std::vector<double>& m, std::size_t t) {
  // Each centred product is expanded into x·y − m_β·x − m_α·y + m_α·m_β and entered as four exact
  // products, so the only rounding is the final one. The columns must be equally long, and a lag
  // of their length or more gives an empty sum.
  std::vector<double> parts;
  for (std::size_t i = 0; i + t < x[alpha].size(); ++i) {
    add_exact_product(parts, x[alpha][i], x[beta][i + t]);
    add_exact_product(parts, -m[beta], x[alpha][i]);
    add_exact_product(parts, -m[alpha], x[beta][i + t]);
    add_exact_product(parts, m[alpha], m[beta]);
  }
  return correctly_rounded_sum(parts);
}

// The centred sums about `means`, unscaled.
std::vector<double> centred_about(const lag_accumulator& a, const std::vector<double>& means,
                                  std::int64_t last) {
  return a.centred_sums(means, std::vector<double>(means.size(), 0.0),
                        std::vector<int>(means.size(), 0), last);
}

// Feeds the half-open range [from, to) one time step at a time, with one value from each column,
// so neighbouring calls such as [0, 10) and [10, 700) share no value.
lag_accumulator accumulated(const std::vector<std::vector<double>>& x, std::size_t from,
                            std::size_t to, std::int64_t max_lag) {
  lag_accumulator a(max_lag, static_cast<std::int64_t>(x.size()));
  for (std::size_t i = from; i < to; ++i) {
    std::vector<double> sample;
    for (const auto& column : x) sample.push_back(column[i]);
    a.add(sample.data(), 1, 1, 1);
  }
  return a;
}

TEST(lag_accumulator, single_values_merged_give_the_exact_centred_sums) {
  // Segments of one value hold no shifted sum: every product is exact.
  const std::vector<std::vector<double>> x = {noisy_values(6, 40, 1e6), noisy_values(7, 40, 3)};
  const std::int64_t L = 9;
  lag_accumulator all(L, 2);
  // A segment of one value has a pair only at lag 0, so all products at lags 1 to 9 must come from
  // the merges. Segments are merged in time order.
  for (std::size_t i = 0; i < x[0].size(); ++i) all.merge(accumulated(x, i, i + 1, L));
  // These are not the sample means: the centring must hold about whatever point is given.
  const std::vector<double> means = {0.5, -1e-3};
  // The result is laid out by α, then β, then lag: with L = 9, α = 1, β = 0 and t = 3 is at index
  // 2 · 10 + 3 = 23.
  const std::vector<double> centred = centred_about(all, means, L);
  for (std::size_t alpha = 0; alpha < 2; ++alpha)
    for (std::size_t beta = 0; beta < 2; ++beta)
      for (std::size_t t = 0; t <= L; ++t)
        EXPECT_EQ(bits(centred[(alpha * 2 + beta) * (L + 1) + t]),
                  bits(exact_centred(x, alpha, beta, means, t)));
}

TEST(lag_accumulator, far_from_zero_the_centred_sums_keep_their_digits) {
  std::vector<double> v = quorv_test::ar1(8, 20000, 0.9);
  // Raw products are now near 1e24, where doubles lie 2^27 apart, about 1.3e8, so centring after
  // summing raw products in double would lose the answer. The shift rounds the values too, but the
  // oracle sees the same rounded values.
  for (double& x : v) x += 1e12;
  const std::vector<std::vector<double>> x = {v};
  const std::int64_t L = 50;
  lag_accumulator a(L, 1);
  a.add(v.data(), static_cast<std::int64_t>(v.size()), 1, 1);
  exact_sum total = a.total(0);
  // The mean is itself rounded, which does no harm because the oracle centres about the same
  // double.
  const std::vector<double> means = {total.rounded() / static_cast<double>(v.size())};
  const std::vector<double> centred = centred_about(a, means, L);
  for (std::size_t t = 0; t <= L; t += 7) {
    const double exact = exact_centred(x, 0, 0, means, t);
    // The tolerance is relative to the sum at lag 0, a sum of squares, because sums at other lags
    // may fall close to zero.
    EXPECT_NEAR(centred[t], exact, 1e-13 * exact_centred(x, 0, 0, means, 0)) << t;
  }
}

TEST(lag_accumulator, the_same_segments_give_the_same_bits_in_any_order_of_merging) {
  const std::vector<std::vector<double>> x = {quorv_test::ar1(9, 3000, 0.95)};
  const std::int64_t L = 64;
  // The segments hold 10, 690, 30, 1270 and 1000 values. Those of 10 and 30 are shorter than the
  // 64 lags, so a pair can reach across a whole segment: at lag 40, value 695 meets 735 over the
  // segment 700 to 729.
  const std::vector<std::size_t> cuts = {0, 10, 700, 730, 2000, 3000};
  std::vector<lag_accumulator> parts;
  for (std::size_t k = 0; k + 1 < cuts.size(); ++k)
    parts.push_back(accumulated(x, cuts[k], cuts[k + 1], L));
  lag_accumulator left = parts[0];  // ((((0 1) 2) 3) 4)
  for (std::size_t k = 1; k < parts.size(); ++k) left.merge(parts[k]);
  lag_accumulator right = parts.back();  // (0 (1 (2 (3 4))))
  // The body runs for k = 3 down to 0, and testing before the decrement keeps the unsigned index
  // from wrapping. The earlier part is always the one merged into, since merging joins the later
  // segment onto its end.
  for (std::size_t k = parts.size() - 1; k-- > 0;) {
    lag_accumulator before = parts[k];
    before.merge(right);
    right = before;
  }
  lag_accumulator pairs = parts[0];  // ((0 1) (2 (3 4)))
  pairs.merge(parts[1]);
  lag_accumulator rest = parts[3];
  rest.merge(parts[4]);
  lag_accumulator middle = parts[2];
  middle.merge(rest);
  pairs.merge(middle);
  // (the blocking sums, moved between frames in double arithmetic, may differ)
  for (const double mean : {0.1, -3.0}) {
    const std::vector<double> means = {mean};
    const std::vector<double> expected = centred_about(left, means, L);
    for (const lag_accumulator* other : {&right, &pairs}) {
      const std::vector<double> sums = centred_about(*other, means, L);
      for (std::int64_t t = 0; t <= L; ++t) ASSERT_EQ(bits(sums[t]), bits(expected[t])) << t;
    }
  }
  EXPECT_TRUE(left.total(0) == pairs.total(0));
}

TEST(lag_accumulator, values_added_in_any_pieces_give_the_same_bits) {
  const std::vector<double> v = quorv_test::ar1(10, 20000, 0.5);
  const std::int64_t L = 300;
  lag_accumulator whole(L, 1);
  whole.add(v.data(), static_cast<std::int64_t>(v.size()), 1, 1);
  lag_accumulator pieces(L, 1);
  std::mt19937_64 rng(11);
  std::size_t at = 0;
  while (at < v.size()) {
    // A piece may be empty, which must change nothing, or as long as 8999 values, so pieces fall
    // on both sides of the 300 lags. The minimum stops the last one at the end of the data.
    const std::size_t n = std::min<std::size_t>(v.size() - at, rng() % 9000);
    pieces.add(v.data() + at, static_cast<std::int64_t>(n), 1, 1);
    at += n;
  }
  // The whole state is compared here, not just the centred sums as in the merging test.
  EXPECT_TRUE(whole == pieces);
}

TEST(lag_accumulator, its_byte_form_goes_on_as_the_original_and_refuses_damage) {
  const std::vector<double> v = quorv_test::ar1(12, 5000, 0.7);
  lag_accumulator a(20, 1);
  a.add(v.data(), 3000, 1, 1);
  lag_accumulator b(20, 1);
  b.add(v.data() + 3000, 1000, 1, 1);
  a.merge(b);
  // Adding after a merge means the bytes are taken from a state built by both routes, not from a
  // fresh run of values.
  a.add(v.data() + 4000, 500, 1, 1);
  const std::vector<unsigned char> bytes = a.serialised();
  lag_accumulator restored = lag_accumulator::deserialised(bytes);
  EXPECT_TRUE(restored == a);
  // Equality right after reading is not enough: the restored object must also take the last 500
  // values and end in the same state.
  a.add(v.data() + 4500, 500, 1, 1);
  restored.add(v.data() + 4500, 500, 1, 1);
  EXPECT_TRUE(restored == a);
  // The step is 1 up to byte 16 and then grows with the position, so the head is tested densely
  // and the long tail only sampled.
  for (std::size_t cut = 0; cut < bytes.size(); cut += 1 + cut / 16)
    EXPECT_THROW(lag_accumulator::deserialised(std::span(bytes).first(cut)), std::invalid_argument);
  for (std::size_t at = 0; at < bytes.size(); at += 1 + at / 8) {
    std::vector<unsigned char> damaged = bytes;
    // A single flipped bit must be refused wherever it falls, even where the altered bytes would
    // still read as plausible numbers.
    damaged[at] ^= 0x10;
    EXPECT_THROW(lag_accumulator::deserialised(damaged), std::invalid_argument) << at;
  }
  std::vector<unsigned char> longer = bytes;
  longer.push_back(0);
  EXPECT_THROW(lag_accumulator::deserialised(longer), std::invalid_argument);
}

TEST(lag_accumulator, refuses_what_it_cannot_hold) {
  EXPECT_THROW(lag_accumulator(0, 1), std::invalid_argument);
  EXPECT_THROW(lag_accumulator(10, 0), std::invalid_argument);
  EXPECT_THROW(lag_accumulator(std::int64_t{1} << 25, 1), std::invalid_argument);
  // Limits on the lag and on the series count are not enough by themselves: 8 series make 64
  // ordered pairs, and 64 · (2^20 + 1) sums of doubles would take about 512 MiB.
  EXPECT_THROW(lag_accumulator(1 << 20, 8), std::invalid_argument);
  lag_accumulator a(10, 1);
  // Merging needs the same largest lag and the same number of series on both sides; each line
  // breaks one of the two.
  EXPECT_THROW(a.merge(lag_accumulator(11, 1)), std::invalid_argument);
  EXPECT_THROW(a.merge(lag_accumulator(10, 2)), std::invalid_argument);
}

}  // namespace
}  // namespace quorv::detail
