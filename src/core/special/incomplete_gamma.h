// The regularised incomplete gamma functions P(a, x) and Q(a, x), for the
// Γ-method's replica test (the probability of a χ² at least as large).
#pragma once

namespace quorv::detail {

// The regularised incomplete gamma functions P(a, x) = γ(a, x)/Γ(a) and
// Q(a, x) = 1 − P(a, x) = Γ(a, x)/Γ(a), for a > 0 and x ≥ 0 (NaN
// otherwise): the series of γ below x = a + 1 and the continued fraction of
// Γ(a, x) above it (Numerical Recipes' gammp and gammq), each to a relative
// step below the double epsilon 2^−52, so that the one not computed
// directly is 1 minus the other; NaN when either fails to converge.
double regularised_gamma_p(double a, double x);
double regularised_gamma_q(double a, double x);

}  // namespace quorv::detail
