// The regularised incomplete gamma functions against closed forms and at
// the edges of their domain.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/special/incomplete_gamma.h"

namespace quorv::detail {
namespace {

// P(1, x) = 1 − e^−x, P(1/2, x) = erf(sqrt x), and for whole a = k,
// Q(k, x) = e^−x·Σ_{j<k} x^j/j!; for half-integers the recurrence
// Q(a + 1, x) = Q(a, x) + x^a·e^−x/Γ(a + 1).
TEST(incomplete_gamma, closed_forms) {
  for (const double x : {1e-3, 0.1, 0.5, 1.0, 2.0, 3.7, 10.0, 30.0, 80.0}) {
    EXPECT_NEAR(regularised_gamma_p(1, x), -std::expm1(-x), 1e-15) << x;
    EXPECT_NEAR(regularised_gamma_q(1, x) / std::exp(-x), 1, 1e-13) << x;
    EXPECT_NEAR(regularised_gamma_p(0.5, x), std::erf(std::sqrt(x)), 1e-15) << x;
    double whole = 0, term = std::exp(-x);
    double half = std::erfc(std::sqrt(x));
    for (int k = 1; k <= 40; ++k) {
      whole += term;
      term *= x / k;
      EXPECT_NEAR(regularised_gamma_q(k, x) / whole, 1, 1e-12) << k << " " << x;
      EXPECT_NEAR(regularised_gamma_p(k, x) + regularised_gamma_q(k, x), 1, 1e-15);
      EXPECT_NEAR(regularised_gamma_q(k - 0.5, x) / half, 1, 1e-12) << k << " " << x;
      half += std::exp((k - 0.5) * std::log(x) - x - std::lgamma(k + 0.5));
    }
  }
}

TEST(incomplete_gamma, edges_of_the_domain) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(regularised_gamma_p(2, 0), 0);
  EXPECT_EQ(regularised_gamma_q(2, 0), 1);
  EXPECT_EQ(regularised_gamma_p(2, inf), 1);
  EXPECT_EQ(regularised_gamma_q(2, inf), 0);
  for (const double bad : {-1.0, std::nan("")}) {
    EXPECT_TRUE(std::isnan(regularised_gamma_q(2, bad)));
    EXPECT_TRUE(std::isnan(regularised_gamma_p(bad, 1)));
  }
  EXPECT_TRUE(std::isnan(regularised_gamma_q(0, 1)));
  EXPECT_GT(regularised_gamma_q(0.5, 700), 0);  // far in the tail, still a number
  EXPECT_NEAR(regularised_gamma_q(5000, 5000), 0.5, 0.01);
}

}  // namespace
}  // namespace quorv::detail
