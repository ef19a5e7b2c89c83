// The forty-bin densities of the plain and the weighted histogram, free of
// any input or output.
#pragma once

#include <array>
#include <span>

namespace quorv::detail {

inline constexpr int density_bin_count = 40;

using density_bins = std::array<double, density_bin_count>;

struct value_range {
  double min;
  double max;
};

// The smallest and the largest of the values, in one pass from the first.
value_range find_range(std::span<const double> v);

// The bin of a value whose scaled position is a = 40/(max − min)·(v − min)·0.999999:
// floor(a) kept within 0 … 39, with a position that is not a number in bin 0.
int bin_of(double a);

// The centre of bin b: min + (b + 0.5)/40·(max − min).
double bin_centre(value_range range, int b);

// The plain histogram: every value adds 1/(n·w), w the bin width. When a
// value is not a finite number no bin can be trusted, and every density is
// not a number.
density_bins plain_densities(std::span<const double> v, value_range range);

// The weighted histogram: value k adds (1/(e·e) / G)/w, G the sum of all
// 1/(e·e). Every density is not a number when a value is not a finite
// number, as it is when an error is not a number.
density_bins weighted_densities(std::span<const double> v, std::span<const double> e,
                                value_range range);

}  // namespace quorv::detail
