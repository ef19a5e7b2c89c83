// The lag accumulator's cost against the in-memory lag sums, in values per
// second on one core, at L = 64, 256 and 4096; the cost of an exact
// (order-independent) sum of every product; merges and the Γ-method of an
// accumulator.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/accumulated_gamma.h"
#include "core/exact_sum.h"
#include "core/lag_accumulator.h"
#include "core/lag_sums.h"
#include "tests/ar1_series.h"

namespace quorv::detail {
namespace {

constexpr std::int64_t values = std::int64_t{1} << 20;

std::vector<double> series() {
  std::vector<double> x = quorv_test::ar1(7, static_cast<std::size_t>(values), 0.9);
  for (double& v : x) v += 1e3;
  return x;
}

// In memory: the lag sums 1 … L of the whole series in one call.
void in_memory_lag_sums(benchmark::State& state) {
  const std::int64_t L = state.range(0);
  const std::vector<double> d = series();
  std::vector<double> sums(static_cast<std::size_t>(L));
  for (auto _ : state) {
    lag_sums(d.data(), values, 1, L, sums.data());
    benchmark::DoNotOptimize(sums.data());
  }
  state.SetItemsProcessed(state.iterations() * values);
}

// Streamed: the same values added to an accumulator of lags 0 … L, 4096 at
// a time, and its lag sums formed.
void accumulator_add(benchmark::State& state) {
  const std::int64_t L = state.range(0);
  const std::vector<double> d = series();
  for (auto _ : state) {
    lag_accumulator a(L, 1);
    for (std::int64_t at = 0; at < values; at += 4096) a.add(d.data() + at, 4096, 1, 1);
    const std::vector<double> means = {1e3}, corrections = {0};
    const std::vector<int> exponents = {0};
    benchmark::DoNotOptimize(a.centred_sums(means, corrections, exponents, 1));
  }
  state.SetItemsProcessed(state.iterations() * values);
}

// Every product summed exactly, in an order-independent sum: the cost an
// exact accumulation of the lag sums would have (values·L products).
void exact_products(benchmark::State& state) {
  const std::int64_t L = state.range(0);
  const std::vector<double> d = series();
  const std::int64_t n = 4096;
  std::vector<exact_sum> sums(static_cast<std::size_t>(L));
  for (auto _ : state) {
    for (std::int64_t i = L; i < n + L; ++i)
      for (std::int64_t t = 1; t <= L; ++t)
        sums[static_cast<std::size_t>(t - 1)].add_product(d[i - t], d[i]);
    benchmark::DoNotOptimize(sums.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// A merge of two accumulators of 2^19 values each (the seam's L² exact
// products, the closing of both segments).
void accumulator_merge(benchmark::State& state) {
  const std::int64_t L = state.range(0);
  const std::vector<double> d = series();
  lag_accumulator first(L, 1), second(L, 1);
  first.add(d.data(), values / 2, 1, 1);
  second.add(d.data() + values / 2, values / 2, 1, 1);
  for (auto _ : state) {
    lag_accumulator merged = first;
    merged.merge(second);
    benchmark::DoNotOptimize(merged.count());
  }
}

BENCHMARK(in_memory_lag_sums)->Arg(64)->Arg(256)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(accumulator_add)->Arg(64)->Arg(256)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(exact_products)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(accumulator_merge)->Arg(64)->Arg(256)->Arg(4096)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorv::detail

namespace quorv::detail {
namespace {

// The parts of add() that every value pays for, whatever L: its exact sum
// and its blocking.
void exact_sum_of_values(benchmark::State& state) {
  const std::vector<double> d = series();
  for (auto _ : state) {
    exact_sum sum;
    for (const double v : d) sum.add(v);
    benchmark::DoNotOptimize(sum.rounded());
  }
  state.SetItemsProcessed(state.iterations() * values);
}

void blocking_of_values(benchmark::State& state) {
  const std::vector<double> d = series();
  for (auto _ : state) {
    blocking_accumulator b;
    for (const double v : d) b.add(v);
    benchmark::DoNotOptimize(b.estimate(1e3).error);
  }
  state.SetItemsProcessed(state.iterations() * values);
}

BENCHMARK(exact_sum_of_values)->Unit(benchmark::kMillisecond);
BENCHMARK(blocking_of_values)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorv::detail
