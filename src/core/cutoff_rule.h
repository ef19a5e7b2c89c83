// Whether the leading positive run of the smoothed lag-binned function ended
// where the correlation has decayed, or where the table has run out of
// information or of bins.
#pragma once

#include "core/uneven_series.h"

namespace quorv::detail {

// The run S(1) … S(J) ends at bin J + 1 for one of three reasons: S(J + 1)
// is not positive (the correlation has decayed); the kernel 1, 2, 3, 2, 1
// of a bin J + 1 ≤ K − 2 holds no pair (the denominator of S(J + 1) is 0:
// the table has no information there); or J reached bin K − 2 of a table
// that the 1000 bins cut short (K = 1000: the span over twice the smallest
// spacing, or over three bin widths, was 1000 or more, or not a number).
// False in the last two cases, where the weights of the pairs within J
// would miss the correlated pairs beyond. `N` holds the pair counts of the
// bins, K and J as the analysis found them.
bool cutoff_resolved(const bin_counts& N, int K, int J);

}  // namespace quorv::detail
