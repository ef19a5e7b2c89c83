// The least-squares slope of a column against its positions.
#include "core/drift.h"

namespace quorv::detail {

double transient(double sum_kx, std::int64_t n, double mean) {
  return (sum_kx / n - (n + 1) * 0.5 * mean) /
         ((n + 0.5) * (n + 1) / 3 - 0.25 * (n + 1) * (n + 1));
}

}  // namespace quorv::detail
