// Options -i and -w: read the values (and errors), print forty rows of centre and density.
#include "histogram/histogram.h"

#include <cstdio>
#include <span>
#include <vector>

#include "front/samples.h"
#include "histogram/densities.h"

namespace quorv {

namespace {

void print_densities(const density_bins& h, value_range range) {
  for (int b = 0; b < bin_count; ++b)
    std::printf("%8.6lf   %8.6lf\n", bin_centre(range, b), h[static_cast<std::size_t>(b)]);
}

}  // namespace

void histogram() {
  std::vector<double> v = new_column();
  const int n = read_samples(one_number, v.data(), nullptr, [](int) {});
  const std::span<const double> values = std::span(v).subspan(1, n);
  const value_range range = find_range(values);
  print_densities(plain_densities(values, range), range);
}

void whistogram() {
  std::vector<double> v = new_column();
  std::vector<double> e = new_column();
  const int n = read_samples(two_numbers, v.data(), e.data(), [&](int k) {
    if (e[k] == 0) error(msg_zero_error);
  });
  const std::span<const double> values = std::span(v).subspan(1, n);
  const value_range range = find_range(values);
  print_densities(weighted_densities(values, std::span(e).subspan(1, n), range), range);
}

}  // namespace quorv
