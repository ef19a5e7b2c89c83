// The drift of a series: its least-squares slope per record, printed as transient.
#pragma once

#include <cstdint>

namespace quorv::detail {

// The slope of x against the positions 1 … n, from sum_kx = Σ k·x(k) and
// the mean of x. The denominator is (n·n − 1)/12, written as the sums give it.
double transient(double sum_kx, std::int64_t n, double mean);

}  // namespace quorv::detail
