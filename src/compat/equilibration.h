// The statistical inefficiency of every tail x(s) … x(T − 1) of a series at
// once, for the detection of its equilibrated part: the candidate starts
// share their lag sums.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "compat/peer_correlation_times.h"

namespace quorv::detail {

// g(s) for s = 0, skip, 2·skip, … below min(constant_from, T − 1), as
// statistical_inefficiency gives it for the deviations of x(s) … x(T − 1)
// from their own mean, with covariance the mean of their squares. From
// constant_from on the tails are constant, which the caller knows how to
// treat; the tails before it must not be constant.
//
// Each tail's sums come from one pass over the series per lag, from its
// end down to the first start still summing: suffix sums over the products
// e(j)·e(j + t) of the deviations e from one reference (the mean of the
// last half, near the mean of every tail that starts in the equilibrated
// part), corrected for the tail's own mean. A tail drops out when its rule
// stops it, so the cost is O(T·L), L the number of lags of the longest
// sum, instead of O(T²·L) for a restart at every start. A tail whose mean
// lies more than 1000 of its own standard deviations from the reference,
// where those sums would cancel to few digits, is summed on its own instead
// (O(n·L) for each such tail). Requires skip ≥ 1.
std::vector<double> equilibration_inefficiencies(std::span<const double> x, std::int64_t skip,
                                                 std::int64_t constant_from,
                                                 inefficiency_rule rule);

}  // namespace quorv::detail
