// The statistical inefficiencies of all tails of a series from shared suffix
// sums, one pass per lag over the tails still summing.
#include "compat/equilibration.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace quorv::detail {

namespace {

// The reference of the deviations: the mean of the finite values of the
// last half (0 when it has none). Any finite value gives the right sums; one
// near a tail's own mean keeps its corrections small, and a value that is
// not a finite number then spoils only the tails that hold it.
double reference_mean(std::span<const double> x) {
  double sum = 0;
  std::int64_t count = 0;
  for (std::size_t j = x.size() / 2; j < x.size(); ++j) {
    if (std::isfinite(x[j])) {
      sum += x[j];
      ++count;
    }
  }
  return count > 0 ? sum / static_cast<double>(count) : 0.0;
}

// s(j) = v(j) + v(j + 1) + … + v(T − 1), added from the end, s(T) = 0.
template <class Term>
std::vector<double> suffix_sums(std::int64_t size, Term term) {
  std::vector<double> sums(static_cast<std::size_t>(size) + 1, 0.0);
  for (std::int64_t j = size - 1; j >= 0; --j)
    sums[static_cast<std::size_t>(j)] = sums[static_cast<std::size_t>(j) + 1] + term(j);
  return sums;
}

// A tail whose mean lies further than 1000 of its own standard deviations
// from the reference (a tail that jumps to a new, nearly constant level):
// its variance and products from the shared sums are differences of numbers
// shift²/variance times larger, which lose as many digits; beyond 10^6 it
// is summed on its own instead, keeping ten digits or more.
constexpr double cancelling_ratio = 1e6;

bool cancels(double shift, double variance) { return shift * shift > cancelling_ratio * variance; }

// g of x(start) … x(T − 1) summed on its own, as a restart would: its
// deviations from its own mean and their mean square.
double tail_inefficiency(std::span<const double> x, std::int64_t start, inefficiency_rule rule) {
  const std::span<const double> tail = x.subspan(static_cast<std::size_t>(start));
  double sum = 0;
  for (const double v : tail) sum += v;
  const double mean = sum / static_cast<double>(tail.size());
  std::vector<double> d(tail.size());
  double squares = 0;
  for (std::size_t j = 0; j < tail.size(); ++j) {
    d[j] = tail[j] - mean;
    squares += d[j] * d[j];
  }
  return statistical_inefficiency(d, {}, squares / static_cast<double>(tail.size()), rule);
}

// A tail x(start) … x(T − 1) whose sum is still running.
struct tail_sum {
  std::int64_t start;
  double shift;     // its mean less the reference
  double variance;  // the mean of its squared deviations from its own mean
  double g;
};

}  // namespace

std::vector<double> equilibration_inefficiencies(std::span<const double> x, std::int64_t skip,
                                                 std::int64_t constant_from,
                                                 inefficiency_rule rule) {
  const auto size = static_cast<std::int64_t>(x.size());
  const std::int64_t limit = std::min(constant_from, size - 1);
  std::vector<double> g(static_cast<std::size_t>(limit > 0 ? (limit + skip - 1) / skip : 0));
  if (g.empty()) return g;

  const double reference = reference_mean(x);
  std::vector<double> e(x.size());
  for (std::size_t j = 0; j < x.size(); ++j) e[j] = x[j] - reference;
  const auto at = [](const std::vector<double>& v, std::int64_t i) {
    return v[static_cast<std::size_t>(i)];
  };
  const std::vector<double> sum_e = suffix_sums(size, [&](std::int64_t j) { return at(e, j); });
  const std::vector<double> sum_e2 =
      suffix_sums(size, [&](std::int64_t j) { return at(e, j) * at(e, j); });

  std::vector<tail_sum> running;  // in increasing start
  for (std::int64_t s = 0; s < limit; s += skip) {
    const auto n = static_cast<double>(size - s);
    const double shift = at(sum_e, s) / n;
    const double variance = at(sum_e2, s) / n - shift * shift;
    if (cancels(shift, variance))
      g[static_cast<std::size_t>(s / skip)] = tail_inefficiency(x, s, rule);
    else
      running.push_back({s, shift, variance, 1.0});
  }
  const auto finish = [&](const tail_sum& tail) {
    g[static_cast<std::size_t>(tail.start / skip)] = tail.g < 1.0 ? 1.0 : tail.g;
  };

  for (std::int64_t t = 1, step = 1; !running.empty(); t += step, step += rule.fast ? 1 : 0) {
    // A tail of n values sums the lags below n − 1 only.
    while (!running.empty() && running.back().start >= size - 1 - t) {
      finish(running.back());
      running.pop_back();
    }
    // One pass down the series: the products of lag t from the end down to
    // each tail's start, the tails taken from the last; the ones that go on
    // are packed towards the end, in the same order.
    double products = 0;
    std::int64_t j = size - 1 - t;
    std::size_t kept = running.size();
    for (std::size_t i = running.size(); i-- > 0;) {
      tail_sum tail = running[i];
      for (; j >= tail.start; --j) products += at(e, j) * at(e, j + t);
      const std::int64_t n = size - tail.start;
      const std::int64_t pairs = n - t;
      // Σ (e(j) − shift)·(e(j + t) − shift) over j = start … T − 1 − t.
      const double head_sum = at(sum_e, tail.start) - at(sum_e, size - t);
      const double lagged_sum = at(sum_e, tail.start + t);
      const double sum = products - tail.shift * (head_sum + lagged_sum) +
                         static_cast<double>(pairs) * tail.shift * tail.shift;
      const double c = 2 * sum / (2.0 * static_cast<double>(pairs) * tail.variance);
      if (c <= 0.0 && static_cast<double>(t) > rule.mintime) {
        finish(tail);
        continue;
      }
      tail.g += 2.0 * c * (1.0 - static_cast<double>(t) / static_cast<double>(n)) *
                static_cast<double>(step);
      if (std::isnan(tail.g)) {
        finish(tail);
        continue;
      }
      running[--kept] = tail;
    }
    running.erase(running.begin(), running.begin() + static_cast<std::ptrdiff_t>(kept));
  }
  return g;
}

}  // namespace quorv::detail
