// AR(1) series x(k) = rho·x(k − 1) + noise from a fixed seed, for the tests
// and benchmarks that need a series of known correlation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace quorv_test {

inline std::vector<double> ar1(std::uint64_t seed, std::size_t n, double rho) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> noise(0, 1);
  std::vector<double> x(n);
  double state = 0;
  for (double& v : x) v = state = rho * state + noise(rng);
  return x;
}

}  // namespace quorv_test
