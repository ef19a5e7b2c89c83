// The autocorrelation kernels at three series lengths, in multiply-adds per
// second: the plain lag-by-lag loop and each vector width on its own.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "series/autocorrelation.h"

namespace quorv {
namespace {

std::vector<double> ar1_deviations(int n) {
  std::mt19937_64 rng(42);
  std::normal_distribution<double> noise(0, 1);
  std::vector<double> d(n);
  double state = 0;
  for (double& v : d) v = state = 0.9 * state + noise(rng);
  return d;
}

// (n − 1) + (n − 2) + … + (n − m): the products of all lags 1 … m.
double multiply_adds(int n, int m) {
  return static_cast<double>(m) * n - static_cast<double>(m) * (m + 1) / 2;
}

void lag_sums_run(benchmark::State& state, lag_kernel kernel,
                  void (*function)(const double*, int, int, double*)) {
  if (!lag_kernel_supported(kernel)) {
    state.SkipWithError("not on this processor");
    return;
  }
  const int n = static_cast<int>(state.range(0));
  const int m = n / 3;
  const std::vector<double> d = ar1_deviations(n);
  std::vector<double> sums(m + 1);
  for (auto _ : state) {
    function(d.data(), n, m, sums.data());
    benchmark::DoNotOptimize(sums.data());
    benchmark::ClobberMemory();
  }
  state.counters["multiply_adds"] = benchmark::Counter(
      multiply_adds(n, m), benchmark::Counter::kIsIterationInvariantRate);
}

#define LAG_SUMS_BENCHMARK(kernel)                                                  \
  BENCHMARK_CAPTURE(lag_sums_run, kernel, lag_kernel::kernel, lag_sums_##kernel)    \
      ->Arg(1000)                                                                   \
      ->Arg(10000)                                                                  \
      ->Arg(100001)                                                                 \
      ->Unit(benchmark::kMillisecond)

LAG_SUMS_BENCHMARK(plain);
LAG_SUMS_BENCHMARK(sse2);
LAG_SUMS_BENCHMARK(avx2);
LAG_SUMS_BENCHMARK(avx512);

}  // namespace
}  // namespace quorv
