// Exact sums for oracles: a correctly rounded sum of doubles and the exact
// product of two doubles as two, in shapes unlike the library's own.
#pragma once

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace quorv_test {

// The sum of `parts`, correctly rounded (half to even): Shewchuk's
// non-overlapping partials and the final correction of Python's math.fsum.
inline double correctly_rounded_sum(const std::vector<double>& parts) {
  std::vector<double> partials;
  for (double x : parts) {
    std::size_t i = 0;
    for (double y : partials) {
      if (std::fabs(x) < std::fabs(y)) std::swap(x, y);
      const double hi = x + y;
      const double lo = y - (hi - x);
      if (lo != 0) partials[i++] = lo;
      x = hi;
    }
    partials.resize(i);
    partials.push_back(x);
  }
  if (partials.empty()) return 0;
  std::size_t n = partials.size();
  double hi = partials[--n];
  double lo = 0;
  while (n > 0) {
    const double x = hi;
    const double y = partials[--n];
    hi = x + y;
    lo = y - (hi - x);
    if (lo != 0) break;
  }
  if (n > 0 && ((lo < 0 && partials[n - 1] < 0) || (lo > 0 && partials[n - 1] > 0))) {
    const double y = lo * 2;
    const double x = hi + y;
    if (y == x - hi) hi = x;
  }
  return hi;
}

// a·b as hi + lo exactly (Dekker's product, no fused multiply-add), for
// factors well inside the range.
inline void add_exact_product(std::vector<double>& parts, double a, double b) {
  const auto split = [](double v) {
    const double c = 134217729.0 * v;  // 2^27 + 1
    const double high = c - (c - v);
    return std::pair{high, v - high};
  };
  const double p = a * b;
  const auto [ah, al] = split(a);
  const auto [bh, bl] = split(b);
  parts.push_back(p);
  parts.push_back(((ah * bh - p) + ah * bl + al * bh) + al * bl);
}

}  // namespace quorv_test
