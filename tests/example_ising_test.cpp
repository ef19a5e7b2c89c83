// The Monte Carlo example that embeds the library: the same digits on every
// run and every platform for a seed, and an energy that agrees with the
// exact solution within its corrected error.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "tests/cli_runner.h"

namespace quorv_test {
namespace {

// Onsager's energy per spin of the infinite lattice at β = ln(2)/2, where
// tanh(2β) = 3/5: u = −coth(2β)·(1 + (2/π)·(2·tanh²(2β) − 1)·K(κ)),
// κ = 2·sinh(2β)/cosh²(2β) = 24/25. The 32 × 32 lattice differs from it by
// far less than the errors here: the correlation length is 2.5 sites.
double exact_energy_per_spin() {
  return -5.0 / 3 * (1 - 0.56 / std::numbers::pi * std::comp_ellint_1(24.0 / 25));
}

struct estimate {
  double mean = 0, error = 0, plain_error = 0, tau = 0;
};

estimate parse(const std::string& out) {
  estimate e;
  const std::size_t energy = out.find("energy per spin:");
  const std::size_t plain = out.find("plain error:");
  EXPECT_NE(energy, std::string::npos) << out;
  EXPECT_NE(plain, std::string::npos) << out;
  if (energy == std::string::npos || plain == std::string::npos) return e;
  EXPECT_EQ(std::sscanf(out.c_str() + energy, "energy per spin: %lf +- %lf", &e.mean, &e.error), 2);
  EXPECT_EQ(std::sscanf(out.c_str() + plain, "plain error: %lf, correlation time: %lf",
                        &e.plain_error, &e.tau),
            2);
  return e;
}

TEST(example_ising, prints_the_same_digits_for_a_seed) {
  const cli_result first = run_program(QUORV_ISING, {}, "");
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out,
            "Ising model 32 x 32, exp(-4 beta) = 0.25, 20000 sweeps after 1000, seed 1\n"
            "energy per spin: -0.866461 +- 0.000734\n"
            "plain error: 0.000431, correlation time: 2.902 sweeps (summed over 9 lags)\n");
  EXPECT_EQ(run_program(QUORV_ISING, {}, "").out, first.out);
}

// Other seeds: the corrected error covers the distance to the exact value,
// and the correlation of successive sweeps makes it larger than the plain one.
TEST(example_ising, agrees_with_the_exact_energy_within_its_error) {
  for (const char* seed : {"1", "2", "3"}) {
    const cli_result run = run_program(QUORV_ISING, {"20000", seed}, "");
    ASSERT_EQ(run.status, 0) << run.err;
    const estimate e = parse(run.out);
    EXPECT_LT(std::abs(e.mean - exact_energy_per_spin()), 3.5 * e.error) << run.out;
    EXPECT_GT(e.tau, 1.5) << run.out;
    EXPECT_LT(e.tau, 10) << run.out;
    EXPECT_NEAR(e.error, std::sqrt(e.tau) * e.plain_error, 2e-6) << run.out;
  }
}

}  // namespace
}  // namespace quorv_test
