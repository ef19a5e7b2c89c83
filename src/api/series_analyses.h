// The series analyses as the program and the library both run them: the
// evenly spaced summary in two stages, so that a caller can show the figures that need no lag
// sums before the lags are summed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quorv/quorv.hpp"

namespace quorv::detail {

// The part of the evenly spaced summary that one pass over the values gives.
struct series_moments {
  std::int64_t count;
  double mean;
  double variance;
  double plain_error;
  double transient;
};

// Throws data_error("not enough data") for n < 2.
series_moments moments_of(std::span<const double> values);

// The summary of `values`, whose moments are `moments`, the lags summed on
// up to `threads` threads (≥ 1; the same bits on any number).
series_summary summary_of_series(std::span<const double> values,
                                 const series_moments& moments, int threads = 1);

// c(0) … c(max_lag); std::invalid_argument for a max_lag outside 0 … n − 1.
std::vector<double> autocorrelation_of(std::span<const double> values,
                                       std::int64_t max_lag, int threads = 1);

uneven_summary summary_of_uneven_series(std::span<const double> times,
                                        std::span<const double> values,
                                        std::optional<double> bin_width);

}  // namespace quorv::detail
