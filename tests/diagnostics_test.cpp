// The convergence diagnostics against a plain oracle written the way the
// reference implementation reads (1-based columns of split chains, ranks by
// counting, every autocovariance lag by a direct loop), to the bit, in every
// form of the lag sums; the normal quantile and the logarithm against
// independent values; and the cases whose answer is known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "core/diagnostics.h"
#include "core/special/normal_quantile.h"
#include "tests/ar1_series.h"
#include "tests/double_bits.h"
#include "tests/vector_forms.h"

namespace {

using quorv::detail::normal_quantile;
using quorv::detail::portable_log;
using matrix = std::vector<std::vector<double>>;  // matrix[column][row]: a chain per column

// Stands for R's NA: the oracle returns it where there are too few draws, where the draws are
// constant or where they are not finite.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// ---- the oracle -----------------------------------------------------------

// mean(x) then the mean of x − mean(x) added: the exact mean to about one
// rounding, as R's mean.
struct centred_mean {
  // The mean is the unevaluated sum high + low. Callers subtract high first and low second,
  // because adding the two beforehand would round the correction away for draws far from zero.
  double high, low;
};

centred_mean centre(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  const double m = s / static_cast<double>(v.size());
  // With an infinite sum the second pass would add inf − inf and turn the mean into NaN; a zero
  // correction keeps it infinite.
  if (!std::isfinite(m)) return {m, 0};
  double r = 0;
  for (double x : v) r += x - m;
  return {m, r / static_cast<double>(v.size())};
}

// The plain mean, as of the chains' autocovariances at one lag.
double plain_mean(const std::vector<double>& v) {
  // Kept apart from mean() on purpose: a correction pass could change the last bit, and the
  // results are compared bit by bit.
  double s = 0;
  for (double x : v) s += x;
  return s / static_cast<double>(v.size());
}

double mean(const std::vector<double>& v) {
  const centred_mean c = centre(v);
  return c.high + c.low;
}

double var(const std::vector<double>& v) {
  const centred_mean c = centre(v);
  double s = 0;
  // The divisor is n − 1, so a single value gives 0/0, which is NaN; callers have to rule that
  // case out.
  for (double x : v) s += ((x - c.high) - c.low) * ((x - c.high) - c.low);
  return s / static_cast<double>(v.size() - 1);
}

// Expects the draws chain after chain. The chain length is an integer quotient, so draws beyond
// chains · n would be dropped.
matrix columns(const std::vector<double>& draws, int chains) {
  const std::size_t n = draws.size() / static_cast<std::size_t>(chains);
  matrix x(static_cast<std::size_t>(chains));
  for (std::size_t c = 0; c < x.size(); ++c) x[c].assign(draws.begin() + c * n, draws.begin() + (c + 1) * n);
  return x;
}

// cbind(x[1:floor(half), ], x[ceiling(half + 1):niter, ])
matrix split_chains(const matrix& x) {
  const std::size_t niter = x[0].size();
  // One row cannot be halved. It is passed on as it is, and rhat_core and ess_core then return NaN
  // for its length.
  if (niter == 1) return x;
  const double half = static_cast<double>(niter) / 2;
  const auto first_end = static_cast<std::size_t>(std::floor(half));
  // A 1-based row number, hence the − 1 below. With 5 rows half is 2.5, the first part is rows 1
  // to 2 and the second starts at ceil(3.5) = 4, so the middle row 3 is left out. With 4 rows it
  // starts at 3 and nothing is lost.
  const auto second_begin = static_cast<std::size_t>(std::ceil(half + 1));
  matrix out;
  for (const auto& c : x) out.emplace_back(c.begin(), c.begin() + first_end);
  // The second halves follow all the first halves: chains A and B give A1, B1, A2, B2. The order
  // matters because sums over the columns round differently in another order.
  for (const auto& c : x) out.emplace_back(c.begin() + second_begin - 1, c.end());
  return out;
}

std::vector<double> all_of(const matrix& x) {
  std::vector<double> v;
  for (const auto& c : x) v.insert(v.end(), c.begin(), c.end());
  return v;
}

// The same as all_of, which the big test below has to call by its longer name because its local
// variable `all` hides this function.
std::vector<double> all(const matrix& x) { return all_of(x); }

bool should_return_na(const matrix& x) {
  const std::vector<double> v = all(x);
  for (double d : v)
    if (!std::isfinite(d)) return true;
  // The bound is absolute, not relative to the size of the draws, so draws that differ only on a
  // scale of 1e-17 count as constant. The finiteness check has to come first, since a NaN has no
  // place in the order that max_element and min_element rely on.
  return std::fabs(*std::max_element(v.begin(), v.end()) - *std::min_element(v.begin(), v.end())) <
         std::numeric_limits<double>::epsilon();
}

// x less the exact mean of all its values.
matrix centred(const matrix& x) {
  // Shifting all draws by one amount changes neither Rhat nor ESS in exact arithmetic, but it
  // decides how much the later sums round when the draws lie far from zero.
  const centred_mean c = centre(all(x));
  matrix y = x;
  for (auto& col : y)
    for (double& d : col) d = (d - c.high) - c.low;
  return y;
}

// rank(ties = "average") by counting: less + (equal + 1)/2; NA stays NA.
matrix z_scale(const matrix& x) {
  // Ranks are counted in this copy while z is overwritten, so values already replaced by scores do
  // not disturb the ranks of the rest.
  const std::vector<double> v = all(x);
  const double S = static_cast<double>(v.size());
  matrix z = x;
  for (auto& c : z)
    for (double& d : c) {
      double less = 0, equal = 0;
      for (double o : v) {
        less += o < d ? 1 : 0;
        equal += o == d ? 1 : 0;
      }
      // The ranks run from 1 to S, so the argument stays strictly between 0 and 1 and the score is
      // finite even for an infinite draw. For the values 1, 2, 2, 5 each 2 has less = 1 and equal
      // = 2, thus rank 2.5, and (2.5 − 0.375)/4.25 = 0.5 gives the score 0.
      d = std::isnan(d) ? nan : normal_quantile((less + (equal + 1) / 2 - 0.375) / (S + 0.25));
    }
  return z;
}

// Takes its own copy to sort, so the caller's order survives. The values must hold no NaN, which
// would break the sort's ordering, and must not be empty.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t h = v.size() / 2;
  return v.size() % 2 == 1 ? v[h] : (v[h - 1] + v[h]) / 2;
}

double quantile7(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  // A 1-based position among the sorted values. For 1, 2, 3, 4 and p = 0.3 it is 1.9, so h = 0.9
  // and the result is 0.1 · 1 + 0.9 · 2 = 1.9.
  const double index = 1 + static_cast<double>(v.size() - 1) * p;
  const double lo = std::floor(index), hi = std::ceil(index);
  const double qs = v[static_cast<std::size_t>(lo) - 1];
  const double xhi = v[static_cast<std::size_t>(hi) - 1];
  // Between two equal values the weighted sum could round to just below them. The indicator tests
  // d <= q, so every draw tied at the quantile would then switch from 1 to 0.
  if (!(index > lo && xhi != qs)) return qs;
  const double h = index - lo;
  return (1 - h) * qs + h * xhi;
}

double rhat_core(const matrix& raw) {
  const double N = static_cast<double>(raw[0].size());
  if (raw[0].size() < 2 || should_return_na(raw)) return nan;
  const matrix x = centred(raw);
  std::vector<double> chain_mean, chain_var;
  for (const auto& c : x) {
    chain_mean.push_back(mean(c));
    chain_var.push_back(var(c));
  }
  // N times the variance of the chain means is the between-chain part, and the mean of the chain
  // variances the within-chain part. For the columns {1, 2} and {3, 4} these are 2 · 2 and 0.5, so
  // the result is sqrt((8 + 2 − 1)/2), about 2.12.
  return std::sqrt((N * var(chain_mean) / mean(chain_var) + N - 1) / N);
}

// acov[t][i]: the lag-t autocovariance of chain i, every lag summed directly.
matrix autocovariances(const matrix& x) {
  const std::size_t N = x[0].size();
  matrix acov(N, std::vector<double>(x.size()));
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double m = mean(x[i]);
    std::vector<double> d;
    for (double v : x[i]) d.push_back(v - m);
    for (std::size_t t = 0; t < N; ++t) {
      double s = 0;
      for (std::size_t j = 0; j + t < N; ++j) s += d[j] * d[j + t];
      // The divisor is N at every lag, not the number of products N − t. Deviations −1, 0, 1 give
      // 2/3 at lag 0, 0 at lag 1 and −1/3 at lag 2.
      acov[t][i] = s / static_cast<double>(N);
    }
  }
  return acov;
}

double ess_core(const matrix& raw) {
  const auto M = static_cast<std::int64_t>(raw.size());
  // Signed on purpose: for short chains N − 5 in the loop condition below is negative and skips
  // the loop, where an unsigned type would wrap to a huge bound.
  const auto N = static_cast<std::int64_t>(raw[0].size());
  if (N < 3 || should_return_na(raw)) return nan;
  const matrix x = centred(raw);
  const matrix acov = autocovariances(x);
  std::vector<double> chain_mean;
  for (const auto& c : x) chain_mean.push_back(mean(c));
  const double n = static_cast<double>(N);
  // Lag 0 was divided by n, and the factor n/(n − 1) makes it the usual sample variance. The next
  // line multiplies back instead of reusing the lag-0 mean, because the rounding of both steps is
  // part of the expected bits.
  const double mean_var = plain_mean(acov[0]) * n / (n - 1);
  double var_plus = mean_var * (n - 1) / n;
  // A single column has no variance between chains, and var of one mean would be 0/0.
  if (M > 1) var_plus += var(chain_mean);
  // R's 1-based rho_hat_t[k] is rho[k] here; rho[0] unused.
  std::vector<double> rho(static_cast<std::size_t>(N) + 1, 0.0);
  // k counts from 1 as in R, so A(k) is the mean over the chains at lag k − 1.
  const auto A = [&](std::int64_t k) { return plain_mean(acov[static_cast<std::size_t>(k - 1)]); };
  const auto at = [&](std::int64_t k) -> double& { return rho[static_cast<std::size_t>(k)]; };
  std::int64_t t = 0;
  double rho_even = 1;
  at(t + 1) = rho_even;
  double rho_odd = 1 - (mean_var - A(t + 2)) / var_plus;
  at(t + 2) = rho_odd;
  // Geyer's initial positive sequence: autocorrelations are taken in pairs until a pair's sum is
  // no longer positive. The bound on t also keeps A(t + 2) within the computed lags.
  while (t < N - 5 && !std::isnan(rho_even + rho_odd) && rho_even + rho_odd > 0) {
    t += 2;
    rho_even = 1 - (mean_var - A(t + 1)) / var_plus;
    rho_odd = 1 - (mean_var - A(t + 2)) / var_plus;
    // A pair with a negative sum is not stored and its places stay 0, yet t has already moved on
    // to it and rho_even keeps its first term for the step after the loop.
    if (rho_even + rho_odd >= 0) {
      at(t + 1) = rho_even;
      at(t + 2) = rho_odd;
    }
  }
  const std::int64_t max_t = t;
  // The first term of the pair that ended the sequence still counts when it is positive. If pair
  // 3, 4 fails, max_t is 2, the sum covers places 1 and 2, and place 3 enters tau once.
  if (rho_even > 0) at(max_t + 1) = rho_even;
  t = 0;
  while (t <= max_t - 4) {
    t += 2;
    // Makes the pair sums non-increasing. If a pair of 0.9 and 0.3 is followed by 0.8 and 0.6, the
    // sum 1.4 exceeds 1.2, so both later terms become 0.6. Going forward matters, as each pair is
    // compared with its already lowered predecessor.
    if (at(t + 1) + at(t + 2) > at(t - 1) + at(t)) {
      at(t + 1) = (at(t - 1) + at(t)) / 2;
      at(t + 2) = at(t + 1);
    }
  }
  const double S = n * static_cast<double>(M);
  // sum(rho_hat_t[1:max_t]): R's 1:0 is c(1, 0), and index 0 selects nothing.
  double sum = 0;
  // With max_t = 0 place 1 is counted here and again as at(max_t + 1), so tau is −1 + 2 + 1 = 2
  // and the ESS is half the number of draws.
  if (max_t == 0) sum = at(1);
  for (std::int64_t k = 1; k <= max_t; ++k) sum += at(k);
  double tau = -1 + 2 * sum + at(max_t + 1);
  // This is 1/log10(S), which caps the ESS at S · log10(S): about 3000 for 1000 draws. It is
  // formed from portable_log because another logarithm could differ in the last bit.
  const double floor = 1 / (portable_log(S) / portable_log(10.0));
  if (!std::isnan(tau)) tau = std::max(tau, floor);
  return S / tau;
}

double either_nan_or(double a, double b, bool larger) {
  // Tested first because std::max and std::min return their first argument when the comparison
  // with a NaN is false, so max(1, NaN) would be 1 and hide the missing figure.
  if (std::isnan(a) || std::isnan(b)) return nan;
  return larger ? std::max(a, b) : std::min(a, b);
}

matrix indicator(const matrix& x, double q) {
  matrix I = x;
  for (auto& c : I)
    for (double& d : c) d = d <= q ? 1 : 0;
  return I;
}

// Distances from the median turn chains that differ in spread into chains that differ in location,
// which Rhat can see. The median is taken over the unsplit draws, including a middle row that the
// split later drops.
matrix fold(const matrix& x) {
  const double med = median(all(x));
  matrix folded = x;
  for (auto& c : folded)
    for (double& d : c) d = std::fabs(d - med);
  return folded;
}

bool any_nan(const matrix& x) {
  for (double d : all(x))
    if (std::isnan(d)) return true;
  return false;
}

double oracle_rhat(const matrix& x, bool basic) {
  if (basic) return rhat_core(split_chains(x));
  if (any_nan(x)) return nan;  // median(x) is NA
  // The larger of the two is reported, so trouble in either location or spread shows. Folding
  // comes before splitting, and each split matrix is ranked by itself.
  return either_nan_or(rhat_core(z_scale(split_chains(x))), rhat_core(z_scale(split_chains(fold(x)))), true);
}

double oracle_ess_quantile(const matrix& x, double p) {
  // Has to look at the draws themselves: the indicator turns an infinite draw into a plain 0 or 1,
  // after which ess_core could no longer notice it.
  if (should_return_na(x)) return nan;
  return ess_core(split_chains(indicator(x, quantile7(all(x), p))));
}

enum class oracle_kind { bulk, tail, mean, sd, quantile_0_3 };

double oracle_ess(const matrix& x, oracle_kind kind) {
  switch (kind) {
    case oracle_kind::bulk: return ess_core(z_scale(split_chains(x)));
    case oracle_kind::mean: return ess_core(split_chains(x));
    case oracle_kind::tail:
      // The smaller of the two tails is the figure, and a NaN in either makes the whole NaN.
      return either_nan_or(oracle_ess_quantile(x, 0.05), oracle_ess_quantile(x, 0.95), false);
    case oracle_kind::quantile_0_3: return oracle_ess_quantile(x, 0.3);
    case oracle_kind::sd: {
      const centred_mean c = centre(all(x));
      matrix d = x;
      for (auto& col : d)
        for (double& v : col) v = std::fabs((v - c.high) - c.low);
      return ess_core(split_chains(d));
    }
  }
  return nan;
}

// The standard deviation covers all draws, while the ESS comes from the split chains, which lack
// the middle row when the length is odd.
double oracle_mcse(const matrix& x) {
  return std::sqrt(var(all(x))) / std::sqrt(oracle_ess(x, oracle_kind::mean));
}

double oracle_mcse_sd(const matrix& x) {
  const centred_mean c = centre(all(x));
  matrix squares = x;
  for (auto& col : squares)
    for (double& v : col) v = ((v - c.high) - c.low) * ((v - c.high) - c.low);
  std::vector<double> fourths = all(squares);
  for (double& v : fourths) v = v * v;
  const double second = mean(all(squares));
  const double var_of_var = (mean(fourths) - second * second) / ess_core(split_chains(squares));
  // The variance of a standard deviation is about the variance of the variance divided by four
  // times the variance. With var_of_var = 0.08 and second = 2 the result is sqrt(0.08/2/4) = 0.1.
  return std::sqrt(var_of_var / second / 4);
}

// ---- the code under test, one parameter of draws chain by chain ----------

struct draws_case {
  const char* name;
  int chains;
  std::vector<double> draws;
};

// Hands over a pointer into c.draws, so c has to stay alive and unchanged while the view is in
// use.
quorv::detail::chain_draws view_of(const draws_case& c) {
  const auto n = static_cast<std::int64_t>(c.draws.size()) / c.chains;
  return {c.draws.data(), c.chains, n, n, 1};
}

quorv::detail::normal_scores scores_of(const draws_case& c, bool tabulate) {
  const quorv::detail::chain_draws x = view_of(c);
  // The S of the rank formula is the number of draws left after the split: 3 chains of 51 keep 2 ·
  // 25 rows each, which makes 150 and not 153.
  return {quorv::detail::split_draw_count(x.chains, x.draws), tabulate};
}

// The seed makes a run repeatable, but the standard leaves the algorithm of normal_distribution
// open, so another library may yield other draws. Tests on them must therefore compare with the
// oracle or allow a wide margin.
std::vector<double> normal_draws(std::uint64_t seed, std::size_t count, double shift = 0) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> noise(shift, 1);
  std::vector<double> v(count);
  for (double& d : v) d = noise(rng);
  return v;
}

std::vector<double> ar1_chains(int chains, std::size_t n, double rho) {
  std::vector<double> v;
  for (int c = 0; c < chains; ++c) {
    // Each chain gets its own seed, since equal seeds would repeat one series in every chain.
    const std::vector<double> x = quorv_test::ar1(static_cast<std::uint64_t>(c) + 11, n, rho);
    v.insert(v.end(), x.begin(), x.end());
  }
  return v;
}

std::vector<double> rounded(std::vector<double> v, double step) {
  // Creates ties: with step 0.5 a draw of 0.6 becomes 0.5. Small negative draws become −0.0, which
  // has to rank as equal to 0.0.
  for (double& d : v) d = std::round(d / step) * step;
  return v;
}

// Alternating chains, whose first odd autocorrelation is below −1: Geyer's
// sequence ends before its first step.
std::vector<double> antithetic(std::size_t count) {
  std::vector<double> v = normal_draws(5, count);
  for (std::size_t i = 0; i < count; ++i) v[i] = (i % 2 == 0 ? 1.0 : -1.0) + 1e-3 * v[i];
  return v;
}

std::vector<draws_case> cases() {
  std::vector<draws_case> all_cases = {
      {"normal_4x100", 4, normal_draws(1, 400)},
      {"odd_3x51", 3, normal_draws(2, 153)},
      {"one_chain_of_40", 1, normal_draws(3, 40)},
      {"ar1_rho_0_95_4x400", 4, ar1_chains(4, 400, 0.95)},
      {"random_walk_2x300", 2, ar1_chains(2, 300, 1.0)},
      {"ties_4x50", 4, rounded(normal_draws(4, 200), 0.5)},
      {"two_values_2x30", 2, rounded(normal_draws(6, 60, 0.5), 10)},
      {"antithetic_4x60", 4, antithetic(240)},
      {"shortest_for_ess_2x6", 2, normal_draws(7, 12)},
      {"shortest_for_rhat_3x4", 3, normal_draws(8, 12)},
      {"shifted_means_4x80", 4, normal_draws(9, 320)},
  };
  // Refers to the last entry of the list, so a case appended after it would be shifted in its
  // place. The integer quotient i / 80 is the chain's number, which moves the four chains by 0, 1,
  // 2 and 3. The fixed index 1 below likewise relies on the order of the list.
  std::vector<double>& shifted = all_cases.back().draws;
  for (std::size_t i = 0; i < shifted.size(); ++i) shifted[i] += static_cast<double>(i / 80);
  all_cases[1].draws[7] = -0.0;  // a negative zero ties with a zero
  all_cases[1].draws[8] = 0.0;
  return all_cases;
}

class chains_oracle : public quorv::detail::each_vector_form {};

TEST_P(chains_oracle, every_diagnostic_has_the_bits_of_the_plain_oracle) {
  namespace d = quorv::detail;
  // One scratch serves all the cases, whose sizes go up and down, so a result that depended on
  // values left from an earlier case would differ from the oracle.
  d::diagnostics_scratch scratch;
  for (const draws_case& c : cases()) {
    SCOPED_TRACE(c.name);
    const matrix x = columns(c.draws, c.chains);
    // Whether the scores are tabulated or not must not change a single bit.
    for (const bool tabulate : {false, true}) {
      const auto scores = scores_of(c, tabulate);
      d::prepared_draws p(view_of(c), scratch);
      EXPECT_EQ(d::bits(d::rhat_rank(p, scores)), d::bits(oracle_rhat(x, false)));
      EXPECT_EQ(d::bits(d::ess_bulk(p, scores)), d::bits(oracle_ess(x, oracle_kind::bulk)));
      // The summary is asked of the same p after the single figures, so it must agree with the
      // oracle whatever those calls have already prepared.
      const quorv::posterior_summary all = d::summary_of(p, scores, 0.9);
      EXPECT_EQ(d::bits(all.rhat), d::bits(oracle_rhat(x, false)));
      EXPECT_EQ(d::bits(all.ess_bulk), d::bits(oracle_ess(x, oracle_kind::bulk)));
      EXPECT_EQ(d::bits(all.ess_tail), d::bits(oracle_ess(x, oracle_kind::tail)));
      EXPECT_EQ(d::bits(all.mcse_mean), d::bits(oracle_mcse(x)));
      EXPECT_EQ(d::bits(all.mcse_sd), d::bits(oracle_mcse_sd(x)));
      EXPECT_EQ(d::bits(all.mean), d::bits(mean(all_of(x))));
      EXPECT_EQ(d::bits(all.sd), d::bits(std::sqrt(var(all_of(x)))));
      EXPECT_EQ(all.q5, quantile7(all_of(x), 0.05));  // −0 and +0 may trade places
      EXPECT_EQ(all.median, median(all_of(x)));
      EXPECT_EQ(d::bits(all.mad), d::bits(1.4826 * median(all_of(fold(x)))));
    }
    // Starts from newly prepared draws, so that these figures are also checked without the calls
    // made above.
    d::prepared_draws p(view_of(c), scratch);
    EXPECT_EQ(d::bits(d::rhat_basic(p)), d::bits(oracle_rhat(x, true)));
    EXPECT_EQ(d::bits(d::ess_tail(p)), d::bits(oracle_ess(x, oracle_kind::tail)));
    EXPECT_EQ(d::bits(d::ess_mean(p)), d::bits(oracle_ess(x, oracle_kind::mean)));
    EXPECT_EQ(d::bits(d::ess_sd(p)), d::bits(oracle_ess(x, oracle_kind::sd)));
    EXPECT_EQ(d::bits(d::ess_quantile(p, 0.3)), d::bits(oracle_ess(x, oracle_kind::quantile_0_3)));
    EXPECT_EQ(d::bits(d::mcse_mean(p)), d::bits(oracle_mcse(x)));
    EXPECT_EQ(d::bits(d::mcse_sd(p)), d::bits(oracle_mcse_sd(x)));
  }
}

// The forms are asked for at run time, so the test runs with those that supported_vector_forms
// reports on the machine at hand.
INSTANTIATE_TEST_SUITE_P(forms, chains_oracle, testing::ValuesIn(quorv::detail::supported_vector_forms()),
                         quorv::detail::form_name);

// ---- known cases ------------------------------------------------------------

double rhat_rank(const std::vector<double>& draws, int chains) {
  quorv::detail::diagnostics_scratch s;
  const draws_case c{"", chains, draws};
  quorv::detail::prepared_draws p(view_of(c), s);
  return quorv::detail::rhat_rank(p, scores_of(c, false));
}

double ess(const std::vector<double>& draws, int chains, oracle_kind kind) {
  namespace d = quorv::detail;
  d::diagnostics_scratch s;
  const draws_case c{"", chains, draws};
  d::prepared_draws p(view_of(c), s);
  switch (kind) {
    case oracle_kind::bulk: return d::ess_bulk(p, scores_of(c, false));
    case oracle_kind::tail: return d::ess_tail(p);
    case oracle_kind::mean: return d::ess_mean(p);
    case oracle_kind::sd: return d::ess_sd(p);
    case oracle_kind::quantile_0_3: return d::ess_quantile(p, 0.3);
  }
  return nan;
}

TEST(chains_known, independent_normal_draws_have_rhat_near_1_and_ess_near_the_draws) {
    const std::vector<double> x = normal_draws(21, 4000);
  EXPECT_NEAR(rhat_rank(x, 4), 1.0, 0.01);
  // An ESS is itself an estimate and scatters around the 4000 independent draws, hence the margin
  // of 15 percent.
  for (const oracle_kind kind : {oracle_kind::bulk, oracle_kind::mean, oracle_kind::tail})
    EXPECT_NEAR(ess(x, 4, kind), 4000, 600) << static_cast<int>(kind);
}

TEST(chains_known, chains_with_shifted_means_have_rhat_well_above_1) {
  std::vector<double> x = normal_draws(22, 4000);
  for (std::size_t i = 3000; i < 4000; ++i) x[i] += 1;  // the fourth chain
  EXPECT_GT(rhat_rank(x, 4), 1.1);
  const std::vector<double> slow = ar1_chains(4, 1000, 0.999);
  EXPECT_GT(rhat_rank(slow, 4), 1.01);
  EXPECT_LT(ess(slow, 4, oracle_kind::bulk), 400);
}

TEST(chains_known, a_constant_gives_nan_and_values_that_are_not_finite_as_posterior_does) {
  const std::vector<double> constant(400, 2.5);
  std::vector<double> below_epsilon(400, 1.0);
  below_epsilon[3] = 1.0 + 1e-16;
  for (const auto& x : {constant, below_epsilon}) {
    EXPECT_TRUE(std::isnan(rhat_rank(x, 4)));
    for (const oracle_kind kind : {oracle_kind::bulk, oracle_kind::mean, oracle_kind::tail})
      EXPECT_TRUE(std::isnan(ess(x, 4, kind)));
  }
  // Ranks are finite for an infinite draw, so the rank-based figures stand;
  // those of the values themselves do not. A NaN makes the median NA.
  std::vector<double> infinite = normal_draws(23, 400);
  infinite[399] = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(std::isnan(rhat_rank(infinite, 4)));
  EXPECT_FALSE(std::isnan(ess(infinite, 4, oracle_kind::bulk)));
  EXPECT_TRUE(std::isnan(ess(infinite, 4, oracle_kind::mean)));
  EXPECT_TRUE(std::isnan(ess(infinite, 4, oracle_kind::tail)));
  std::vector<double> not_a_number = normal_draws(23, 400);
  not_a_number[17] = nan;
  EXPECT_TRUE(std::isnan(rhat_rank(not_a_number, 4)));
  for (const oracle_kind kind : {oracle_kind::bulk, oracle_kind::mean, oracle_kind::tail})
    EXPECT_TRUE(std::isnan(ess(not_a_number, 4, kind)));
  // Draws on a scale of 1e-17 get the scale-free rank figures.
  std::vector<double> tiny = normal_draws(25, 400);
  for (double& v : tiny) v *= 1e-17;
  EXPECT_NEAR(rhat_rank(tiny, 4), 1.0, 0.02);
  EXPECT_FALSE(std::isnan(ess(tiny, 4, oracle_kind::bulk)));
  // 400 normal draws span only a few units, so after scaling their range is below the absolute
  // bound of about 2.2e-16 and they count as constant here; their ranks are unchanged.
  EXPECT_TRUE(std::isnan(ess(tiny, 4, oracle_kind::mean)));
}

// 1e12 + k·2^-13 for the digits k of π, one chain: deviations from a mean
// rounded to the spacing of the draws would be off by a constant. The exact
// ESS of the mean, from the same formulas in rational arithmetic (Python's
// fractions), is 7.265282246270839.
TEST(chains_known, draws_far_from_zero_keep_their_digits) {
  std::vector<double> far;
  // Neighbouring doubles at this size are exactly 2^-13 apart, so every sum is exact and the draws
  // carry the digits without loss.
  for (const int k : {0, 3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5}) far.push_back(1e12 + std::ldexp(k, -13));
  const double exact = 7.265282246270839;
  EXPECT_NEAR(ess(far, 1, oracle_kind::mean), exact, 1e-10 * exact);
}

TEST(chains_known, too_few_draws_per_chain_give_nan) {
    for (int n = 1; n <= 7; ++n) {
    const std::vector<double> x = normal_draws(24, static_cast<std::size_t>(2 * n));
    // Splitting 3 draws leaves one row per half, too few for a variance, while 4 leave two. The
    // ESS needs three rows: 5 draws leave two after dropping the middle one, 6 leave three.
    EXPECT_EQ(std::isnan(rhat_rank(x, 2)), n < 4) << n;
    EXPECT_EQ(std::isnan(ess(x, 2, oracle_kind::bulk)), n < 6) << n;
  }
}

// ---- the normal quantile and the logarithm ---------------------------------

TEST(normal_quantile, agrees_with_known_values_to_the_last_digits) {
  const struct { double p, z; } known[] = {
      {0.5, 0.0},
      {0.975, 1.95996398454005423552},
      {0.9, 1.28155156554460081160},
      {0.99, 2.32634787404084110089},
      {1e-10, -6.36134090240405587},
  };
  // The tolerance is relative, so for p = 0.5 it is zero and the quantile has to be exactly 0.
  for (const auto& k : known) EXPECT_NEAR(normal_quantile(k.p), k.z, 1e-15 * std::fabs(k.z)) << k.p;
}

TEST(normal_quantile, inverts_the_normal_distribution_function) {
  // Steps by a factor through the far lower tail, where p spans hundreds of powers of ten, and by
  // a constant from 1e-3 on, where a factor would leave wide gaps.
  for (double p = 1e-300; p < 0.999; p = p < 1e-3 ? p * 7.3 : p + 0.0013) {
    const double z = normal_quantile(p);
    // erfc keeps its relative precision for tiny p, where 1 + erf would cancel to nothing.
    const double back = 0.5 * std::erfc(-z / std::sqrt(2.0));
    // The round trip loses what the slope of Φ at z makes of the last digits of z.
    EXPECT_NEAR(back, p, 2e-15 * p * (1 + z * z)) << p;
  }
  EXPECT_EQ(normal_quantile(0), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(normal_quantile(1), std::numeric_limits<double>::infinity());
  for (const double bad : {-0.1, 1.1, nan}) EXPECT_TRUE(std::isnan(normal_quantile(bad)));
}

TEST(portable_log, is_within_one_unit_in_the_last_place_of_the_c_library) {
  std::mt19937_64 rng(1);
  for (int i = 0; i < 200000; ++i) {
    // Any positive finite double, normal or subnormal, and values near 1.
    double x = std::bit_cast<double>(rng() >> 1);
    // Every second round takes a value from 0.5 to 1.5, where the logarithm passes through zero
    // and relative accuracy is hardest to keep.
    if (i % 2 == 1) x = 1 + std::ldexp(static_cast<double>(rng() >> 11), -53) - 0.5;
    if (!(x > 0) || std::isinf(x)) continue;
    const auto a = static_cast<std::int64_t>(quorv::detail::bits(portable_log(x)));
    const auto b = static_cast<std::int64_t>(quorv::detail::bits(std::log(x)));
    // Neighbouring doubles of one sign have consecutive bit patterns, so the difference of the
    // patterns counts units in the last place. Results of opposite sign would be far apart and
    // fail.
    ASSERT_LE(std::abs(a - b), 1) << x;
  }
  EXPECT_EQ(portable_log(1), 0.0);
  EXPECT_EQ(portable_log(0), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(portable_log(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(portable_log(-1)));
  EXPECT_TRUE(std::isnan(portable_log(nan)));
}

}  // namespace
