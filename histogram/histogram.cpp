// Plain and weighted density histograms over forty equal bins spanning the data.
#include "histogram/histogram.h"

#include <cstdio>
#include <vector>

#include "front/samples.h"

namespace quorv {

namespace {

// Shrinks every position by a millionth so that the largest value stays in
// the last bin and a value on an inner boundary falls in the lower bin.
constexpr double inside_factor = 0.999999;

// 40/(max − min): the first factor of every value's scaled position.
double scale_of(value_range range) { return bin_count / (range.max - range.min); }

// Adds amount(k) to the bin of every value v[k], k = 1 … n, in input order.
template <class Amount>
density_bins fill_bins(const double* v, int n, value_range range, Amount amount) {
  density_bins h{};
  const double scale = scale_of(range);
  for (int k = 1; k <= n; ++k) {
    const double a = scale * (v[k] - range.min) * inside_factor;
    h[static_cast<std::size_t>(bin_of(a))] += amount(k);
  }
  return h;
}

void print_densities(const density_bins& h, value_range range) {
  for (int b = 0; b < bin_count; ++b)
    std::printf("%8.6lf   %8.6lf\n", range.min + (b + 0.5) / bin_count * (range.max - range.min),
                h[static_cast<std::size_t>(b)]);
}

}  // namespace

// Out of line: inlined into the histograms, g++ kept the minimum in memory
// and every step waited for the store of the one before.
[[gnu::noinline]] value_range find_range(const double* v, int n) {
  double min = v[1];
  double max = v[1];
  for (int k = 2; k <= n; ++k) {
    if (v[k] < min) min = v[k];
    if (v[k] > max) max = v[k];
  }
  return {min, max};
}

int bin_of(double a) {
  if (!(a > 0)) return 0;  // also a position that is not a number
  if (a >= bin_count - 1) return bin_count - 1;
  return static_cast<int>(a);
}

density_bins plain_densities(const double* v, int n, value_range range) {
  const double amount = bin_count / ((range.max - range.min) * n);
  return fill_bins(v, n, range, [amount](int) { return amount; });
}

density_bins weighted_densities(const double* v, const double* e, int n, value_range range) {
  double weights = 1 / (e[1] * e[1]);
  for (int k = 2; k <= n; ++k) weights += 1 / (e[k] * e[k]);
  const double width = range.max - range.min;
  return fill_bins(v, n, range,
                   [&](int k) { return bin_count / (e[k] * e[k] * weights * width); });
}

void histogram() {
  std::vector<double> v = new_column();
  const int n = read_samples(one_number, v.data(), nullptr, [](int) {});
  const value_range range = find_range(v.data(), n);
  print_densities(plain_densities(v.data(), n, range), range);
}

void whistogram() {
  std::vector<double> v = new_column();
  std::vector<double> e = new_column();
  const int n = read_samples(two_numbers, v.data(), e.data(), [&](int k) {
    if (e[k] == 0) error(msg_zero_error);
  });
  const value_range range = find_range(v.data(), n);
  print_densities(weighted_densities(v.data(), e.data(), n, range), range);
}

}  // namespace quorv
