// The evenly spaced summary through the library's public interface, on
// AR(1) series of 10^4 to 10^7 values: its cost grows with n times the
// leading positive run of c(i), which the rho of the series sets.
#include <benchmark/benchmark.h>

#include <quorv/quorv.hpp>

#include <cstdint>
#include <random>
#include <vector>

namespace {

std::vector<double> ar1(std::int64_t n, double rho) {
  std::mt19937_64 rng(42);
  std::normal_distribution<double> noise(0, 1);
  std::vector<double> x(static_cast<std::size_t>(n));
  double state = 0;
  for (double& v : x) v = state = rho * state + noise(rng);
  return x;
}

void summary_run(benchmark::State& state, double rho) {
  const std::vector<double> x = ar1(state.range(0), rho);
  quorv::series_summary summary{};
  for (auto _ : state) {
    summary = quorv::summarize_series(x);
    benchmark::DoNotOptimize(summary.corrected_error);
  }
  state.counters["leading_run"] = static_cast<double>(summary.positive_run);
  state.counters["tau"] = summary.correlation_time;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK_CAPTURE(summary_run, rho_0_9, 0.9)
    ->RangeMultiplier(10)->Range(10000, 10000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(summary_run, rho_0_99, 0.99)
    ->RangeMultiplier(10)->Range(10000, 10000000)->Unit(benchmark::kMillisecond);

}  // namespace
