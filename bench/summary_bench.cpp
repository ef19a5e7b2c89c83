// The evenly spaced summary through the library's public interface, on
// AR(1) series of 10^4 to 10^7 values: its cost grows with n times the
// leading positive run of c(i), which the rho of the series sets; a random
// walk (rho = 1), whose run reaches n/3, costs the full O(n²) sum.
#include <benchmark/benchmark.h>

#include <quorv/quorv.hpp>

#include <cstdint>
#include <random>
#include <vector>

#include "tests/ar1_series.h"

namespace {


void summary_run(benchmark::State& state, double rho) {
  const std::vector<double> x = quorv_test::ar1(42, static_cast<std::size_t>(state.range(0)), rho);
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
BENCHMARK_CAPTURE(summary_run, random_walk, 1.0)
    ->Arg(300000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
