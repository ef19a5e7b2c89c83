// Sokal's window and the statistical inefficiencies in every form against
// lag-by-lag loops of their definitions, whose sums stop nowhere early: the
// blocks of lags, of a different width in each form, must change no bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "compat/equilibration.h"
#include "compat/peer_correlation_times.h"
#include "tests/ar1_series.h"
#include "tests/double_bits.h"
#include "tests/vector_forms.h"

namespace quorv::detail {
namespace {

double lag_sum(const std::vector<double>& d, std::size_t lag) {
  double sum = 0;
  for (std::size_t j = 0; j + lag < d.size(); ++j) sum += d[j] * d[j + lag];
  return sum;
}

std::vector<double> deviations(std::vector<double> x) {
  double sum = 0;
  for (const double v : x) sum += v;
  const double mean = sum / static_cast<double>(x.size());
  for (double& v : x) v -= mean;
  return x;
}

double mean_square(const std::vector<double>& d) {
  return lag_sum(d, 0) / static_cast<double>(d.size());
}

// tau(0) … tau(n − 1) of the walkers by their definition.
std::vector<double> taus_by_definition(const std::vector<std::vector<double>>& walkers) {
  const std::size_t n = walkers[0].size();
  std::vector<double> taus;
  double running = 0;
  for (std::size_t t = 0; t < n; ++t) {
    double f = 0;
    for (const auto& d : walkers) f += lag_sum(d, t) / lag_sum(d, 0);
    running += f / static_cast<double>(walkers.size());
    taus.push_back(2.0 * running - 1.0);
  }
  return taus;
}

// The window by its definition: the mask t < c·tau(t) over every lag, then
// its first false entry (0 when there is none).
sokal_estimate sokal_by_definition(const std::vector<double>& taus, double c) {
  for (std::size_t t = 0; t < taus.size(); ++t)
    if (!(static_cast<double>(t) < c * taus[t])) return {static_cast<std::int64_t>(t), taus[t], {}};
  return {0, taus[0], {}};
}

// pymbar's loop, one lag sum at a time.
double inefficiency_by_definition(const std::vector<double>& d, double covariance,
                                  inefficiency_rule rule) {
  const auto n = static_cast<std::int64_t>(d.size());
  double g = 1.0;
  for (std::int64_t t = 1, step = 1; t < n - 1; t += step, step += rule.fast ? 1 : 0) {
    const double sum = lag_sum(d, static_cast<std::size_t>(t));
    const double c = (sum + sum) / (2.0 * static_cast<double>(n - t) * covariance);
    if (c <= 0.0 && static_cast<double>(t) > rule.mintime) break;
    g += 2.0 * c * (1.0 - static_cast<double>(t) / static_cast<double>(n)) *
         static_cast<double>(step);
  }
  return g < 1.0 ? 1.0 : g;
}

// Series whose windows and runs end at lags from a few to some thousands,
// across the block boundaries of every form.
std::vector<std::vector<double>> table() {
  std::vector<std::vector<double>> series;
  std::uint64_t seed = 100;
  for (const double rho : {0.0, 0.5, 0.9, 0.99, 0.998})
    for (const std::size_t n : {std::size_t{7}, std::size_t{300}, std::size_t{3000}})
      series.push_back(deviations(quorv_test::ar1(seed++, n, rho)));
  return series;
}

constexpr std::int64_t every_lag = std::numeric_limits<std::int64_t>::max();

class peer_correlation_times_form : public each_vector_form {};

TEST_P(peer_correlation_times_form, sokal_window_is_the_definitions_bits) {
  for (const auto& d : table()) {
    // Three walkers: the series, the series reversed, and the series turned by a third.
    std::vector<std::vector<double>> walkers{d, {d.rbegin(), d.rend()}, d};
    std::rotate(walkers[2].begin(), walkers[2].begin() + static_cast<std::ptrdiff_t>(d.size() / 3),
                walkers[2].end());
    std::vector<double> rows;
    for (const auto& walker : walkers) rows.insert(rows.end(), walker.begin(), walker.end());
    const std::vector<double> taus = taus_by_definition(walkers);
    for (const double c : {5.0, 1.5, 0.1}) {
      const auto expected = sokal_by_definition(taus, c);
      const auto got = sokal_window(rows, 3, c, every_lag);
      EXPECT_EQ(got.window, expected.window) << "n " << d.size() << " c " << c;
      EXPECT_EQ(bits(got.tau), bits(expected.tau)) << "n " << d.size() << " c " << c;
    }
  }
}

TEST_P(peer_correlation_times_form, statistical_inefficiency_is_the_definitions_bits) {
  for (const auto& d : table()) {
    for (const inefficiency_rule rule : {inefficiency_rule{false, 3}, {true, 3}, {false, 40}}) {
      const double covariance = mean_square(d);
      EXPECT_EQ(bits(statistical_inefficiency(d, {}, covariance, rule)),
                bits(inefficiency_by_definition(d, covariance, rule)))
          << "n " << d.size() << " fast " << rule.fast << " mintime " << rule.mintime;
      // The cross form of a series with itself is 2·S again, added as S + S.
      EXPECT_EQ(bits(statistical_inefficiency(d, d, covariance, rule)),
                bits(inefficiency_by_definition(d, covariance, rule)));
    }
  }
}

TEST_P(peer_correlation_times_form, every_form_gives_the_plain_forms_bits) {
  const auto series = table();
  std::vector<std::span<const double>> several(series.begin(), series.end());
  const auto plain = in_form(vector_form::plain, [&] {
    return statistical_inefficiency_multiple(several, 1.3, 900, false, true);
  });
  const auto got = statistical_inefficiency_multiple(several, 1.3, 900, false, true);
  EXPECT_EQ(bits(got.g), bits(plain.g));
  ASSERT_EQ(got.correlation.size(), plain.correlation.size());
  for (std::size_t i = 0; i < got.correlation.size(); ++i)
    EXPECT_EQ(bits(got.correlation[i].value), bits(plain.correlation[i].value))
        << "lag " << got.correlation[i].lag;
  for (const auto& d : series) {
    EXPECT_EQ(adjusted_inefficiency_terms(d, 3, every_lag).terms,
              in_form(vector_form::plain,
                      [&] { return adjusted_inefficiency_terms(d, 3, every_lag).terms; }));
    EXPECT_EQ(lag_sums_to_end(d), in_form(vector_form::plain, [&] { return lag_sums_to_end(d); }));
  }
}

// Long runs of lags (a random walk of 20000 values: windows and runs that
// reach far) on several threads give one thread's bits, and the budget of
// lags stops the window search short when it lies beyond.
TEST(peer_correlation_times_threads, every_thread_count_gives_one_threads_bits) {
  const std::vector<double> walk = deviations(quorv_test::ar1(31, 20000, 1.0));
  const std::vector<double> other = deviations(quorv_test::ar1(32, 20000, 0.999));
  std::vector<double> rows = walk;
  rows.insert(rows.end(), other.begin(), other.end());
  const double covariance = mean_square(walk);
  const std::vector<std::span<const double>> several = {walk, other};
  const auto sokal = sokal_window(rows, 2, 5.0, every_lag, 1);
  const double g = statistical_inefficiency(walk, {}, covariance, {false, 3}, 1);
  const double cross = statistical_inefficiency(walk, other, covariance, {true, 3}, 1);
  const auto terms = adjusted_inefficiency_terms(walk, 3, every_lag, 1).terms;
  const auto multiple = statistical_inefficiency_multiple(several, 1.0, 2e4, false, true, 1);
  const auto products = lag_products(walk, other, 0, 5000, 1);
  for (const int threads : {2, 5, 16}) {
    const auto got = sokal_window(rows, 2, 5.0, every_lag, threads);
    EXPECT_EQ(got.window, sokal.window);
    EXPECT_EQ(bits(got.tau), bits(sokal.tau));
    EXPECT_EQ(bits(statistical_inefficiency(walk, {}, covariance, {false, 3}, threads)),
              bits(g));
    EXPECT_EQ(bits(statistical_inefficiency(walk, other, covariance, {true, 3}, threads)),
              bits(cross));
    EXPECT_EQ(adjusted_inefficiency_terms(walk, 3, every_lag, threads).terms, terms);
    const auto several_got =
        statistical_inefficiency_multiple(several, 1.0, 2e4, false, true, threads);
    EXPECT_EQ(bits(several_got.g), bits(multiple.g));
    EXPECT_EQ(several_got.correlation.size(), multiple.correlation.size());
    EXPECT_EQ(lag_products(walk, other, 0, 5000, threads), products);
  }
  // The random walk's window lies beyond 100 lags: the search gives up.
  EXPECT_GT(sokal.window, 100);
  EXPECT_EQ(sokal_window(rows, 2, 5.0, 100, 4).window, -1);
  EXPECT_FALSE(adjusted_inefficiency_terms(walk, 3, 100, 4).complete);
}

// White noise smoothed by a Gaussian of width `width` (its correlation
// falls slowly at first), plus 10% of white noise: a window foreseen
// beyond a budget only some lags in, at a lag that may fall inside a round
// on several threads.
std::vector<double> smoothed_noise(std::uint64_t seed, std::size_t n, double width) {
  const auto reach = static_cast<std::size_t>(4 * width);
  const std::vector<double> noise = quorv_test::ar1(seed, n + 2 * reach, 0.0);
  const std::vector<double> extra = quorv_test::ar1(seed + 1, n, 0.0);
  std::vector<double> kernel;
  for (std::size_t k = 0; k <= 2 * reach; ++k) {
    const double u = (static_cast<double>(k) - static_cast<double>(reach)) / width;
    kernel.push_back(std::exp(-u * u));
  }
  double kernel_norm = 0;
  for (const double k : kernel) kernel_norm += k * k;
  std::vector<double> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    double sum = 0;
    for (std::size_t k = 0; k < kernel.size(); ++k) sum += kernel[k] * noise[i + k];
    x[i] = std::sqrt(0.9 / kernel_norm) * sum + std::sqrt(0.1) * extra[i];
  }
  return x;
}

// The way taken at a budget (the exact sums, or -1 and an incomplete run:
// the package's FFT) and every figure must not depend on the threads.
TEST(peer_correlation_times_threads, the_way_taken_at_a_budget_does_not_depend_on_the_threads) {
  const std::vector<double> d = deviations(smoothed_noise(33, 20000, 200));
  for (std::int64_t budget = 2500; budget <= 3800; budget += 100) {
    const auto sokal = sokal_window(d, 1, 5.0, budget, 1);
    const auto terms = adjusted_inefficiency_terms(d, 3, budget, 1);
    for (const int threads : {8, 16}) {
      const auto got = sokal_window(d, 1, 5.0, budget, threads);
      EXPECT_EQ(got.window, sokal.window) << "budget " << budget << ", " << threads << " threads";
      EXPECT_EQ(bits(got.tau), bits(sokal.tau)) << "budget " << budget << ", " << threads << " threads";
      const auto got_terms = adjusted_inefficiency_terms(d, 3, budget, threads);
      EXPECT_EQ(got_terms.complete, terms.complete) << "budget " << budget << ", " << threads << " threads";
      EXPECT_EQ(got_terms.terms, terms.terms) << "budget " << budget << ", " << threads << " threads";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(forms, peer_correlation_times_form, testing::ValuesIn(supported_vector_forms()),
                         form_name);

// Each tail's g from the shared sums against a restart on its own
// deviations: the same to rounding, the sums being grouped otherwise.
TEST(equilibration_inefficiencies, every_tail_is_a_restart_to_rounding) {
  std::vector<double> x = quorv_test::ar1(7, 600, 0.9);
  for (std::size_t j = 0; j < 100; ++j) x[j] += 0.3 * static_cast<double>(100 - j);
  for (const bool fast : {false, true}) {
    const inefficiency_rule rule{fast, 3};
    const std::vector<double> g = equilibration_inefficiencies(x, 3, 600, rule);
    ASSERT_EQ(g.size(), 200U);
    for (std::size_t i = 0; i < g.size(); ++i) {
      const std::vector<double> d =
          deviations({x.begin() + static_cast<std::ptrdiff_t>(3 * i), x.end()});
      const double restart = inefficiency_by_definition(d, mean_square(d), rule);
      EXPECT_NEAR(g[i], restart, 1e-12 * restart) << "start " << 3 * i << " fast " << fast;
    }
  }
  // A constant tail is the caller's: only the starts before it are summed.
  EXPECT_EQ(equilibration_inefficiencies(x, 1, 250, {true, 3}).size(), 250U);
  EXPECT_TRUE(equilibration_inefficiencies(x, 1, 0, {true, 3}).empty());
}

// A tail at a new, nearly constant level far from the reference (the mean
// of the last half): N(0, 1) × 200, 0 × 200, 1 + 1e-9·N(0, 1) × 200. From the
// shared sums the variance of the start at 500 came out −9.7e-17 against
// the true 1.0e-18; such tails are summed on their own.
TEST(equilibration_inefficiencies, a_tail_far_from_the_reference_is_a_restart) {
  std::vector<double> x = quorv_test::ar1(3, 600, 0.0);
  const std::vector<double> jitter = quorv_test::ar1(4, 200, 0.0);
  for (std::size_t j = 200; j < 400; ++j) x[j] = 0;
  for (std::size_t j = 400; j < 600; ++j) x[j] = 1 + 1e-9 * jitter[j - 400];
  for (const bool fast : {false, true}) {
    const inefficiency_rule rule{fast, 3};
    const std::vector<double> g = equilibration_inefficiencies(x, 1, 600, rule);
    for (const std::size_t start : {0U, 150U, 399U, 400U, 500U, 598U}) {
      const std::vector<double> d =
          deviations({x.begin() + static_cast<std::ptrdiff_t>(start), x.end()});
      const double restart = inefficiency_by_definition(d, mean_square(d), rule);
      EXPECT_NEAR(g[start], restart, 1e-9 * restart) << "start " << start << " fast " << fast;
    }
  }
}

}  // namespace
}  // namespace quorv::detail
