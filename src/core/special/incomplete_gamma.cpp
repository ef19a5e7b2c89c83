// The regularised incomplete gamma functions: the series of γ(a, x) and the
// continued fraction of Γ(a, x), each to a relative step below the epsilon.
#include "core/special/incomplete_gamma.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace quorv::detail {

namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// A bound well beyond the terms that converge, so that a result that does
// not converge is NaN instead of a hang: the series and the fraction need
// about 10·sqrt(a) terms near x = a.
std::int64_t iteration_limit(double a) { return 100 + static_cast<std::int64_t>(20 * std::sqrt(a)); }

// ln(x^a·e^−x / Γ(a)). lgamma_r leaves the C library's global signgam alone,
// so that calls from several threads do not race on it.
double log_prefactor(double a, double x) {
  int sign = 0;
  return -x + a * std::log(x) - ::lgamma_r(a, &sign);
}

// γ(a, x)/Γ(a) from its series, for x < a + 1.
double lower_series(double a, double x) {
  constexpr double epsilon = std::numeric_limits<double>::epsilon();
  double denominator = a;
  double term = 1 / a;
  double sum = term;
  const std::int64_t limit = iteration_limit(a);
  for (std::int64_t k = 0; k < limit; ++k) {
    denominator += 1;
    term *= x / denominator;
    sum += term;
    if (std::fabs(term) < std::fabs(sum) * epsilon) return sum * std::exp(log_prefactor(a, x));
  }
  return not_a_number;
}

// Γ(a, x)/Γ(a) from its continued fraction, by the modified Lentz method,
// for x ≥ a + 1.
double upper_fraction(double a, double x) {
  constexpr double epsilon = std::numeric_limits<double>::epsilon();
  constexpr double tiny = 1e-300;
  double b = x + 1 - a;
  double c = 1 / tiny;
  double d = 1 / b;
  double h = d;
  const std::int64_t limit = iteration_limit(a);
  for (std::int64_t i = 1; i < limit; ++i) {
    const auto id = static_cast<double>(i);
    const double an = -id * (id - a);
    b += 2;
    d = an * d + b;
    if (std::fabs(d) < tiny) d = tiny;
    c = b + an / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1 / d;
    const double step = d * c;
    h *= step;
    if (std::fabs(step - 1) <= epsilon) return std::exp(log_prefactor(a, x)) * h;
  }
  return not_a_number;
}

bool outside_domain(double a, double x) { return !(a > 0 && std::isfinite(a) && x >= 0); }

}  // namespace

double regularised_gamma_p(double a, double x) {
  if (outside_domain(a, x)) return not_a_number;
  if (x == 0) return 0;
  if (std::isinf(x)) return 1;
  return x < a + 1 ? lower_series(a, x) : 1 - upper_fraction(a, x);
}

double regularised_gamma_q(double a, double x) {
  if (outside_domain(a, x)) return not_a_number;
  if (x == 0) return 1;
  if (std::isinf(x)) return 0;
  return x < a + 1 ? 1 - lower_series(a, x) : upper_fraction(a, x);
}

}  // namespace quorv::detail
