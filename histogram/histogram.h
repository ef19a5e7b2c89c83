// The forty-bin density histograms of options -i (plain) and -w (weighted
// by the inverse square of each value's error).
#pragma once

#include <array>

namespace quorv {

inline constexpr int bin_count = 40;

using density_bins = std::array<double, bin_count>;

struct value_range {
  double min;
  double max;
};

// The smallest and the largest of v[1] … v[n], in one pass from v[1].
value_range find_range(const double* v, int n);

// The bin of a value whose scaled position is a = 40/(max − min)·(v − min)·0.999999:
// floor(a) kept within 0 … 39, with a position that is not a number in bin 0.
int bin_of(double a);

// The plain histogram of v[1] … v[n]: every value adds 1/(n·w), w the bin width.
density_bins plain_densities(const double* v, int n, value_range range);

// The weighted histogram: value k adds (1/(e·e) / G)/w, G the sum of all 1/(e·e).
density_bins weighted_densities(const double* v, const double* e, int n, value_range range);

// Reads one column and prints its histogram.
void histogram();

// Reads (value, error) pairs and prints their weighted histogram; an error
// of zero ends the run as soon as its record is read.
void whistogram();

}  // namespace quorv
