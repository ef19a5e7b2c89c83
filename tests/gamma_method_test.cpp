// The Γ-method against a plain O(N·W_max) transcription of its definition,
// bit for bit in every form of the lag sums; known cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <span>
#include <vector>

#include "core/gamma_method.h"
#include "core/gamma_window.h"
#include "core/special/incomplete_gamma.h"
#include "tests/ar1_series.h"
#include "tests/double_bits.h"
#include "tests/vector_forms.h"

namespace quorv::detail {
namespace {

using table = std::vector<std::vector<double>>;  // [replica][i] of one observable
using function = std::function<double(std::span<const double>)>;

// The oracle: every Γ(t) up to W_max summed first, lag by lag and replica
// by replica in plain loops, then the window, the correction and the
// figures, each written as the definition reads (the data of these tests
// need no power-of-two scale, whose products are exact).
gamma_result oracle(const std::vector<table>& a, const function* f,
                    std::optional<std::vector<double>> gradient, double S = 1.5,
                    std::optional<std::int64_t> fixed_window = std::nullopt,
                    std::optional<double> tau_exp = std::nullopt, double n_sigma = 1) {
  // The number of replicas and their lengths are read from observable 0 alone, so all observables
  // must share one shape, and neither a nor a[0] may be empty.
  const std::size_t p = a.size();
  const std::size_t R = a[0].size();
  std::int64_t N = 0;
  std::int64_t shortest = std::numeric_limits<std::int64_t>::max();
  for (const auto& replica : a[0]) {
    N += static_cast<std::int64_t>(replica.size());
    shortest = std::min<std::int64_t>(shortest, static_cast<std::int64_t>(replica.size()));
  }
  // Half the shortest replica, rounded down: lengths 2, 5 and 3 give 1. Up to this lag each
  // replica still has pairs, and the divisor N − R·t of Γ(t) stays at N/2 or above.
  const std::int64_t w_max = shortest / 2;
  // The first mean and its correction are kept apart as well as summed in abar, because the
  // deviations subtract them one after the other and that rounds differently from subtracting
  // abar.
  std::vector<double> abar(p), first(p), correction(p);
  std::vector<std::vector<double>> replica_mean(R, std::vector<double>(p));
  for (std::size_t alpha = 0; alpha < p; ++alpha) {
    // The corrected two-pass mean: m = Σa/N, then m + Σ(a − m)/N.
    double all = 0;
    // Each replica is summed by itself and the partial sums are added afterwards. The results are
    // compared to the bit, so this order of additions is part of the definition and one running
    // sum over all values would not do.
    for (std::size_t r = 0; r < R; ++r) {
      double s = 0;
      for (const double v : a[alpha][r]) s += v;
      all += s;
    }
    const double m = all / static_cast<double>(N);
    double residual_all = 0;
    for (std::size_t r = 0; r < R; ++r) {
      double s = 0;
      for (const double v : a[alpha][r]) s += v - m;
      // The replica's mean is built from its residuals about the common mean m, not from its raw
      // sum, which keeps the rounding error small when the offset is large against the spread.
      replica_mean[r][alpha] = m + s / static_cast<double>(a[alpha][r].size());
      residual_all += s;
    }
    first[alpha] = m;
    correction[alpha] = residual_all / static_cast<double>(N);
    abar[alpha] = m + correction[alpha];
  }
  // The deviations, centred in the same two steps.
  const auto dev = [&](std::size_t alpha, double v) { return (v - first[alpha]) - correction[alpha]; };
  // Without a function the quantity is the mean of observable 0.
  const auto F = [&](const std::vector<double>& m) { return f ? (*f)(m) : m[0]; };
  double value = F(abar);
  // The default gradient has one entry. With several observables either f or a gradient of p
  // entries must be given, since the projection below reads grad[alpha] for each of them.
  std::vector<double> grad = gradient ? *gradient : std::vector<double>{1.0};
  if (!gradient && f) {
    grad.assign(p, 0);
    for (std::size_t alpha = 0; alpha < p; ++alpha) {
      double all = 0;
      for (std::size_t r = 0; r < R; ++r) {
        double s = 0;
        for (const double v : a[alpha][r]) s += dev(alpha, v) * dev(alpha, v);
        all += s;
      }
      // The step is half the plain error of the mean, sqrt(Γ(0)/N)/2: a variance of 4 over 100
      // values gives sqrt(0.04)/2 = 0.1.
      const double h = std::sqrt(all / static_cast<double>(N) / static_cast<double>(N)) / 2;
      // A constant observable has no step to take. Its gradient entry stays 0, which avoids 0/0
      // and loses nothing, as its deviations are 0 too.
      if (h == 0) continue;
      std::vector<double> up = abar, down = abar;
      up[alpha] += h;
      down[alpha] -= h;
      grad[alpha] = (F(up) - F(down)) / (2 * h);
    }
  }
  std::vector<double> f_r;
  double Fb = 0;
  // Replicas allow the bias of a nonlinear F to be estimated: Fb is the mean of F over the
  // replicas, weighted by length, and the value moves away from it. With R = 2, F(ā) = 1.00 and Fb
  // = 1.02 the value becomes 0.98. One replica would divide by R − 1 = 0. The f_r and Fb are used
  // again for the Q value.
  if (R >= 2) {
    double s = 0;
    for (std::size_t r = 0; r < R; ++r) {
      f_r.push_back(F(replica_mean[r]));
      s += static_cast<double>(a[0][r].size()) * f_r.back();
    }
    Fb = s / static_cast<double>(N);
    value = (static_cast<double>(R) * value - Fb) / (static_cast<double>(R) - 1);
  }
  // Projecting the deviations on the gradient turns any number of observables into one series per
  // replica, so everything after this works on delta alone.
  table delta(R);
  for (std::size_t r = 0; r < R; ++r)
    for (std::size_t i = 0; i < a[0][r].size(); ++i) {
      double d = grad[0] * dev(0, a[0][r][i]);
      for (std::size_t alpha = 1; alpha < p; ++alpha) d += grad[alpha] * dev(alpha, a[alpha][r][i]);
      delta[r].push_back(d);
    }
  // Products are formed inside a replica and do not cross into the next, so each replica loses t
  // pairs at lag t. Lengths 2 and 3 at t = 1 leave 1 + 2 = 5 − 2·1 = 3 pairs.
  std::vector<double> G;
  for (std::int64_t t = 0; t <= w_max; ++t) {
    double total = 0;
    for (const auto& d : delta) {
      double s = 0;
      for (std::size_t i = 0; i + static_cast<std::size_t>(t) < d.size(); ++i)
        s += d[i] * d[i + static_cast<std::size_t>(t)];
      total += s;
    }
    G.push_back(total / static_cast<double>(N - static_cast<std::int64_t>(R) * t));
  }
  // The verdict is not computed here, and bits_of leaves it out of the comparison; the
  // gamma_verdicts tests check it on its own.
  gamma_result out{};
  out.value = value;
  out.count = N;
  out.replicas = static_cast<std::int64_t>(R);
  // These two values stand when a scan reaches W_max without a stop: the window is the last lag
  // and counts as not found.
  std::int64_t W = w_max;
  bool found = false;
  // Reads G at the time of the call. The window scan and the tail need the unshifted Γ, so their
  // calls have to come before the shift is added to G below.
  const auto rho = [&](std::int64_t t) { return G[static_cast<std::size_t>(t)] / G[0]; };
  // The error of ρ(t), from the sum over k of the squared combination of ρ(k + t), ρ(|k − t|) and
  // ρ(t)·ρ(k). The upper limit keeps k + t at W_max − 1 or below, inside G. At t = W_max − 1 the
  // sum is empty and the error is 0.
  const auto drho = [&](std::int64_t t) {
    double s = 0;
    for (std::int64_t k = 1; k <= w_max - 1 - t; ++k) {
      const double term = rho(k + t) + rho(k > t ? k - t : t - k) - 2 * rho(t) * rho(k);
      s += term * term;
    }
    return std::sqrt(s / static_cast<double>(N));
  };
  // The order of these branches is a precedence: a given window beats tau_exp, and tau_exp beats
  // S. A given window must not exceed W_max, because G ends there.
  if (fixed_window) {
    W = *fixed_window;
    found = true;
  } else if (tau_exp) {
    // The scan stops at the first W whose ρ(W) lies less than n_sigma errors above 0, and at
    // W_max/2 − 2 at the latest. A replica of 9 values has W_max = 4 and tries W = 1 alone; one of
    // 7 has W_max = 3, skips the scan and keeps W = 0, not found.
    W = 0;
    if (w_max >= 4) {
      const std::int64_t last = std::max<std::int64_t>(1, w_max / 2 - 2);
      for (W = 1;; ++W) {
        found = rho(W) - n_sigma * drho(W) < 0;
        if (found || W >= last) break;
      }
    }
  } else if (S == 0) {
    // S = 0 asks for no summation at all: the window 0 counts as found and the error is the plain
    // one.
    W = 0;
    found = true;
  } else {
    // The running sum makes τ_int(w) = 1/2 + Σρ(t) available at each lag. For example, Γ(0) = 1
    // and s = 0.5 give ti = 1.
    double s = 0;
    for (std::int64_t w = 1; w <= w_max && !found; ++w) {
      s += G[static_cast<std::size_t>(w)];
      const double ti = (G[0] + 2 * s) / (2 * G[0]);
      if (ti <= 0.5 && w == 1) {  // anticorrelated: negative pairs while C stays positive
        // Lags are added in pairs Γ(2k − 1) + Γ(2k) while the pair is negative and C stays
        // positive. For ρ(t) = (−0.9)^t the first pair is −0.9 + 0.81 = −0.09, which takes C from
        // 1 to 0.82.
        double c = G[0];
        std::int64_t k = 1;
        while (2 * k <= w_max) {
          const double pair = G[static_cast<std::size_t>(2 * k - 1)] + G[static_cast<std::size_t>(2 * k)];
          if (!(pair < 0 && c + 2 * pair > 0)) break;
          c += 2 * pair;
          ++k;
        }
        // k is the first pair that was not added, so stopping at k = 3 means W = 4. The window
        // counts as found only if a pair ended the loop, not if the lags ran out.
        W = 2 * (k - 1);
        found = 2 * k <= w_max;
        break;
      }
      // Starting at −1 makes a sum at or below 1/2 end the scan without taking the logarithm,
      // which has no value there. A ti that is not a number passes the negated test, makes g not a
      // number as well, and the scan then runs to W_max without finding a window.
      double g = -1;
      if (!(ti <= 0.5)) {
        // With S = 1.5 and ti = 1, tw = 1.5/ln 3 = 1.365. For N = 100 and ti staying at 1, g is
        // 0.111 − 0.079 > 0 at w = 3 and 0.053 − 0.068 < 0 at w = 4, so the window is 4.
        const double tw = S / std::log((2 * ti + 1) / (2 * ti - 1));
        g = std::exp(-static_cast<double>(w) / tw) -
            tw / std::sqrt(static_cast<double>(w) * static_cast<double>(N));
      }
      if (g < 0) {
        W = ti <= 0.5 ? w - 1 : w;  // a sum back at zero or below ends before it
        found = true;
      }
    }
  }
  // Reads W and G when called: once before the shift to find its size, once after it for the final
  // C.
  const auto C_of = [&] {
    double s = 0;
    for (std::int64_t t = 1; t <= W; ++t) s += G[static_cast<std::size_t>(t)];
    return G[0] + 2 * s;
  };
  // The tail is in units of Γ(0) and stands for the lags past the window: tau_exp = 100 and ρ(W +
  // 1) = 0.01 add 2 to the correlation time. It stays 0 when W + 1 is not below W_max, and it
  // applies to a given window too.
  double tail = 0, tail_error = 0;
  if (tau_exp && W + 1 < w_max) {
    tail = 2 * *tau_exp * std::abs(rho(W + 1));
    tail_error = 2 * *tau_exp * drho(W + 1);
  }
  // Deviations from the estimated mean make each Γ(t) too small by about C/N. Adding that to the
  // 2W + 1 terms multiplies C by 1 + (2W + 1)/N, which is 1.05 for W = 2 and N = 100.
  const double shift = C_of() / static_cast<double>(N);
  for (std::int64_t t = 0; t <= W; ++t) G[static_cast<std::size_t>(t)] += shift;
  const double C_window = C_of();
  const double C = C_window + tail * G[0];
  const double n = static_cast<double>(N);
  out.window = W;
  out.window_found = found;
  out.error = std::sqrt(C / n);
  // The relative error of the error is sqrt((W + 1/2)/N).
  out.error_of_error = out.error * std::sqrt((static_cast<double>(W) + 0.5) / n);
  out.correlation_time = C / G[0];
  const double tau_w = C_window / G[0];
  // At W = 0 τ is 1 and the spread is exactly 0, so the error of τ is 0. A τ that is not positive,
  // or a negative spread, gives NaN instead of the root of a negative number.
  const double spread = (static_cast<double>(W) + 0.5 - tau_w / 2) / n;
  const double dtau_w = tau_w > 0 && spread >= 0 ? 2 * tau_w * std::sqrt(spread) : std::nan("");
  out.correlation_time_error =
      tail_error == 0 ? dtau_w : std::sqrt(dtau_w * dtau_w + tail_error * tail_error);
  // With τ = 19 ± 3 this asks for 5·(19 + 6) = 125 values. Any NaN makes the comparison false.
  out.long_enough = n >= 5 * (out.correlation_time + 2 * out.correlation_time_error);
  out.tail = tail;
  out.q_value = std::numeric_limits<double>::quiet_NaN();
  // χ² = s/C compares the replicas' own values with their weighted mean, with R − 1 degrees of
  // freedom. One replica has nothing to compare and keeps the NaN.
  if (R >= 2) {
    double s = 0;
    for (std::size_t r = 0; r < R; ++r)
      s += static_cast<double>(a[0][r].size()) * ((f_r[r] - Fb) * (f_r[r] - Fb));
    out.q_value = regularised_gamma_q((static_cast<double>(R) - 1) / 2, s / C / 2);
  }
  for (std::int64_t t = 0; t <= W; ++t) out.autocorrelation.push_back(G[static_cast<std::size_t>(t)] / G[0]);
  return out;
}

// Compared as integers, a NaN equals a NaN of the same pattern and 0 differs from −0; comparing
// the doubles themselves would give the opposite in both cases.
std::vector<std::uint64_t> bits_of(const gamma_result& r) {
  std::vector<std::uint64_t> b = {bits(r.value), bits(r.error), bits(r.error_of_error),
                                  bits(r.correlation_time), bits(r.correlation_time_error),
                                  static_cast<std::uint64_t>(r.window), r.window_found,
                                  r.long_enough, static_cast<std::uint64_t>(r.count),
                                  static_cast<std::uint64_t>(r.replicas), bits(r.q_value),
                                  bits(r.tail)};
  // The table goes last, so tables of different lengths make the vectors unequal in size.
  for (const double v : r.autocorrelation) b.push_back(bits(v));
  return b;
}

// The library's core on the same data, with the spans it takes.
gamma_result analysed(const std::vector<table>& a, const function* f,
                      std::optional<std::vector<double>> gradient, double S = 1.5,
                      std::optional<std::int64_t> window = std::nullopt,
                      std::optional<double> tau_exp = std::nullopt, double n_sigma = 1) {
  // Sized once, and each row is filled before an observable is made from it, so nothing an
  // observable may refer to moves afterwards.
  std::vector<std::vector<std::span<const double>>> spans(a.size());
  std::vector<replica_spans> observables;
  for (std::size_t alpha = 0; alpha < a.size(); ++alpha) {
    for (const auto& replica : a[alpha]) spans[alpha].emplace_back(replica);
    observables.emplace_back(spans[alpha]);
  }
  // The function stays a pointer, null for the plain mean. The gradient's span points into the
  // parameter, which outlives the call.
  derived_quantity quantity{f, std::nullopt};
  if (gradient) quantity.gradient = std::span<const double>(*gradient);
  return gamma_analysis(observables, quantity,
                        {.S = S, .window = window, .tau_exp = tau_exp, .n_sigma = n_sigma});
}

// Replicas of AR(1) series with an offset and a scale of their own, so
// that rounding differs from lag to lag and replica to replica.
table ar1_replicas(std::uint64_t seed, const std::vector<std::size_t>& lengths, double rho,
                   double offset) {
  // Replica r takes seed + r, so the replicas of one table differ in their noise.
  table t;
  for (std::size_t r = 0; r < lengths.size(); ++r) {
    t.push_back(quorv_test::ar1(seed + r, lengths[r], rho));
    for (double& v : t.back()) v = offset + v * 0.37;
  }
  return t;
}

// The suite runs each TEST_P on this class once per entry of supported_vector_forms().
class gamma_form : public each_vector_form {};

TEST_P(gamma_form, one_chain_and_replicas_match_the_plain_transcription_bit_for_bit) {
  struct shape {
    std::vector<std::size_t> lengths;
    double rho;
  };
  // The short shapes reach the edges: lengths 2 and 3 give W_max = 1, and 2, 5, 3 let the shortest
  // replica set it for all. The long ones have unequal lengths and slow decay, and ρ = −0.6 goes
  // through the sum of negative pairs.
  const shape shapes[] = {{{2}, 0.5},          {{3}, 0.0},          {{7}, 0.9},
                          {{1000}, 0.5},       {{3000}, 0.95},      {{20000}, 0.99},
                          {{500, 800}, 0.9},   {{2, 5, 3}, 0.3},    {{4000, 300, 2500, 999}, 0.97},
                          {{257, 257}, -0.6}};
  std::uint64_t seed = 1;
  for (const shape& s : shapes) {
    const std::vector<table> a = {ar1_replicas(seed++, s.lengths, s.rho, 3.0)};
    EXPECT_EQ(bits_of(analysed(a, nullptr, std::nullopt)),
              bits_of(oracle(a, nullptr, std::nullopt)))
        << "replicas " << s.lengths.size() << " first length " << s.lengths[0];
  }
}

TEST_P(gamma_form, derived_quantities_match_the_plain_transcription_bit_for_bit) {
  const function ratio = [](std::span<const double> m) { return m[0] / m[1]; };
  const function binder = [](std::span<const double> m) { return 1 - m[1] / (3 * m[0] * m[0]); };
  const std::vector<std::size_t> lengths = {3000, 1700};
  table a = ar1_replicas(11, lengths, 0.9, 2.0);
  table b = ar1_replicas(11, lengths, 0.9, 5.0);
  for (std::size_t r = 0; r < b.size(); ++r)
    for (std::size_t i = 0; i < b[r].size(); ++i) b[r][i] += 0.5 * a[r][i];
  const std::vector<table> two = {a, b};
  for (const function* f : {&ratio, &binder}) {
    EXPECT_EQ(bits_of(analysed(two, f, std::nullopt)),
              bits_of(oracle(two, f, std::nullopt)));
    // These numbers are not the derivatives of either function. Both sides must simply use them as
    // given in place of the numerical gradient.
    const std::vector<double> gradient = {0.25, -0.125};
    EXPECT_EQ(bits_of(analysed(two, f, gradient)), bits_of(oracle(two, f, gradient)));
  }
  // Two observables in a single replica: the bias correction is skipped and the Q value is NaN,
  // while the numerical gradient is still taken.
  const std::vector<table> one_chain = {{a[0]}, {b[0]}};
  EXPECT_EQ(bits_of(analysed(one_chain, &ratio, std::nullopt)),
            bits_of(oracle(one_chain, &ratio, std::nullopt)));
}

TEST_P(gamma_form, S_and_a_fixed_window_match_the_plain_transcription) {
  const std::vector<table> a = {ar1_replicas(5, {5000, 4000}, 0.9, -1.0)};
  for (const double S : {0.0, 0.5, 1.0, 2.5, 10.0})
    EXPECT_EQ(bits_of(analysed(a, nullptr, std::nullopt, S)),
              bits_of(oracle(a, nullptr, std::nullopt, S)))
        << "S " << S;
  // 2000 is W_max for the shorter replica of 4000 values, the largest window there is.
  for (const std::int64_t w : {0, 1, 130, 2000})
    EXPECT_EQ(bits_of(analysed(a, nullptr, std::nullopt, 1.5, w)),
              bits_of(oracle(a, nullptr, std::nullopt, 1.5, w)))
        << "window " << w;
}

TEST_P(gamma_form, the_exponential_tail_matches_the_plain_transcription) {
  // A fast series plus a weak slow one gives an autocorrelation that drops quickly and then
  // lingers, the case the tail is meant for.
  std::vector<double> slow = quorv_test::ar1(31, 6000, 0.5);
  const std::vector<double> b = quorv_test::ar1(32, 6000, 0.99);
  for (std::size_t i = 0; i < slow.size(); ++i) slow[i] += 0.3 * b[i];
  // The lengths 9 and 7 lie on either side of the W_max = 4 that the scan needs.
  const std::vector<table> cases[] = {{{slow}}, {ar1_replicas(7, {900, 700}, 0.9, 1.0)},
                                      {ar1_replicas(8, {9}, 0.5, 0.0)}, {ar1_replicas(9, {7}, 0.5, 0.0)}};
  for (const std::vector<table>& a : cases)
    for (const double n_sigma : {0.0, 1.0, 2.5}) {
      const gamma_result got = analysed(a, nullptr, std::nullopt, 1.5, std::nullopt, 100.0, n_sigma);
      EXPECT_EQ(bits_of(got), bits_of(oracle(a, nullptr, std::nullopt, 1.5, std::nullopt, 100.0, n_sigma)))
          << a[0][0].size() << " " << n_sigma;
    }
  // A window of the caller's takes the tail too.
  const std::vector<table> a = {{slow}};
  EXPECT_EQ(bits_of(analysed(a, nullptr, std::nullopt, 1.5, 40, 50.0)),
            bits_of(oracle(a, nullptr, std::nullopt, 1.5, 40, 50.0)));
}

INSTANTIATE_TEST_SUITE_P(every_form, gamma_form, testing::ValuesIn(supported_vector_forms()),
                         form_name);

gamma_result of_chain(const std::vector<double>& x, double S = 1.5) {
  return analysed({{x}}, nullptr, std::nullopt, S);
}

TEST(gamma_known_cases, ar1_gives_its_correlation_time_and_error) {
  for (const double rho : {0.0, 0.5, 0.9}) {
    const std::vector<double> x = quorv_test::ar1(42, 400000, rho);
    const gamma_result r = of_chain(x);
    const double tau = (1 + rho) / (1 - rho);
    // The squared error is variance·τ/N. For ρ = 0.9 the variance is 1/0.19 and τ is 19, so sigma
    // = sqrt(100/400000), about 0.0158.
    const double sigma = std::sqrt(tau / (1 - rho * rho) / 400000);  // var of AR(1) with unit noise
    EXPECT_NEAR(r.correlation_time, tau, 4 * r.correlation_time_error) << "rho " << rho;
    EXPECT_NEAR(r.error, sigma, 4 * r.error_of_error) << "rho " << rho;
    EXPECT_TRUE(r.window_found && r.long_enough);
  }
}

TEST(gamma_known_cases, a_constant_series_has_no_error) {
  // All deviations are 0, so Γ(0) = 0 and the ratios to it would be 0/0. The expected τ of 1 and
  // table {1} are therefore set by rule, and the transcription above, which divides, is not used
  // here.
  const gamma_result r = of_chain(std::vector<double>(100, 2.5));
  EXPECT_EQ(r.value, 2.5);
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.error_of_error, 0);
  EXPECT_EQ(r.correlation_time, 1);
  EXPECT_EQ(r.correlation_time_error, 0);
  EXPECT_EQ(r.window, 0);
  EXPECT_TRUE(r.window_found && r.long_enough);
  EXPECT_EQ(r.autocorrelation, std::vector<double>{1});
}

// δ = ±1: Γ(0) = 1, Γ(1) = −1, Γ(2) = 1: the first pair Γ(1) + Γ(2) is 0,
// so the window is 0 and the error the plain one, never a C below 0.
TEST(gamma_known_cases, alternating_values_keep_the_plain_error) {
  std::vector<double> x(100);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = i % 2 == 0 ? 1 : -1;
  const gamma_result r = of_chain(x);
  EXPECT_EQ(r.value, 0);
  EXPECT_EQ(r.window, 0);
  EXPECT_TRUE(r.window_found);
  // C is Γ(0) = 1 at window 0, and the shift C/N adds the 1/100.
  EXPECT_DOUBLE_EQ(r.error, std::sqrt((1 + 1.0 / 100) / 100));
  EXPECT_DOUBLE_EQ(r.correlation_time, 1);
}

// ρ = −0.9: the negative pairs are summed to an even window, whose sum
// lies above the limit (1 + ρ)/(1 − ρ), so τ is positive and at most a
// little large.
TEST(gamma_known_cases, an_anticorrelated_series_sums_its_negative_pairs) {
  const gamma_result r = of_chain(quorv_test::ar1(5, 100000, -0.9));
  EXPECT_EQ(r.window % 2, 0);
  EXPECT_GT(r.window, 10);
  // The limit is about 0.0526, and 20 % either way allows 0.042 to 0.063.
  EXPECT_NEAR(r.correlation_time, 0.1 / 1.9, 0.2 * 0.1 / 1.9);
  EXPECT_EQ(r.verdict, 0U);
}

// Replicas {1, 3} and {2, 2, 5}: ā = 2.6, Γ(0) = 9.2/5, Γ(1) = −1.72/3,
// τ_int(1) < 1/2 and W_max = 1 holds no pair, so W = 0 at W_max: C = Γ(0),
// C' = 2.208.
TEST(gamma_known_cases, two_replicas_of_different_lengths_by_hand) {
  const gamma_result r = analysed({{{1, 3}, {2, 2, 5}}}, nullptr, std::nullopt);
  const double C = 9.2 / 5;
  const double autocovariance0 = 9.2 / 5 + C / 5;
  const double C2 = autocovariance0;
  EXPECT_DOUBLE_EQ(r.value, 2.6);  // (2·2.6 − (2·2 + 3·3)/5)/1
  EXPECT_EQ(r.window, 0);
  EXPECT_FALSE(r.window_found);
  EXPECT_EQ(r.count, 5);
  EXPECT_EQ(r.replicas, 2);
  EXPECT_DOUBLE_EQ(r.error, std::sqrt(C2 / 5));
  EXPECT_DOUBLE_EQ(r.correlation_time, C2 / autocovariance0);
  // χ² = (2·0.6² + 3·0.4²)/C' and Q = erfc(sqrt(χ²/2)) for one degree of freedom.
  EXPECT_NEAR(r.q_value, std::erfc(std::sqrt((0.72 + 0.48) / C2 / 2)), 1e-15);
}

// A ratio a/b: the numerical gradient is (1/b̄, −ā/b̄²) to the accuracy of
// central differences, and gives the error of the given gradient.
TEST(gamma_known_cases, a_ratio_with_its_known_gradient) {
  const std::vector<std::size_t> lengths = {30000, 20000};
  // Seeds 3 and 4 serve a, 9 and 10 serve b, so no two series share a seed.
  table a = ar1_replicas(3, lengths, 0.8, 4.0);
  table b = ar1_replicas(9, lengths, 0.8, 2.0);
  const std::vector<table> ab = {a, b};
  const function ratio = [](std::span<const double> m) { return m[0] / m[1]; };
  const gamma_result numerical = analysed(ab, &ratio, std::nullopt);
  double sa = 0, sb = 0;
  for (std::size_t r = 0; r < 2; ++r)
    for (std::size_t i = 0; i < a[r].size(); ++i) sa += a[r][i], sb += b[r][i];
  const double abar = sa / 50000, bbar = sb / 50000;  // within an ulp or two of the exact means
  const gamma_result known =
      analysed(ab, &ratio, std::vector<double>{1 / bbar, -abar / (bbar * bbar)});
  // Central differences are off by about (h/b̄)², h = sqrt(Γ_bb(0)/N)/2.
  EXPECT_NEAR(numerical.error, known.error, 1e-5 * known.error);
  EXPECT_EQ(numerical.window, known.window);
  // The value comes from F at the means alone and does not involve the gradient, so the two runs
  // may differ by rounding at most.
  EXPECT_NEAR(numerical.value, known.value, 1e-15 * std::abs(known.value));
  // The value is corrected with the replicas' ratios, which lie close to it.
  EXPECT_NEAR(known.value, abar / bbar, 10 * known.error);
}

// The identity of one observable with the gradient 1 is the plain method.
TEST(gamma_known_cases, an_identity_with_gradient_one_is_the_method_of_one_observable) {
  const std::vector<table> a = {ar1_replicas(21, {900, 1200}, 0.7, 1.0)};
  const function identity = [](std::span<const double> m) { return m[0]; };
  EXPECT_EQ(bits_of(analysed(a, &identity, std::vector<double>{1.0})),
            bits_of(analysed(a, nullptr, std::nullopt)));
}

// A verdict is a set of bits, and the enumerator's value is the position of its bit.
std::uint32_t reason(gamma_reason r) { return std::uint32_t{1} << static_cast<unsigned>(r); }

// Ten identical ramps 1 … 20: correlated across the whole of each replica,
// with W_max = 10 and N = 200, g(W) stays positive.
// The round sizes' foresight: with τ_int held fixed, just past the last W
// of a scan whose g(W) ≥ 0, and nothing where g < 0 at every W.
TEST(gamma_known_cases, the_foreseen_window_is_where_g_turns_negative_for_a_fixed_tau) {
  for (const double tau_int : {0.6, 3.0, 50.0, 2000.0}) {
    for (const double n : {1e4, 1e6, 1e9}) {
      const double tau_w = 1.5 / std::log((2 * tau_int + 1) / (2 * tau_int - 1));
      // The scan goes on past the first negative g to find the last W with g ≥ 0. For τ_int = 0.6
      // and n = 1e4 that is 3 (0.0083 against 0.0036, then 0.0017 against 0.0031 at 4), so the
      // foreseen window must lie above 3 and at most at 4.
      double last_non_negative = 0;
      for (double w = 1; w < 100 * tau_w + 100; ++w)
        if (std::exp(-w / tau_w) - tau_w / std::sqrt(w * n) >= 0) last_non_negative = w;
      const double foreseen = foreseen_window(tau_int, 1.5, n);
      // τ_int = 2000 with n = 1e4 comes here: tau_w is near 3000, and 30/sqrt(w) exceeds
      // exp(−w/3000) at every w.
      if (last_non_negative == 0) {
        EXPECT_TRUE(std::isnan(foreseen)) << tau_int << " " << n;
      } else {
        EXPECT_GT(foreseen, last_non_negative) << tau_int << " " << n;
        EXPECT_LE(foreseen, last_non_negative + 1) << tau_int << " " << n;
      }
    }
  }
  // At τ_int = 1/2 the logarithm's argument divides by 0, and S = 0 has no scan to foresee.
  EXPECT_TRUE(std::isnan(foreseen_window(0.5, 1.5, 1e6)));
  EXPECT_TRUE(std::isnan(foreseen_window(std::nan(""), 1.5, 1e6)));
  EXPECT_TRUE(std::isnan(foreseen_window(10, 0, 1e6)));
}

TEST(gamma_verdicts, replicas_too_short_for_their_correlation_find_no_window) {
  table ramps(10);
  for (auto& ramp : ramps)
    for (int i = 1; i <= 20; ++i) ramp.push_back(i);
  // The scan ends at W_max = 20/2 = 10, which is reported as the window although it was not found.
  const gamma_result r = analysed({ramps}, nullptr, std::nullopt);
  EXPECT_FALSE(r.window_found);
  EXPECT_EQ(r.window, 10);
  EXPECT_EQ(r.verdict, reason(gamma_reason::no_window_found) | reason(gamma_reason::short_replicas));
  EXPECT_EQ(r.q_value, 1);  // the replicas' means agree exactly: χ² = 0
}

// Each reason's trigger, and a series that is trusted.
TEST(gamma_verdicts, each_reason_has_its_trigger) {
  using g = gamma_reason;
  std::vector<double> alternating(1000);
  for (std::size_t i = 0; i < alternating.size(); ++i) alternating[i] = i % 2 == 0 ? 1 : -1;
  // An AR(1) series of unit noise has the variance 1/(1 − ρ²), 4/3 at ρ = 0.5, hence the factors
  // sqrt(1 − ρ²) in the mixture below.
  std::vector<double> slow = quorv_test::ar1(3, 100000, 0.5);
  const std::vector<double> b = quorv_test::ar1(4, 100000, 0.995);
  // Unit variances: a + 0.1·b, b of weight 1 % and τ = 399.
  for (std::size_t i = 0; i < slow.size(); ++i)
    slow[i] = slow[i] * std::sqrt(0.75) + 0.1 * std::sqrt(1 - 0.995 * 0.995) * b[i];
  // An AR(1) chain of ρ = 0.9 read as 2500 replicas of 4 values.
  const std::vector<double> chain = quorv_test::ar1(5, 10000, 0.9);
  // Replicas of 4 values have W_max = 2, far below the chain's τ of 19, however large N is.
  table transposed;
  for (std::size_t r = 0; r < 2500; ++r)
    transposed.emplace_back(chain.begin() + static_cast<std::ptrdiff_t>(4 * r),
                            chain.begin() + static_cast<std::ptrdiff_t>(4 * r + 4));
  // The expected value is the complete set of reasons, so an additional one fails the test as a
  // missing one does.
  struct trigger {
    const char* name;
    gamma_result result;
    std::uint32_t expected;
  };
  // In the last row window 1 gives C close to 1 − 2 = −1: τ is negative and the error is the root
  // of a negative number.
  const trigger triggers[] = {
      {"trusted", of_chain(quorv_test::ar1(6, 10000, 0.5)), 0},
      {"eight values", of_chain(quorv_test::ar1(7, 8, 0.0)), reason(g::too_few_values)},
      {"S = 0", of_chain(quorv_test::ar1(8, 10000, 0.0), 0), reason(g::window_given)},
      {"a window of the caller's",
       analysed({{quorv_test::ar1(8, 10000, 0.5)}}, nullptr, std::nullopt, 1.5, 30),
       reason(g::window_given)},
      {"S = 0 on a correlated series", of_chain(quorv_test::ar1(8, 10000, 0.5), 0),
       reason(g::window_given) | reason(g::slow_mode)},
      {"rho 0.99 at N = 300", of_chain(quorv_test::ar1(9, 300, 0.99)), reason(g::too_short)},
      {"a slow mode of small weight", of_chain(slow), reason(g::slow_mode)},
      {"transposed", analysed({transposed}, nullptr, std::nullopt),
       reason(g::short_replicas) | reason(g::no_window_found)},
      {"a window past the correlation", analysed({{alternating}}, nullptr, std::nullopt, 1.5, 1),
       reason(g::window_given) | reason(g::too_short) | reason(g::tau_not_positive) |
           reason(g::error_not_a_number)},
  };
  for (const trigger& t : triggers) EXPECT_EQ(t.result.verdict, t.expected) << t.name;
  // Index 5 is the row with ρ = 0.99 at N = 300; a row inserted before it changes the index.
  EXPECT_FALSE(triggers[5].result.long_enough);
}

TEST(gamma_verdicts, a_value_that_is_not_finite_makes_every_figure_nan) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const double bad : {nan, inf, -inf}) {
    std::vector<double> x = quorv_test::ar1(1, 1000, 0.5);
    x[500] = bad;
    // Two replicas, because a single one has a NaN Q value even for finite data and the check of
    // q_value would show nothing.
    const gamma_result r = analysed({{x, x}}, nullptr, std::nullopt);
    for (const double v : {r.value, r.error, r.error_of_error, r.correlation_time,
                           r.correlation_time_error, r.q_value})
      EXPECT_TRUE(std::isnan(v)) << bad;
    EXPECT_FALSE(r.window_found || r.long_enough);
    // Other reasons may be set as well, so this looks at the one bit.
    EXPECT_NE(r.verdict & reason(gamma_reason::error_not_a_number), 0U);
  }
}

}  // namespace
}  // namespace quorv::detail
