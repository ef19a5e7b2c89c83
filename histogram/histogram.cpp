// Plain and weighted density histograms over forty equal bins spanning the data.
#include "histogram/histogram.h"

#include <cstdio>
#include <emmintrin.h>
#include <vector>

#include "front/samples.h"

namespace quorv {

namespace {

// Shrinks every position by a millionth so that the largest value stays in
// the last bin and a value on an inner boundary falls in the lower bin.
constexpr double inside_factor = 0.999999;

// 40/(max − min): the first factor of every value's scaled position.
double scale_of(value_range range) { return bin_count / (range.max - range.min); }

// The bin of v, its position formed in the order given: the factor last.
int bin_of_value(double v, value_range range, double scale) {
  return bin_of(scale * (v - range.min) * inside_factor);
}

// Adds amount(k) to the bin of every value v[k], k = 1 … n, in input order.
template <class Amount>
density_bins fill_bins(const double* v, int n, value_range range, Amount amount) {
  density_bins h{};
  const double scale = scale_of(range);
  for (int k = 1; k <= n; ++k)
    h[static_cast<std::size_t>(bin_of_value(v[k], range, scale))] += amount(k);
  return h;
}

using bin_counts = std::array<int, bin_count>;

// How many of v[1] … v[n] fall in each bin. Four tallies take the values in
// turn, so that a run of values in one bin does not wait on each
// increment in memory; integers add up exactly in any order.
bin_counts count_bins(const double* v, int n, value_range range) {
  constexpr int tallies = 4;
  std::array<bin_counts, tallies> tally{};
  const double scale = scale_of(range);
  for (int k = 1; k <= n; ++k)
    ++tally[static_cast<std::size_t>(k % tallies)]
           [static_cast<std::size_t>(bin_of_value(v[k], range, scale))];
  bin_counts counts{};
  for (const bin_counts& t : tally)
    for (std::size_t b = 0; b < counts.size(); ++b) counts[b] += t[b];
  return counts;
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
  // A clamp by one maximum and one minimum instruction instead of two
  // branches, which data such as small integers would often mispredict
  // (g++ keeps the branches for the same comparisons written in C++).
  // maxsd(a, 0) is a > 0 ? a : 0, so a position that is not a number lands
  // in bin 0; minsd(x, 39) is x < 39 ? x : 39.
  const __m128d above = _mm_max_sd(_mm_set_sd(a), _mm_setzero_pd());
  const __m128d inside = _mm_min_sd(above, _mm_set_sd(bin_count - 1));
  return _mm_cvttsd_si32(inside);
}

density_bins plain_densities(const double* v, int n, value_range range) {
  const double amount = bin_count / ((range.max - range.min) * n);
  // Every value adds the same amount, so the sum of a bin depends only on
  // how many values it holds: the same additions of the same terms, made
  // bin by bin instead of each waiting on the bin of the value before.
  const bin_counts counts = count_bins(v, n, range);
  density_bins h{};
  for (std::size_t b = 0; b < h.size(); ++b)
    for (int c = 0; c < counts[b]; ++c) h[b] += amount;
  return h;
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
