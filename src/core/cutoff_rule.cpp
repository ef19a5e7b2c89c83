// The rule that tells a resolved cut-off of the lag-binned function from one
// that the table's reach or its empty bins imposed.
#include "core/cutoff_rule.h"

#include <cstddef>

namespace quorv::detail {

namespace {

// The counts are never negative, so the kernel's weighted count, the
// denominator of S(b), is 0 exactly when the five bins around b are empty.
bool kernel_holds_no_pairs(const bin_counts& N, int b) {
  for (int k = b - 2; k <= b + 2; ++k)
    if (N[static_cast<std::size_t>(k)] != 0) return false;
  return true;
}

}  // namespace

bool cutoff_resolved(const bin_counts& N, int K, int J) {
  // K below 1000 is the truncated span per two spacings; 1000 is the cap.
  if (K == MAX_BINS && J >= K - 2) return false;
  const int end = J + 1;  // the bin whose S stopped the run
  // S(0) and S(1) always count the n zero-lag pairs; bins past K − 2 are
  // not computed and end the run as the table's own end.
  if (end < 2 || end > K - 2) return true;
  return !kernel_holds_no_pairs(N, end);
}

}  // namespace quorv::detail
