// One Γ-method call timed through the public interface: the median of a
// few calls on an AR(1) series, for comparing two builds of the library.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "quorv/quorv.hpp"

namespace {

// x(k) = rho·x(k − 1) + e(k), e standard normal, from a fixed seed.
std::vector<double> ar1(std::size_t n, double rho) {
  std::mt19937_64 engine(1);
  std::normal_distribution<double> noise;
  std::vector<double> x(n);
  double value = 0;
  for (double& v : x) v = value = rho * value + noise(engine);
  return x;
}

// Milliseconds of one call.
double call_ms(const std::vector<double>& x, int threads) {
  const auto start = std::chrono::steady_clock::now();
  const quorv::gamma_result result = quorv::gamma_method(x, {}, threads);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!(result.error >= 0)) std::fputs("no error bar\n", stderr);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: quorv_gamma_call N RHO THREADS CALLS\n", stderr);
    return 2;
  }
  const auto n = static_cast<std::size_t>(std::strtod(argv[1], nullptr));
  const std::vector<double> x = ar1(n, std::strtod(argv[2], nullptr));
  const int threads = std::atoi(argv[3]);
  std::vector<double> ms(static_cast<std::size_t>(std::max(1, std::atoi(argv[4]))));
  call_ms(x, threads);  // the first touch of every page
  for (double& m : ms) m = call_ms(x, threads);
  std::nth_element(ms.begin(), ms.begin() + static_cast<std::ptrdiff_t>(ms.size() / 2), ms.end());
  std::printf("%.3f\n", ms[ms.size() / 2]);
}
