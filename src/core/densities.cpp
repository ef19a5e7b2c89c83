// Plain and weighted density histograms over forty equal bins spanning the data.
#include "core/densities.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace quorv::detail {

namespace {

// Shrinks every position by a millionth so that the largest value stays in
// the last bin and a value on an inner boundary falls in the lower bin.
constexpr double inside_factor = 0.999999;

bool all_finite(std::span<const double> v) {
  return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

density_bins not_a_number_bins() {
  density_bins h{};
  h.fill(std::numeric_limits<double>::quiet_NaN());
  return h;
}

// Adds amount(k) to the bin of every value v[k], in input order.
template <class Amount>
density_bins fill_bins(std::span<const double> v, value_range range, Amount amount) {
  density_bins h{};
  const double scale = density_bin_count / (range.max - range.min);
  for (std::size_t k = 0; k < v.size(); ++k)
    h[static_cast<std::size_t>(bin_of(scale * (v[k] - range.min) * inside_factor))] += amount(k);
  return h;
}

}  // namespace

value_range find_range(std::span<const double> v) {
  value_range range{v[0], v[0]};
  for (std::size_t k = 1; k < v.size(); ++k) {
    if (v[k] < range.min) range.min = v[k];
    if (v[k] > range.max) range.max = v[k];
  }
  return range;
}

int bin_of(double a) {
  if (!(a > 0)) return 0;  // not a number too
  if (!(a < density_bin_count - 1)) return density_bin_count - 1;
  return static_cast<int>(a);
}

double bin_centre(value_range range, int b) {
  return range.min + (b + 0.5) / density_bin_count * (range.max - range.min);
}

density_bins plain_densities(std::span<const double> v, value_range range) {
  if (!all_finite(v)) return not_a_number_bins();
  const double amount = density_bin_count / ((range.max - range.min) * static_cast<double>(v.size()));
  return fill_bins(v, range, [amount](std::size_t) { return amount; });
}

density_bins weighted_densities(std::span<const double> v, std::span<const double> e,
                                value_range range) {
  if (!all_finite(v)) return not_a_number_bins();
  double weights = 1 / (e[0] * e[0]);
  for (std::size_t k = 1; k < e.size(); ++k) weights += 1 / (e[k] * e[k]);
  const double width = range.max - range.min;
  return fill_bins(v, range,
                   [&](std::size_t k) { return density_bin_count / (e[k] * e[k] * weights * width); });
}

}  // namespace quorv::detail
