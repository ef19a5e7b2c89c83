// The autocorrelation sums in multiply-adds per second, every form at three
// series lengths, and the correlation time with its early stop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "core/lag_sums.h"
#include "core/simd/vector_form.h"
#include "core/even_series.h"
#include "tests/ar1_series.h"

namespace quorv::detail {
namespace {

// An AR(1) series as it comes: deviations from a mean near 0.
std::vector<double> ar1_deviations(std::int64_t n, double rho) {
  return quorv_test::ar1(42, static_cast<std::size_t>(n), rho);
}

// (n − 1) + (n − 2) + … + (n − m): the products of all lags 1 … m.
double multiply_adds(std::int64_t n, std::int64_t m) {
  return static_cast<double>(m) * n - static_cast<double>(m) * (m + 1) / 2;
}

void lag_sums_run(benchmark::State& state, vector_form form) {
  if (!vector_form_supported(form)) {
    state.SkipWithError("not on this processor");
    return;
  }
  const std::int64_t n = state.range(0);
  const std::int64_t m = n / 3;
  const std::vector<double> d = ar1_deviations(n, 0.9);
  std::vector<double> sums(static_cast<std::size_t>(m));
  const scoped_vector_form held(form);
  for (auto _ : state) {
    lag_sums(d.data(), n, 1, m, sums.data());
    benchmark::DoNotOptimize(sums.data());
    benchmark::ClobberMemory();
  }
  state.counters["multiply_adds"] = benchmark::Counter(
      multiply_adds(n, m), benchmark::Counter::kIsIterationInvariantRate);
}

#define LAG_SUMS_BENCHMARK(form)                       \
  BENCHMARK_CAPTURE(lag_sums_run, form, vector_form::form) \
      ->Arg(1000)                                      \
      ->Arg(10000)                                     \
      ->Arg(100001)                                    \
      ->Unit(benchmark::kMillisecond)

LAG_SUMS_BENCHMARK(plain);
LAG_SUMS_BENCHMARK(v128);
LAG_SUMS_BENCHMARK(v256);
LAG_SUMS_BENCHMARK(v512);

// The correlation time of an AR(1) series in the best form: the lags up to
// the first c(i) that is not positive, a block at a time.
void correlation_time_run(benchmark::State& state, double rho) {
  const std::int64_t n = state.range(0);
  const std::vector<double> d = ar1_deviations(n, rho);
  double var = 0;
  for (const double v : d) var += v * v;
  var /= static_cast<double>(n - 1);
  std::int64_t length = 0;
  for (auto _ : state) {
    const correlation_run run = correlation_time(d, var);
    benchmark::DoNotOptimize(run.tau);
    length = run.length;
  }
  state.counters["leading_run"] = static_cast<double>(length);
}

BENCHMARK_CAPTURE(correlation_time_run, rho_0_9, 0.9)
    ->Arg(10000)->Arg(100000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(correlation_time_run, rho_0_99, 0.99)
    ->Arg(10000)->Arg(100000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

// The host's own scaling: each of T threads sums 4 blocks of 128 lags of
// its own over one shared series of 10^6 values, nothing else shared, so
// that the rate on T threads against T times one thread's is what the
// machine gives to any work of this kind.
void lag_sums_on_threads(benchmark::State& state) {
  static const std::vector<double> d = ar1_deviations(1000000, 0.9);
  const auto n = static_cast<std::int64_t>(d.size());
  const std::int64_t first = 1 + std::int64_t{state.thread_index()} * 512;
  std::vector<double> sums(512);
  for (auto _ : state) {
    lag_sums(d.data(), n, first, first + 511, sums.data());
    benchmark::DoNotOptimize(sums.data());
  }
  state.SetItemsProcessed(state.iterations() * 512 * n);  // multiply-adds, summed over the threads
}

BENCHMARK(lag_sums_on_threads)->ThreadRange(1, 16)->DenseThreadRange(13, 15)->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// What a thread gains at a given number of products: the lags 1 … L of n
// values split by half blocks over T threads started for the call
// (run_on_call_threads, as the lag sums start them), with no threshold, so
// that the time against T = 1 shows where starting a thread pays.
// Arguments: n, L, T.
void lag_sums_split(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  const std::int64_t lags = state.range(1);
  const auto threads = static_cast<int>(state.range(2));
  const std::vector<double> d = ar1_deviations(n, 0.9);
  std::vector<double> sums(static_cast<std::size_t>(lags));
  const std::int64_t item = std::max<std::int64_t>(1, lag_block() / 2);
  const std::int64_t items = (lags + item - 1) / item;
  for (auto _ : state) {
    run_on_call_threads(threads, items, [&](int, std::int64_t k) {
      const std::int64_t first = 1 + k * item;
      lag_sums(d.data(), n, first, std::min(lags, first + item - 1),
               sums.data() + (first - 1), 1);
    });
    benchmark::DoNotOptimize(sums.data());
  }
  state.counters["products_per_thread"] = static_cast<double>(n * lags / threads);
}

// 2·10^6 … 16·10^6 products a thread at n = 10^4 and 10^5, each split
// beside the same lags on one thread.
void split_arguments(benchmark::internal::Benchmark* b) {
  for (const std::int64_t per_thread : {2000000, 4000000, 8000000, 16000000})
    for (const std::int64_t threads : {2, 4, 8, 15})
      for (const std::int64_t n : {10000, 100000}) {
        const std::int64_t lags = per_thread * threads / n;
        if (lags < 64 * threads || lags > n / 2) continue;
        b->Args({n, lags, 1});
        b->Args({n, lags, threads});
      }
}

BENCHMARK(lag_sums_split)->Apply(split_arguments)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorv::detail
