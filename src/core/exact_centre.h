// The mean of values to about one rounding of the exact mean, and the
// deviations from it: what variances and autocovariances of values far from
// zero need to keep their digits.
#pragma once

#include <cmath>
#include <cstdint>

namespace quorv::detail {

// The mean as high + low: the plain mean, and the mean of the deviations
// from it, which are exact for values near it (Sterbenz), so that a
// deviation taken as (v − high) − low is that from the exact mean to about
// one rounding. A mean that is not finite has low = 0.
struct centre {
  double high;
  double low;
};

inline centre centre_of(const double* v, std::int64_t count) {
  double sum = 0;
  for (std::int64_t i = 0; i < count; ++i) sum += v[i];
  const double mean = sum / static_cast<double>(count);
  if (!std::isfinite(mean)) return {mean, 0};
  double rest = 0;
  for (std::int64_t i = 0; i < count; ++i) rest += v[i] - mean;
  return {mean, rest / static_cast<double>(count)};
}

inline double deviation(double v, const centre& c) { return (v - c.high) - c.low; }

}  // namespace quorv::detail
