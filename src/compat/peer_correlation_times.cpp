// Sokal's window and the statistical inefficiencies, from the exact lag sums
// a block of lags at a time, stopped at the block where their rule stops.
#include "compat/peer_correlation_times.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#include "core/lag_sums.h"
#include "core/simd/vector_form.h"

namespace quorv::detail {

namespace {

std::int64_t length_of(std::span<const double> d) { return static_cast<std::int64_t>(d.size()); }

double zero_lag_sum(std::span<const double> d) {
  double sum = 0;
  for (const double v : d) sum += v * v;
  return sum;
}

// The lags are summed in blocks half as wide as the form's widest: they
// cost about as much per lag, and the lags summed past a window or the end
// of a run, which are lost, are half as many (a window of 95 lags takes 128
// instead of 192).
std::int64_t block_width() {
  return std::max<std::int64_t>(1, lag_block() / 2);
}

double at_least_one(double g) { return g < 1.0 ? 1.0 : g; }

// The rest of a sum of correlations f(s), s > t, foreseen from f(t) as if
// they fell off geometrically at the rate they have fallen since f(0) = 1:
// f(t)·r/(1 − r), r = f(t)^(1/t). 0 once f(t) ≤ 0; without end for
// f(t) ≥ 1 (or not a number), whose sum would not end within any budget.
// It decides only when the package's FFT takes over, never a figure.
double foreseen_rest(double f, std::int64_t t) {
  if (f <= 0) return 0;
  if (!(f < 1)) return std::numeric_limits<double>::infinity();
  const double r = std::pow(f, 1.0 / static_cast<double>(t));
  return f * r / (1 - r);
}

// Whether the way (the exact sums or the package's FFT) is foreseen at lag
// t: at every half block and at the last lag within the budget, lags that
// do not depend on how wide the rounds are, so that the way taken, and so
// the bits, do not depend on the number of threads.
bool foresight_lag(std::int64_t t, std::int64_t end, std::int64_t half_block) {
  return t % half_block == 0 || t == end;
}

// The sum of g over the lags of `rule`, the numerators of C(t), 2·(n − t)
// times the covariance over it, formed by `numerators(first, last, out)` a
// block of lags at a time; a fast rule skips the blocks that hold none of
// its lags. `half_block` lags in the first round, on one thread, then
// `round` lags at a time on up to `threads` threads (both read once by the
// caller that sizes its own buffers with them).
template <class Numerators>
double inefficiency_sum(std::int64_t half_block, std::int64_t round, Numerators&& numerators,
                        std::int64_t n, double covariance, inefficiency_rule rule, int threads) {
  std::vector<double> numerator(static_cast<std::size_t>(round));
  double g = 1.0;
  std::int64_t t = 1;
  std::int64_t step = 1;
  for (std::int64_t width = half_block; t < n - 1; width = std::min(round, 2 * width)) {
    const std::int64_t first = t;
    const std::int64_t last = std::min(n - 2, t + width - 1);
    numerators(first, last, numerator.data(), first == 1 ? 1 : threads);
    for (; t <= last; t += step, step += rule.fast ? 1 : 0) {
      const double c = numerator[static_cast<std::size_t>(t - first)] /
                       (2.0 * static_cast<double>(n - t) * covariance);
      if (c <= 0.0 && static_cast<double>(t) > rule.mintime) return at_least_one(g);
      g += 2.0 * c * (1.0 - static_cast<double>(t) / static_cast<double>(n)) *
           static_cast<double>(step);
      if (std::isnan(g)) return g;  // it stays so, whatever follows
    }
  }
  return at_least_one(g);
}

// x followed by y.
std::vector<double> joined(std::span<const double> x, std::span<const double> y) {
  std::vector<double> z(x.begin(), x.end());
  z.insert(z.end(), y.begin(), y.end());
  return z;
}

}  // namespace

// One FFT of numpy costs as much as about 7500 to 9300 exact lags at 512
// bits on one core, for n = 10^4 … 10^6; the narrower forms sum the lags
// at about half (256 bits), an eighth (128) and a thirtieth (the plain
// loop) of that rate, and are given as much fewer. Threads are not
// counted: the way taken (the exact sums or the FFT) decides the bits of
// the answer, which must not depend on the number of threads.
std::int64_t fft_lag_budget() {
  switch (active_vector_form()) {
    case vector_form::v512: return 8192;
    case vector_form::v256: return 4096;
    case vector_form::v128: return 1024;
    case vector_form::plain: break;
  }
  return 256;
}

std::vector<double> lag_products(std::span<const double> a, std::span<const double> b,
                                 std::int64_t first, std::int64_t last, int threads) {
  const std::int64_t n = length_of(a);
  std::vector<double> sums(static_cast<std::size_t>(last - first + 1));
  double* out = sums.data();
  if (b.empty()) {
    if (first == 0) {
      *out++ = zero_lag_sum(a);
      ++first;
    }
    if (first <= last) lag_sums(a.data(), n, first, last, out, threads);
    return sums;
  }
  // Σ a(j)·b(j + t) is the lag n + t sum of a joined to b.
  const std::vector<double> ab = joined(a, b);
  lag_sums(ab.data(), 2 * n, n + first, n + last, out, threads);
  return sums;
}

std::vector<double> lag_sums_to_end(std::span<const double> d, int threads) {
  const std::int64_t n = length_of(d);
  std::vector<double> sums(d.size());
  if (n == 0) return sums;
  sums[0] = zero_lag_sum(d);
  if (n > 1) lag_sums(d.data(), n, 1, n - 1, sums.data() + 1, threads);
  return sums;
}

sokal_estimate sokal_window(std::span<const double> deviations, std::int64_t walkers, double c,
                            std::int64_t max_lag, int threads) {
  const std::int64_t n = length_of(deviations) / walkers;
  const auto row = [&](std::int64_t k) {
    return deviations.subspan(static_cast<std::size_t>(k * n));
  };
  sokal_estimate estimate{0, 0.0, std::vector<double>(static_cast<std::size_t>(walkers))};
  std::vector<double>& zero_lag = estimate.zero_lag;
  for (std::int64_t k = 0; k < walkers; ++k)
    zero_lag[static_cast<std::size_t>(k)] = zero_lag_sum(row(k).first(static_cast<std::size_t>(n)));
  const auto found = [&](std::int64_t window, double tau) {
    estimate.window = window;
    estimate.tau = tau;
    return std::move(estimate);
  };
  // f(t) from the walkers' lag sums at t, sums[k·stride].
  const auto walker_mean = [&](const double* sums, std::int64_t stride) {
    double f = 0;
    for (std::int64_t k = 0; k < walkers; ++k)
      f += sums[k * stride] / zero_lag[static_cast<std::size_t>(k)];
    return f / static_cast<double>(walkers);
  };
  double running = walker_mean(zero_lag.data(), 1);
  const double tau_0 = 2.0 * running - 1.0;
  const bool starts_inside = 0.0 < c * tau_0;
  double tau = tau_0;
  const std::int64_t half_block = block_width();
  // Rounds as wide as the products of all the walkers pay threads for, on
  // threads kept from round to round; a window that starts inside must
  // reach c·tau at least, so a round on several threads goes that far at
  // once, in whole waves of the threads.
  const std::int64_t values = n * walkers;
  const std::int64_t round = lags_per_round(values, threads, half_block);
  round_threads kept;
  std::vector<double> sums;
  const std::int64_t end = std::min(n - 1, max_lag);
  std::int64_t doubling = half_block;
  for (std::int64_t first = 1, width = half_block; first <= end; first += width) {
    if (first > 1) {
      doubling = std::min(round, 2 * doubling);
      width = doubling;
      const double reach = c * tau;
      if (round > half_block && starts_inside && reach >= static_cast<double>(first + width) &&
          reach <= static_cast<double>(end))
        width = lags_filling_threads(values, walkers,
                                     static_cast<std::int64_t>(std::ceil(reach)) - first + 1, threads);
    }
    const std::int64_t last = std::min(end, first + width - 1);
    sums.resize(static_cast<std::size_t>(walkers * width));
    std::vector<lag_series> rows;
    for (std::int64_t k = 0; k < walkers; ++k) rows.push_back({row(k).data(), n, sums.data() + k * width});
    lag_sums(rows, first, last, first == 1 ? 1 : threads, &kept);
    for (std::int64_t t = first; t <= last; ++t) {
      const double f = walker_mean(sums.data() + (t - first), width);
      running += f;
      tau = 2.0 * running - 1.0;
      if ((static_cast<double>(t) < c * tau) != starts_inside)
        return starts_inside ? found(t, tau) : found(0, tau_0);
      if (starts_inside && end < n - 1 && c * tau > static_cast<double>(max_lag))
        return found(-1, tau);
      // A running sum that is not a number keeps every later mask false.
      if (!starts_inside && std::isnan(running)) return found(n - 1, tau);
      // A window foreseen beyond the budget: the rest is the FFT's, rather
      // than after more rounds, each twice as wide as the last.
      if (starts_inside && end < n - 1 && foresight_lag(t, end, half_block) &&
          c * (tau + 2 * foreseen_rest(f, t)) > static_cast<double>(max_lag))
        return found(-1, tau);
    }
  }
  if (end < n - 1) return found(-1, tau);
  return starts_inside ? found(0, tau_0) : found(n - 1, tau);
}

double statistical_inefficiency(std::span<const double> a,
                                std::span<const double> b, double covariance,
                                inefficiency_rule rule, int threads) {
  const std::int64_t n = length_of(a);
  const std::int64_t half_block = block_width();
  const std::int64_t round = lags_per_round(n, threads, half_block);
  if (b.empty()) {
    return inefficiency_sum(
        half_block, round,
        [&](std::int64_t first, std::int64_t last, double* numerators, int on) {
          lag_sums(a.data(), n, first, last, numerators, on);
          // Each term a(j)·a(j + t) twice: twice the sum, exactly.
          for (std::int64_t i = 0; i <= last - first; ++i) numerators[i] *= 2;
        },
        n, covariance, rule, threads);
  }
  // Σ a(j)·b(j + t) is the lag n + t sum of a joined to b, and
  // Σ b(j)·a(j + t) that of b joined to a.
  const std::vector<double> ab = joined(a, b);
  const std::vector<double> ba = joined(b, a);
  std::vector<double> other(static_cast<std::size_t>(round));
  return inefficiency_sum(
      half_block, round,
      [&](std::int64_t first, std::int64_t last, double* numerators, int on) {
        lag_sums(ab.data(), 2 * n, n + first, n + last, numerators, on);
        lag_sums(ba.data(), 2 * n, n + first, n + last, other.data(), on);
        for (std::int64_t i = 0; i <= last - first; ++i)
          numerators[i] += other[static_cast<std::size_t>(i)];
      },
      n, covariance, rule, threads);
}

adjusted_terms adjusted_inefficiency_terms(std::span<const double> d, double mintime,
                                           std::int64_t max_lag, int threads) {
  const std::int64_t n = length_of(d);
  adjusted_terms result{{}, true};
  std::vector<double>& terms = result.terms;
  if (n < 2) return result;
  const double zero_lag = zero_lag_sum(d) / static_cast<double>(n);
  const std::int64_t half_block = block_width();
  const std::int64_t round = lags_per_round(n, threads, half_block);
  std::vector<double> sums(static_cast<std::size_t>(round));
  const std::int64_t end = std::min(n - 1, max_lag);
  double g = 1;  // the inefficiency so far, to foresee a run beyond max_lag
  for (std::int64_t first = 1, width = half_block; first <= end;
       first += width, width = std::min(round, 2 * width)) {
    const std::int64_t last = std::min(end, first + width - 1);
    lag_sums(d.data(), n, first, last, sums.data(), first == 1 ? 1 : threads);
    for (std::int64_t t = first; t <= last; ++t) {
      const double c =
          sums[static_cast<std::size_t>(t - first)] / static_cast<double>(n - t) / zero_lag;
      if (c <= 0 && static_cast<double>(t) > mintime) return result;
      terms.push_back(2.0 * c * (1.0 - static_cast<double>(t) / static_cast<double>(n)));
      if (std::isnan(terms.back())) return result;
      g += terms.back();
      // The run of an AR(1) chain ends near 1.5 to 2.5 g: beyond the budget;
      // the same foreseen from the rest of the terms.
      if (end < n - 1 && (3 * g > static_cast<double>(max_lag) ||
                          (foresight_lag(t, end, half_block) &&
                           3 * (g + 2 * foreseen_rest(c, t)) > static_cast<double>(max_lag)))) {
        result.complete = false;
        return result;
      }
    }
  }
  result.complete = end == n - 1;
  return result;
}

inefficiency_with_correlation statistical_inefficiency_multiple(
    std::span<const std::span<const double>> deviations, double variance,
    double mean_length, bool fast, bool keep_correlation, int threads) {
  std::int64_t longest = 0;
  for (const auto d : deviations) longest = std::max(longest, length_of(d));
  const std::int64_t half_block = block_width();
  const std::int64_t round = lags_per_round(longest, threads, half_block);
  std::vector<double> sums(deviations.size() * static_cast<std::size_t>(round));
  inefficiency_with_correlation result{1.0, {}};
  double& g = result.g;
  std::int64_t t = 1;
  std::int64_t step = 1;
  for (std::int64_t width = half_block; t < longest - 1; width = std::min(round, 2 * width)) {
    const std::int64_t first = t;
    const std::int64_t last = std::min(longest - 2, t + width - 1);
    for (std::size_t k = 0; k < deviations.size(); ++k) {
      const std::int64_t n = length_of(deviations[k]);
      if (first < n)
        lag_sums(deviations[k].data(), n, first, std::min(last, n - 1),
                 sums.data() + k * static_cast<std::size_t>(width), first == 1 ? 1 : threads);
    }
    for (; t <= last; t += step, step += fast ? 1 : 0) {
      double numerator = 0.0;
      double denominator = 0.0;
      for (std::size_t k = 0; k < deviations.size(); ++k) {
        const std::int64_t n = length_of(deviations[k]);
        if (t >= n) continue;
        numerator +=
            sums[k * static_cast<std::size_t>(width) + static_cast<std::size_t>(t - first)];
        denominator += static_cast<double>(n - t);
      }
      double c = numerator / denominator;
      c = c / variance;
      if (keep_correlation) result.correlation.push_back({t, c});
      if (c <= 0.0 && t > 10) {
        g = at_least_one(g);
        return result;
      }
      g += 2.0 * c * (1.0 - static_cast<double>(t) / mean_length) * static_cast<double>(step);
      if (std::isnan(g) && !keep_correlation) return result;
    }
  }
  g = at_least_one(g);
  return result;
}

}  // namespace quorv::detail
