// Sokal's window and the statistical inefficiencies, from the exact lag sums
// a block of lags at a time, stopped at the block where their rule stops.
#include "compat/peer_correlation_times.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "core/lag_sums.h"

namespace quorv::detail {

namespace {

std::int64_t length_of(std::span<const double> d) { return static_cast<std::int64_t>(d.size()); }

double zero_lag_sum(std::span<const double> d) {
  double sum = 0;
  for (const double v : d) sum += v * v;
  return sum;
}

// The lags are summed in blocks half as wide as the form's widest: they
// cost about as much per lag (4 to 10 % more at 512 bits), and the lags
// summed past a window or the end of a run, which are lost, are half as
// many (a window of 95 lags takes 128 instead of 192).
std::int64_t block_width() {
  return std::max<std::int64_t>(1, lag_block() / 2);
}

double at_least_one(double g) { return g < 1.0 ? 1.0 : g; }

// The sum of g over the lags of `rule`, the numerators of C(t), 2·(n − t)
// times the covariance over it, formed by `numerators(first, last, out)` a
// block of lags at a time; a fast rule skips the blocks that hold none of
// its lags. `width` lags at a time (block_width(), read once by the caller
// that sizes its own buffers with it).
template <class Numerators>
double inefficiency_sum(std::int64_t width, Numerators&& numerators, std::int64_t n,
                        double covariance, inefficiency_rule rule) {
  std::vector<double> numerator(static_cast<std::size_t>(width));
  double g = 1.0;
  std::int64_t t = 1;
  std::int64_t step = 1;
  while (t < n - 1) {
    const std::int64_t first = t;
    const std::int64_t last = std::min(n - 2, t + width - 1);
    numerators(first, last, numerator.data());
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

std::vector<double> lag_sums_to_end(std::span<const double> d) {
  const std::int64_t n = length_of(d);
  std::vector<double> sums(d.size());
  if (n == 0) return sums;
  sums[0] = zero_lag_sum(d);
  if (n > 1) lag_sums(d.data(), n, 1, n - 1, sums.data() + 1);
  return sums;
}

sokal_estimate sokal_window(std::span<const double> deviations,
                            std::int64_t walkers, double c) {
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
  const std::int64_t width = block_width();
  std::vector<double> sums(static_cast<std::size_t>(walkers * width));
  for (std::int64_t first = 1; first < n; first += width) {
    const std::int64_t last = std::min(n - 1, first + width - 1);
    for (std::int64_t k = 0; k < walkers; ++k)
      lag_sums(row(k).data(), n, first, last, sums.data() + k * width);
    for (std::int64_t t = first; t <= last; ++t) {
      running += walker_mean(sums.data() + (t - first), width);
      tau = 2.0 * running - 1.0;
      if ((static_cast<double>(t) < c * tau) != starts_inside)
        return starts_inside ? found(t, tau) : found(0, tau_0);
      // A running sum that is not a number keeps every later mask false.
      if (!starts_inside && std::isnan(running)) return found(n - 1, tau);
    }
  }
  return starts_inside ? found(0, tau_0) : found(n - 1, tau);
}

double statistical_inefficiency(std::span<const double> a,
                                std::span<const double> b, double covariance,
                                inefficiency_rule rule) {
  const std::int64_t n = length_of(a);
  const std::int64_t width = block_width();
  if (b.empty()) {
    return inefficiency_sum(
        width,
        [&](std::int64_t first, std::int64_t last, double* numerators) {
          lag_sums(a.data(), n, first, last, numerators);
          // Each term a(j)·a(j + t) twice: twice the sum, exactly.
          for (std::int64_t i = 0; i <= last - first; ++i) numerators[i] *= 2;
        },
        n, covariance, rule);
  }
  // Σ a(j)·b(j + t) is the lag n + t sum of a joined to b, and
  // Σ b(j)·a(j + t) that of b joined to a.
  const std::vector<double> ab = joined(a, b);
  const std::vector<double> ba = joined(b, a);
  std::vector<double> other(static_cast<std::size_t>(width));
  return inefficiency_sum(
      width,
      [&](std::int64_t first, std::int64_t last, double* numerators) {
        lag_sums(ab.data(), 2 * n, n + first, n + last, numerators);
        lag_sums(ba.data(), 2 * n, n + first, n + last, other.data());
        for (std::int64_t i = 0; i <= last - first; ++i)
          numerators[i] += other[static_cast<std::size_t>(i)];
      },
      n, covariance, rule);
}

std::vector<double> adjusted_inefficiency_terms(std::span<const double> d,
                                                double mintime) {
  const std::int64_t n = length_of(d);
  std::vector<double> terms;
  if (n < 2) return terms;
  const double zero_lag = zero_lag_sum(d) / static_cast<double>(n);
  const std::int64_t width = block_width();
  std::vector<double> sums(static_cast<std::size_t>(width));
  for (std::int64_t first = 1; first < n; first += width) {
    const std::int64_t last = std::min(n - 1, first + width - 1);
    lag_sums(d.data(), n, first, last, sums.data());
    for (std::int64_t t = first; t <= last; ++t) {
      const double c =
          sums[static_cast<std::size_t>(t - first)] / static_cast<double>(n - t) / zero_lag;
      if (c <= 0 && static_cast<double>(t) > mintime) return terms;
      terms.push_back(2.0 * c * (1.0 - static_cast<double>(t) / static_cast<double>(n)));
      if (std::isnan(terms.back())) return terms;
    }
  }
  return terms;
}

inefficiency_with_correlation statistical_inefficiency_multiple(
    std::span<const std::span<const double>> deviations, double variance,
    double mean_length, bool fast, bool keep_correlation) {
  std::int64_t longest = 0;
  for (const auto d : deviations) longest = std::max(longest, length_of(d));
  const std::int64_t width = block_width();
  std::vector<double> sums(deviations.size() * static_cast<std::size_t>(width));
  inefficiency_with_correlation result{1.0, {}};
  double& g = result.g;
  std::int64_t t = 1;
  std::int64_t step = 1;
  while (t < longest - 1) {
    const std::int64_t first = t;
    const std::int64_t last = std::min(longest - 2, t + width - 1);
    for (std::size_t k = 0; k < deviations.size(); ++k) {
      const std::int64_t n = length_of(deviations[k]);
      if (first < n)
        lag_sums(deviations[k].data(), n, first, std::min(last, n - 1),
                 sums.data() + k * static_cast<std::size_t>(width));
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
