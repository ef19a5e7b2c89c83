// The batch entry points through the installed header: a strided view of
// many parameters gives, on any number of threads, the bits of one call per
// parameter; the caller's mistakes are std::invalid_argument. Part of the
// thread test, which .ci/run also builds under ThreadSanitizer.
#include <gtest/gtest.h>

#include <quorv/quorv.hpp>

#include <bit>
#include <cmath>
#include <tuple>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/ar1_series.h"

namespace {

// Builds one reproducible sample array and reads it through strided views, so that the batch calls
// and the one-series calls work on the same numbers. sampler_output fills the array, view_of
// describes it without copying, and parameter copies one parameter out with its chains end to end.
// The diagnostics table pairs a batch call with its one-parameter counterpart, and tests walk that
// table comparing bit patterns rather than values. Nested R-hat is also held, within a tolerance,
// to a definition written out here. The layout in sampler_output, the strides in view_of and the
// index in parameter have to change together.
constexpr std::int64_t parameters = 37;
// Tied to one_per_superchain and to the lists of superchain ids in the nested R-hat test, which
// are written out for three chains.
constexpr std::int64_t chains = 3;
constexpr std::int64_t draws = 61;

// (chain, draw, parameter), the layout of a sampler's output, with a
// correlation that differs from parameter to parameter; some parameters
// constant, tied or not finite.
std::vector<double> sampler_output() {
  std::vector<double> x(static_cast<std::size_t>(chains * draws * parameters));
  for (std::int64_t p = 0; p < parameters; ++p)
    for (std::int64_t c = 0; c < chains; ++c) {
      // The seed differs for each pair of parameter and chain, running from 1 to 111: parameter 2,
      // chain 1 gets 2 * 3 + 1 + 1 = 8. The correlation runs from 0 to 0.9 and repeats after ten
      // parameters.
      const std::vector<double> series = quorv_test::ar1(
          static_cast<std::uint64_t>(p * chains + c + 1), static_cast<std::size_t>(draws),
          static_cast<double>(p % 10) / 10);
      for (std::int64_t n = 0; n < draws; ++n) {
        double v = series[static_cast<std::size_t>(n)];
        // Constant over the chains too, so the variance is zero both within and between them.
        if (p == 3) v = 1.5;
        // Truncation toward zero leaves a few whole numbers, hence many ties for the rank-based
        // methods.
        if (p == 4) v = static_cast<double>(static_cast<int>(v));
        // A single NaN in the second chain; the other chains of this parameter stay finite.
        if (p == 5 && c == 1 && n == 9) v = std::numeric_limits<double>::quiet_NaN();
        // The parameter runs fastest, then the draw, then the chain. Parameter 5, chain 1, draw 9
        // lands at (61 + 9) * 37 + 5 = 2595.
        x[static_cast<std::size_t>((c * draws + n) * parameters + p)] = v;
      }
    }
  return x;
}

// The fields are the data, the counts of series, chains and draws, then the strides in the same
// order: 1 to the next parameter, 61 * 37 = 2257 to the next chain, 37 to the next draw. The view
// points into x, which must outlive it.
quorv::chains_view view_of(const std::vector<double>& x) {
  return {x.data(), parameters, chains, draws, 1, draws * parameters, parameters};
}

// Parameter p's draws chain by chain, for the one-parameter calls.
std::vector<double> parameter(const std::vector<double>& x, std::int64_t p) {
  std::vector<double> out;
  for (std::int64_t c = 0; c < chains; ++c)
    for (std::int64_t n = 0; n < draws; ++n)
      out.push_back(x[static_cast<std::size_t>((c * draws + n) * parameters + p)]);
  return out;
}

// Comparing patterns lets a NaN match a NaN of the same bits, which comparing doubles would
// refuse, and tells 0.0 from -0.0. Parameter 5 needs the first.
std::vector<std::uint64_t> bits_of(const std::vector<double>& v) {
  std::vector<std::uint64_t> b;
  b.reserve(v.size());
  for (double d : v) b.push_back(std::bit_cast<std::uint64_t>(d));
  return b;
}

// Each diagnostic over the whole view, and for one parameter alone.
struct diagnostic {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture; what they share, such as
  // one_per_superchain and one_view, stands at namespace scope. The int is the number of threads.
  std::vector<double> (*batch)(const quorv::chains_view&, int);
  // Takes the chains end to end in one span, with their number, and returns the single figure.
  double (*one)(std::span<const double>, std::int64_t);
};

// One parameter's draws chain by chain as a view of one series.
quorv::chains_view one_view(std::span<const double> d, std::int64_t c) {
  // The length must be a multiple of c, as the division drops any remainder: 183 values in 3
  // chains give 61 draws. The series stride can be 0 because there is no second series to step to.
  const auto n = static_cast<std::int64_t>(d.size()) / c;
  return {d.data(), 1, c, n, 0, n, 1};
}

// Superchains of one chain each, as many as the chains.
const std::vector<std::int64_t> one_per_superchain = {0, 1, 2};

// Both calls of a row must ask for the same method, scale and probability. Where the one-parameter
// call leaves an argument out, as in rhat(d, c) or ess(d, c), the row also pins the library's
// default to the one the batch call names.
const diagnostic diagnostics[] = {
    {"rhat", [](const quorv::chains_view& v, int t) { return quorv::rhat(v, quorv::rhat_method::rank, t); },
     [](std::span<const double> d, std::int64_t c) { return quorv::rhat(d, c); }},
    {"rhat basic",
     [](const quorv::chains_view& v, int t) { return quorv::rhat(v, quorv::rhat_method::basic, t); },
     [](std::span<const double> d, std::int64_t c) { return quorv::rhat(d, c, quorv::rhat_method::basic); }},
    {"rhat nested", [](const quorv::chains_view& v, int t) { return quorv::rhat_nested(v, one_per_superchain, t); },
     [](std::span<const double> d, std::int64_t c) { return quorv::rhat_nested(one_view(d, c), one_per_superchain)[0]; }},
    {"ess bulk",
     [](const quorv::chains_view& v, int t) {
       return quorv::ess(v, quorv::ess_method::bulk, quorv::ess_scale::absolute, t);
     },
     [](std::span<const double> d, std::int64_t c) { return quorv::ess(d, c); }},
    {"ess tail",
     [](const quorv::chains_view& v, int t) {
       return quorv::ess(v, quorv::ess_method::tail, quorv::ess_scale::absolute, t);
     },
     [](std::span<const double> d, std::int64_t c) { return quorv::ess(d, c, quorv::ess_method::tail); }},
    {"ess mean relative",
     [](const quorv::chains_view& v, int t) {
       return quorv::ess(v, quorv::ess_method::mean, quorv::ess_scale::relative, t);
     },
     [](std::span<const double> d, std::int64_t c) {
       return quorv::ess(d, c, quorv::ess_method::mean, quorv::ess_scale::relative);
     }},
    {"ess median", [](const quorv::chains_view& v, int t) { return quorv::ess(v, quorv::ess_method::median, quorv::ess_scale::absolute, t); },
     [](std::span<const double> d, std::int64_t c) { return quorv::ess(d, c, quorv::ess_method::median); }},
    {"ess sd", [](const quorv::chains_view& v, int t) { return quorv::ess(v, quorv::ess_method::sd, quorv::ess_scale::absolute, t); },
     [](std::span<const double> d, std::int64_t c) { return quorv::ess(d, c, quorv::ess_method::sd); }},
    {"ess quantile 0.3", [](const quorv::chains_view& v, int t) { return quorv::ess_quantile(v, 0.3, quorv::ess_scale::absolute, t); },
     [](std::span<const double> d, std::int64_t c) { return quorv::ess_quantile(one_view(d, c), 0.3)[0]; }},
    {"mcse", [](const quorv::chains_view& v, int t) { return quorv::mcse(v, quorv::mcse_method::mean, t); },
     [](std::span<const double> d, std::int64_t c) { return quorv::mcse(d, c); }},
    {"mcse median", [](const quorv::chains_view& v, int t) { return quorv::mcse(v, quorv::mcse_method::median, t); },
     [](std::span<const double> d, std::int64_t c) { return quorv::mcse(d, c, quorv::mcse_method::median); }},
    {"mcse sd", [](const quorv::chains_view& v, int t) { return quorv::mcse(v, quorv::mcse_method::sd, t); },
     [](std::span<const double> d, std::int64_t c) { return quorv::mcse(d, c, quorv::mcse_method::sd); }},
    {"mcse quantile 0.9", [](const quorv::chains_view& v, int t) { return quorv::mcse_quantile(v, 0.9, t); },
     [](std::span<const double> d, std::int64_t c) { return quorv::mcse_quantile(one_view(d, c), 0.9)[0]; }},
};

TEST(library_chains, a_batch_on_any_number_of_threads_gives_the_bits_of_one_call_per_parameter) {
  const std::vector<double> x = sampler_output();
  for (const diagnostic& d : diagnostics) {
    SCOPED_TRACE(d.name);
    std::vector<double> one_by_one;
    // The temporary vector lives until the end of the full expression, so the span passed to d.one
    // stays valid during the call.
    for (std::int64_t p = 0; p < parameters; ++p) one_by_one.push_back(d.one(parameter(x, p), chains));
    // 37 parameters divide evenly among neither 2 nor 7 threads, so unequal shares are met. A
    // count of 0 is accepted as well, unlike -1, which a later test expects to be refused.
    for (const int threads : {1, 2, 7, 0}) EXPECT_EQ(bits_of(d.batch(view_of(x), threads)), bits_of(one_by_one));
  }
}

TEST(library_chains, the_summaries_have_the_bits_of_each_diagnostic_alone) {
  const std::vector<double> x = sampler_output();
  const quorv::chains_view v = view_of(x);
  const std::vector<double> rhat = quorv::rhat(v);
  const std::vector<double> bulk = quorv::ess(v, quorv::ess_method::bulk);
  const std::vector<double> tail = quorv::ess(v, quorv::ess_method::tail);
  const std::vector<double> mcse_mean = quorv::mcse(v);
  const std::vector<double> mcse_median = quorv::mcse(v, quorv::mcse_method::median);
  const std::vector<double> mcse_sd = quorv::mcse(v, quorv::mcse_method::sd);
  // The q5 and q95 errors belong to the fixed probabilities 0.05 and 0.95, whatever probability
  // summary is given below.
  const std::vector<double> mcse_q5 = quorv::mcse_quantile(v, 0.05);
  const std::vector<double> mcse_q95 = quorv::mcse_quantile(v, 0.95);
  for (const int threads : {1, 3, 0}) {
    std::vector<double> r, b, t;
    for (const quorv::chains_summary& s : quorv::summarize_chains(v, threads)) {
      r.push_back(s.rhat);
      b.push_back(s.ess_bulk);
      t.push_back(s.ess_tail);
    }
    // Vectors of different lengths are unequal, so this also checks that there is one summary per
    // parameter.
    EXPECT_EQ(bits_of(r), bits_of(rhat));
    EXPECT_EQ(bits_of(b), bits_of(bulk));
    EXPECT_EQ(bits_of(t), bits_of(tail));
    const std::vector<quorv::posterior_summary> all = quorv::summary(v, 0.94, threads);
    // Must stop the test on failure: the loop below indexes the reference vectors by the size of
    // this result.
    ASSERT_EQ(all.size(), static_cast<std::size_t>(parameters));
    for (std::size_t p = 0; p < all.size(); ++p) {
      const quorv::posterior_summary& s = all[p];
      EXPECT_EQ(bits_of({s.rhat, s.ess_bulk, s.ess_tail, s.mcse_mean, s.mcse_median, s.mcse_sd, s.mcse_q5, s.mcse_q95}),
                bits_of({rhat[p], bulk[p], tail[p], mcse_mean[p], mcse_median[p], mcse_sd[p], mcse_q5[p], mcse_q95[p]}))
          << "parameter " << p;
    }
  }
  EXPECT_THROW(quorv::summarize_chains(quorv::chains_view{x.data(), 1, 0, 6, 12, 6, 1}), std::invalid_argument);
  // The probability has to lie strictly between 0 and 1. NaN is listed because it compares false
  // with either bound, so a check written as "too low or too high" would let it through.
  for (const double bad : {0.0, 1.0, -0.5, std::numeric_limits<double>::quiet_NaN()})
    EXPECT_THROW(quorv::summary(v, bad), std::invalid_argument) << bad;
  for (const double bad : {-0.1, 1.5, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_THROW(quorv::ess_quantile(v, bad), std::invalid_argument) << bad;
    EXPECT_THROW(quorv::mcse_quantile(v, bad), std::invalid_argument) << bad;
  }
}

// Nested R-hat by its definition: K superchains of M chains of N draws.
double nested_by_definition(const std::vector<std::vector<double>>& chain_draws, std::int64_t k_count) {
  // Superchains are consecutive here: chains 0 to M - 1 form the first one. The number of chains
  // must be a multiple of k_count.
  const auto m_count = static_cast<std::int64_t>(chain_draws.size()) / k_count;
  const auto mean = [](const std::vector<double>& v) {
    // Summed in long double and rounded to double once at the end, to keep the rounding of the
    // reference small.
    long double s = 0;
    for (double d : v) s += d;
    return static_cast<double>(s / static_cast<long double>(v.size()));
  };
  // Sample variance with divisor n - 1. A single value would give 0 / 0, so the callers below
  // guard for one draw or one chain, and k_count must be at least 2.
  const auto var = [&](const std::vector<double>& v) {
    const double m = mean(v);
    long double s = 0;
    for (double d : v) s += static_cast<long double>(d - m) * (d - m);
    return static_cast<double>(s / static_cast<long double>(v.size() - 1));
  };
  std::vector<double> super_means, within;
  for (std::int64_t k = 0; k < k_count; ++k) {
    std::vector<double> means, variances;
    for (std::int64_t m = 0; m < m_count; ++m) {
      const std::vector<double>& c = chain_draws[static_cast<std::size_t>(k * m_count + m)];
      means.push_back(mean(c));
      // With one draw per chain, as in the 4 × 8 × 1 case, the chains have no variance of their
      // own and the spread of their means alone makes up the within part.
      variances.push_back(c.size() > 1 ? var(c) : 0.0);
    }
    super_means.push_back(mean(means));
    within.push_back(mean(variances) + (m_count > 1 ? var(means) : 0.0));
  }
  // For two superchains of one chain each, {1, 3} and {5, 7}, the means 2 and 6 have variance 8
  // and the within part is 2, so the result is sqrt(1 + 8 / 2), about 2.236.
  return std::sqrt(1 + var(super_means) / mean(within));
}

TEST(library_chains, nested_rhat_follows_its_definition_and_refuses_bad_superchains) {
  std::mt19937_64 rng(3);
  std::normal_distribution<double> noise;
  // The first case has one draw per chain and the last one chain per superchain, so each zero
  // branch of the definition is used.
  for (const auto& [k_count, m_count, n_count] : {std::tuple{4, 8, 1}, std::tuple{3, 5, 10}, std::tuple{2, 1, 50}}) {
    std::vector<std::vector<double>> c(static_cast<std::size_t>(k_count * m_count));
    std::vector<double> flat;
    std::vector<std::int64_t> ids;
    for (std::int64_t k = 0; k < k_count; ++k)
      for (std::int64_t m = 0; m < m_count; ++m) {
        // The shift of 0.3 per superchain sets their means apart, so the between part is more than
        // noise.
        for (int n = 0; n < n_count; ++n) c[static_cast<std::size_t>(k * m_count + m)].push_back(noise(rng) + 0.3 * static_cast<double>(k));
        ids.push_back(k);
      }
    // Chains interleaved across superchains, to check that ids, not places, group them.
    std::vector<std::int64_t> order;
    // For 4 superchains of 8 chains the order is 0, 8, 16, 24, 1, 9 and so on, and the ids read 0,
    // 1, 2, 3, 0, 1.
    for (std::int64_t m = 0; m < m_count; ++m)
      for (std::int64_t k = 0; k < k_count; ++k) order.push_back(k * m_count + m);
    std::vector<std::int64_t> shuffled_ids;
    for (const std::int64_t j : order) {
      flat.insert(flat.end(), c[static_cast<std::size_t>(j)].begin(), c[static_cast<std::size_t>(j)].end());
      shuffled_ids.push_back(ids[static_cast<std::size_t>(j)]);
    }
    const quorv::chains_view v{flat.data(), 1, k_count * m_count, n_count, 0, n_count, 1};
    // Close rather than bit for bit: the definition adds in long double and takes the chains in
    // their original order.
    EXPECT_NEAR(quorv::rhat_nested(v, shuffled_ids)[0], nested_by_definition(c, k_count), 1e-14)
        << k_count << " × " << m_count << " × " << n_count;
  }
  const std::vector<double> x = sampler_output();
  // Refused in turn: two ids for three chains, superchains of unequal size (twice, the second time
  // with an id left out), and a negative id.
  EXPECT_THROW(quorv::rhat_nested(view_of(x), std::vector<std::int64_t>{0, 1}), std::invalid_argument);
  EXPECT_THROW(quorv::rhat_nested(view_of(x), std::vector<std::int64_t>{0, 0, 1}), std::invalid_argument);
  EXPECT_THROW(quorv::rhat_nested(view_of(x), std::vector<std::int64_t>{0, 2, 2}), std::invalid_argument);
  EXPECT_THROW(quorv::rhat_nested(view_of(x), std::vector<std::int64_t>{0, -1, 1}), std::invalid_argument);
  // One superchain is a valid grouping but has no spread between superchains, so the result is NaN
  // and not an exception.
  EXPECT_TRUE(std::isnan(quorv::rhat_nested(view_of(x), std::vector<std::int64_t>{0, 0, 0})[0]));
}

TEST(library_chains, the_batch_summaries_keep_the_digits_of_series_far_from_zero) {
  const std::vector<double> noise = quorv_test::ar1(5, 2000, 0.5);
  std::vector<double> far;
  // The sum rounds the noise to the spacing of doubles near 1e12, so the reference must be taken
  // back from far and not from noise.
  for (double v : noise) far.push_back(1e12 + 1e-3 * v);
  std::vector<double> near;  // the same values less 1e12, which is exact
  for (double v : far) near.push_back(v - 1e12);
  const quorv::series_summary batch = quorv::summarize_series(quorv::series_view{far.data(), 1, 2000, 0, 1})[0];
  const quorv::series_summary exact = quorv::summarize_series(near);
  EXPECT_NEAR(batch.variance, exact.variance, 1e-12 * exact.variance);
  EXPECT_NEAR(batch.correlation_time, exact.correlation_time, 1e-10 * exact.correlation_time);
  EXPECT_NEAR(batch.mean - 1e12, exact.mean, 1e-4);  // the spacing of doubles near 1e12 is 1.2e-4
  const quorv::series_summary one = quorv::summarize_series(far);  // the one-pass variance of the letters
  // The squares are near 1e24, where doubles lie about 1.3e8 apart, while the variance is of the
  // order of 1e-6. The one-pass figure is therefore mostly rounding, and this line shows that the
  // series is hard enough to tell the two routes apart.
  EXPECT_GT(std::fabs(one.variance - exact.variance), 0.5 * exact.variance);
}

TEST(library_chains, negative_strides_read_the_same_draws) {
  const std::vector<double> x = sampler_output();
  // The draws in reverse order of parameter, chain and draw: the view walks back.
  const std::vector<double> reversed(x.rbegin(), x.rend());
  // The last element of reversed is x[0], so starting there with each stride negated reaches x[k]
  // at offset -k.
  const quorv::chains_view backwards{reversed.data() + reversed.size() - 1, parameters, chains, draws,
                                     -1, -draws * parameters, -parameters};
  for (const diagnostic& d : diagnostics)
    EXPECT_EQ(bits_of(d.batch(backwards, 3)), bits_of(d.batch(view_of(x), 1))) << d.name;
}

TEST(library_chains, the_one_chain_analyses_over_many_series_give_the_single_results) {
  const std::vector<double> x = sampler_output();
  // Chains follow one another without a gap, so a stride of one row runs through the three of them
  // as one series of 183 values.
  const quorv::series_view each_chain{x.data(), parameters, chains * draws, 1, parameters};
  const std::vector<quorv::series_summary> all = quorv::summarize_series(each_chain, 5);
  const std::vector<double> table = quorv::autocorrelation(each_chain, 20, 5);
  for (std::int64_t p = 0; p < parameters; ++p) {
    const std::vector<double> series = parameter(x, p);
    // The batch summarises the series less its exact mean: the plain mean
    // corrected by the mean of the deviations from it.
    double sum = 0, rest = 0;
    for (double v : series) sum += v;
    const double high = sum / static_cast<double>(series.size());
    for (double v : series) rest += v - high;
    // Parameter 5 has a NaN mean; low then stays 0 instead of bringing a second NaN into the sums.
    const double low = std::isfinite(high) ? rest / static_cast<double>(series.size()) : 0;
    std::vector<double> centred;
    // The order matters for the bits: high + low formed first could round back to high and lose
    // the correction.
    for (double v : series) centred.push_back((v - high) - low);
    const quorv::series_summary one = quorv::summarize_series(centred);
    const auto& b = all[static_cast<std::size_t>(p)];
    // The mean is put together again from its small parts first, so that they are not rounded away
    // one at a time against high.
    EXPECT_EQ(bits_of({b.mean, b.variance, b.correlation_time, b.corrected_error, b.transient}),
              bits_of({high + (low + one.mean), one.variance, one.correlation_time, one.corrected_error, one.transient}));
    EXPECT_EQ(b.positive_run, one.positive_run);
    const std::vector<double> c = quorv::autocorrelation(series, 20);
    // Lags 0 to 20 make rows of 21 values, one row per series: parameter 2 has entries 42 to 62.
    // The reference is the series itself, not the centred copy.
    EXPECT_EQ(bits_of(std::vector<double>(table.begin() + p * 21, table.begin() + (p + 1) * 21)), bits_of(c));
  }
  // One value per series is too little data and has its own exception type, while a lag equal to
  // the series length is a wrong argument; the largest lag is one less.
  EXPECT_THROW(quorv::summarize_series(quorv::series_view{x.data(), 2, 1, 1, 1}), quorv::data_error);
  EXPECT_THROW(quorv::autocorrelation(each_chain, chains * draws), std::invalid_argument);
  EXPECT_TRUE(quorv::summarize_series(quorv::series_view{nullptr, 0, 5, 5, 1}).empty());
}

// Every figure of the batch Γ-method of series s, and of one call.
std::vector<std::uint64_t> gamma_bits(const quorv::gamma_results& r, std::size_t s) {
  // Doubles go in by their bits, so NaN figures can be compared, and counts and flags by value.
  // The overload for a single result must list the same figures in the same order, or the tests
  // would compare unlike ones.
  return {std::bit_cast<std::uint64_t>(r.value[s]), std::bit_cast<std::uint64_t>(r.error[s]),
          std::bit_cast<std::uint64_t>(r.error_of_error[s]),
          std::bit_cast<std::uint64_t>(r.correlation_time[s]),
          std::bit_cast<std::uint64_t>(r.correlation_time_error[s]),
          static_cast<std::uint64_t>(r.window[s]), static_cast<std::uint64_t>(r.window_found[s]),
          static_cast<std::uint64_t>(r.long_enough[s]), static_cast<std::uint64_t>(r.count[s]),
          static_cast<std::uint64_t>(r.replicas[s]), std::bit_cast<std::uint64_t>(r.q_value[s])};
}

std::vector<std::uint64_t> gamma_bits(const quorv::gamma_result& r) {
  return {std::bit_cast<std::uint64_t>(r.value), std::bit_cast<std::uint64_t>(r.error),
          std::bit_cast<std::uint64_t>(r.error_of_error),
          std::bit_cast<std::uint64_t>(r.correlation_time),
          std::bit_cast<std::uint64_t>(r.correlation_time_error),
          static_cast<std::uint64_t>(r.window), static_cast<std::uint64_t>(r.window_found),
          static_cast<std::uint64_t>(r.long_enough), static_cast<std::uint64_t>(r.count),
          static_cast<std::uint64_t>(r.replicas), std::bit_cast<std::uint64_t>(r.q_value)};
}

// Each parameter's chains as replicas, and (a view of one chain per series)
// each chain alone, with the default options and a window of the caller's.
TEST(library_chains, the_batch_gamma_method_gives_the_bits_of_one_call_per_series) {
  const std::vector<double> x = sampler_output();
  const std::vector<double> reversed(x.rbegin(), x.rend());
  const quorv::chains_view backwards{reversed.data() + reversed.size() - 1, parameters, chains, draws,
                                     -1, -draws * parameters, -parameters};
  // Reads only chain 0 of each parameter; with one chain the chain stride is not needed and stands
  // at 0.
  const quorv::chains_view first_chains{x.data(), parameters, 1, draws, 1, 0, parameters};
  for (const quorv::gamma_options options : {quorv::gamma_options{}, quorv::gamma_options{.S = 2, .window = 7}}) {
    std::vector<std::vector<std::uint64_t>> replicas, first_chain;
    for (std::int64_t p = 0; p < parameters; ++p) {
      const std::vector<double> all = parameter(x, p);
      // The spans point into all, which lives until the end of this round of the loop.
      std::vector<std::span<const double>> spans;
      for (std::int64_t c = 0; c < chains; ++c)
        spans.emplace_back(all.data() + c * draws, static_cast<std::size_t>(draws));
      replicas.push_back(gamma_bits(quorv::gamma_method(quorv::replica_spans(spans), options)));
      first_chain.push_back(gamma_bits(quorv::gamma_method(spans[0], options)));
    }
    for (const int threads : {1, 2, 7}) {
      const quorv::gamma_results batch = quorv::gamma_method(view_of(x), options, threads);
      const quorv::gamma_results back = quorv::gamma_method(backwards, options, threads);
      const quorv::gamma_results one = quorv::gamma_method(first_chains, options, threads);
      ASSERT_EQ(batch.value.size(), static_cast<std::size_t>(parameters));
      for (std::size_t p = 0; p < static_cast<std::size_t>(parameters); ++p) {
        EXPECT_EQ(gamma_bits(batch, p), replicas[p]) << "parameter " << p << ", threads " << threads;
        EXPECT_EQ(gamma_bits(back, p), replicas[p]) << "parameter " << p << ", threads " << threads;
        EXPECT_EQ(gamma_bits(one, p), first_chain[p]) << "parameter " << p << ", threads " << threads;
      }
    }
  }
  EXPECT_TRUE(quorv::gamma_method(quorv::chains_view{nullptr, 0, 2, 6, 0, 6, 1}).value.empty());
}

TEST(library_chains, the_batch_gamma_method_refuses_before_the_first_series) {
  const std::vector<double> x = {1, 4, 2, 8, 5, 7, 1, 4, 2, 8, 5, 7};
  const quorv::chains_view fine{x.data(), 2, 2, 3, 6, 3, 1};
  // The view itself is good here, two series of two chains of three draws, so the exception can
  // only come from the options.
  EXPECT_THROW(quorv::gamma_method(fine, {.S = -1, .window = std::nullopt}), std::invalid_argument);
  // A window of 2 is too long for chains of three draws; the last check of this test shows that 1
  // is accepted.
  EXPECT_THROW(quorv::gamma_method(fine, {.window = 2}), std::invalid_argument);
  // Several chains of one draw are a wrong argument, but a lone chain of one draw counts as too
  // little data.
  EXPECT_THROW(quorv::gamma_method(quorv::chains_view{x.data(), 2, 3, 1, 3, 1, 1}), std::invalid_argument);
  EXPECT_THROW(quorv::gamma_method(quorv::chains_view{x.data(), 2, 1, 1, 1, 1, 1}), quorv::data_error);
  EXPECT_THROW(quorv::gamma_method(quorv::chains_view{x.data(), 2, 2, 0, 6, 3, 1}), std::invalid_argument);
  // Options are checked even with no series to analyse, so an early return for an empty view must
  // come after that check.
  EXPECT_THROW(quorv::gamma_method(quorv::chains_view{x.data(), 0, 2, 3, 6, 3, 1}, {.S = -1, .window = std::nullopt}),
               std::invalid_argument);
  EXPECT_EQ(quorv::gamma_method(fine, {.window = 1}, 2).window, (std::vector<std::int64_t>{1, 1}));
}

TEST(library_chains, the_callers_mistakes_are_invalid_arguments) {
  const std::vector<double> x(12, 1.0);
  // Each view spoils one thing in a layout that fits the 12 values: a negative number of series,
  // no chains, no draws, or no data for a series that has to be read.
  const std::vector<quorv::chains_view> bad_views = {
      {x.data(), -1, 2, 6, 12, 6, 1},
      {x.data(), 1, 0, 6, 12, 6, 1},
      {x.data(), 1, 2, 0, 12, 6, 1},
      {nullptr, 1, 2, 6, 12, 6, 1},
  };
  for (const quorv::chains_view& v : bad_views) {
    EXPECT_THROW(quorv::rhat(v), std::invalid_argument);
    EXPECT_THROW(quorv::ess(v), std::invalid_argument);
    EXPECT_THROW(quorv::mcse(v), std::invalid_argument);
    EXPECT_THROW(quorv::summary(v), std::invalid_argument);
    EXPECT_THROW(quorv::rhat_nested(v, std::vector<std::int64_t>{0, 1}), std::invalid_argument);
  }
  EXPECT_THROW(quorv::rhat(quorv::chains_view{x.data(), 1, 2, 6, 12, 6, 1}, quorv::rhat_method::rank, -1),
               std::invalid_argument);
  // Twelve values cannot be split into 5 equal chains.
  EXPECT_THROW(quorv::rhat(x, 5), std::invalid_argument);
  EXPECT_THROW(quorv::ess(x, 0), std::invalid_argument);
  EXPECT_THROW(quorv::mcse(std::span<const double>(), 1), std::invalid_argument);
  // A null pointer is accepted when there are no series, since nothing is read.
  EXPECT_TRUE(quorv::rhat(quorv::chains_view{nullptr, 0, 2, 6, 0, 6, 1}).empty());
}

TEST(library_chains, quorv_num_threads_sets_the_default_and_must_be_a_positive_integer) {
  const char* kept = std::getenv("QUORV_NUM_THREADS");
  // Copied before the first setenv, which may invalidate the text that getenv returned; afterwards
  // kept is only compared with null.
  const std::string before = kept != nullptr ? kept : "";
  setenv("QUORV_NUM_THREADS", "3", 1);
  EXPECT_EQ(quorv::default_threads(), 3);
  // The variable is read again at each call, not remembered from the first. "4x" checks that
  // characters after the digits are refused too. EXPECT rather than ASSERT lets a failed check go
  // on to the restoring step below.
  for (const char* bad : {"0", "-2", "two", "4x"}) {
    setenv("QUORV_NUM_THREADS", bad, 1);
    EXPECT_THROW(quorv::default_threads(), std::invalid_argument) << bad;
  }
  // A variable that was not set is removed again, not left as an empty string, so later tests see
  // the environment they started with.
  if (kept != nullptr) setenv("QUORV_NUM_THREADS", before.c_str(), 1);
  else unsetenv("QUORV_NUM_THREADS");
  EXPECT_GE(quorv::default_threads(), 1);
}

}  // namespace
