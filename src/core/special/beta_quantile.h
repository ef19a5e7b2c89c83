// The regularised incomplete beta function and its inverse, for the Monte
// Carlo error of a quantile (the quantiles of a beta distribution of the
// indicators' effective sample size).
#pragma once

namespace quorv::detail {

// I_x(a, b), the probability that a beta(a, b) variable falls below x, for
// a, b > 0 and x in [0, 1] (NaN otherwise): the continued fraction of
// Numerical Recipes' betai, taken on the side of the mean where it
// converges fast, to a relative step below the double epsilon.
double regularised_beta(double x, double a, double b);

// The x in [0, 1] with I_x(a, b) = p, for p in [0, 1] and a, b > 0 (NaN
// otherwise): Newton's steps from the normal approximation, kept inside a
// bracket that bisection narrows when a step leaves it.
double beta_quantile(double p, double a, double b);

}  // namespace quorv::detail
