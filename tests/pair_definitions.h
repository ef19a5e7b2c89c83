// The pair loops of the unevenly spaced series by their definitions: every
// pair in order of i, then j, by the rules as written. The oracle that the
// tests and the differential fuzzer hold every form of the loops to.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "core/uneven_series.h"

namespace quorv::detail {

inline void bin_by_definition(const std::vector<double>& t, const std::vector<double>& dy,
                              double var, lag_bins bins, bin_sums& A, bin_counts& N) {
  const std::size_t n = t.size();
  for (std::size_t i = 0; i + 1 < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      const double lag = t[j] - t[i];
      if (!(lag < bins.count * bins.width)) break;
      const double b = std::floor(lag / bins.width);
      if (!(b >= 0 && b <= MAX_BINS)) continue;
      A[static_cast<std::size_t>(b)] += dy[i] * dy[j] / var;
      N[static_cast<std::size_t>(b)] += 1;
    }
  }
}

inline std::vector<double> weights_by_definition(const std::vector<double>& t, double dt,
                                                 const bin_sums& S, int J) {
  const std::size_t n = t.size();
  std::vector<double> W(n, 1);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      const double q = (t[j] - t[i]) / dt;
      if (std::isnan(q)) {
        W[i] = W[j] = std::numeric_limits<double>::quiet_NaN();
        continue;
      }
      const double b = std::floor(q);
      if (b >= 0 && b <= J) {
        W[i] += S[static_cast<std::size_t>(b)];
        W[j] += S[static_cast<std::size_t>(b)];
      }
    }
  }
  return W;
}

}  // namespace quorv::detail
