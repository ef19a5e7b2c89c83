// The regularised incomplete beta function by its continued fraction, and
// its inverse by safeguarded Newton steps.
#include "core/special/beta_quantile.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/special/normal_quantile.h"

namespace quorv::detail {

namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
constexpr double epsilon = std::numeric_limits<double>::epsilon();

// ln B(a, b). lgamma_r leaves the C library's global signgam alone, so that
// calls from several threads do not race on it.
double log_beta(double a, double b) {
  int sign = 0;
  return ::lgamma_r(a, &sign) + ::lgamma_r(b, &sign) - ::lgamma_r(a + b, &sign);
}

// ln(x^a·(1 − x)^b / B(a, b)).
double log_front(double x, double a, double b) {
  return a * std::log(x) + b * std::log1p(-x) - log_beta(a, b);
}

// The continued fraction of I_x(a, b)·a/front by the modified Lentz method;
// it converges fast for x < (a + 1)/(a + b + 2).
double beta_fraction(double x, double a, double b) {
  constexpr double tiny = 1e-300;
  const auto limit = static_cast<std::int64_t>(200 + 20 * std::sqrt(std::fmax(a, b)));
  double c = 1;
  double d = 1 - (a + b) * x / (a + 1);
  if (std::fabs(d) < tiny) d = tiny;
  d = 1 / d;
  double h = d;
  for (std::int64_t m = 1; m <= limit; ++m) {
    const auto k = static_cast<double>(m);
    const double even = k * (b - k) * x / ((a + 2 * k - 1) * (a + 2 * k));
    d = 1 + even * d;
    if (std::fabs(d) < tiny) d = tiny;
    c = 1 + even / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1 / d;
    h *= d * c;
    const double odd = -(a + k) * (a + b + k) * x / ((a + 2 * k) * (a + 2 * k + 1));
    d = 1 + odd * d;
    if (std::fabs(d) < tiny) d = tiny;
    c = 1 + odd / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1 / d;
    const double step = d * c;
    h *= step;
    if (std::fabs(step - 1) < epsilon) return h;
  }
  return not_a_number;
}

// x^(a−1)·(1 − x)^(b−1)/B(a, b).
double beta_density(double x, double a, double b) {
  return std::exp((a - 1) * std::log(x) + (b - 1) * std::log1p(-x) - log_beta(a, b));
}

}  // namespace

double regularised_beta(double x, double a, double b) {
  if (!(a > 0 && b > 0 && x >= 0 && x <= 1)) return not_a_number;
  if (x == 0 || x == 1) return x;
  if (x < (a + 1) / (a + b + 2)) return std::exp(log_front(x, a, b)) * beta_fraction(x, a, b) / a;
  return 1 - std::exp(log_front(1 - x, b, a)) * beta_fraction(1 - x, b, a) / b;
}

double beta_quantile(double p, double a, double b) {
  if (!(a > 0 && b > 0 && p >= 0 && p <= 1)) return not_a_number;
  if (p == 0 || p == 1) return p;
  const double mean = a / (a + b);
  const double spread = std::sqrt(a * b / ((a + b) * (a + b) * (a + b + 1)));
  double low = 0;
  double high = 1;
  double x = mean + normal_quantile(p) * spread;
  if (!(x > low && x < high)) x = mean;
  for (int step = 0; step < 200; ++step) {
    const double excess = regularised_beta(x, a, b) - p;
    if (std::isnan(excess)) return not_a_number;
    if (excess == 0) return x;
    (excess < 0 ? low : high) = x;
    double next = x - excess / beta_density(x, a, b);
    if (!(next > low && next < high)) next = low / 2 + high / 2;
    if (std::fabs(next - x) <= 4 * epsilon * x || high - low <= 4 * epsilon * x) return next;
    x = next;
  }
  return x;
}

}  // namespace quorv::detail
