// Runs one analysis over every series of a strided view, on threads, each
// series' result in its own slot: a new one-chain or (chain, draw) analysis
// joins the batch entry points with one call of over_series or
// over_parameters.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/diagnostics.h"
#include "api/batch/call_threads.h"
#include "quorv/quorv.hpp"

namespace quorv::detail {

// Throw std::invalid_argument, naming `function`, for negative counts, a
// view without chains or draws, a null view that holds values, or too many
// draws per series to count.
void check_view(const chains_view& view, const char* function);
void check_view(const series_view& view, const char* function);

// summarize_series of x less its exact mean, the mean added back: every
// figure but the mean unchanged by a shift, and so formed where the values'
// digits are.
series_summary summary_of_centred_series(std::span<const double> x);

// Parameter s of the view.
chain_draws parameter_of(const chains_view& view, std::int64_t s);

// analysis(scratch, draws) for every parameter; each thread keeps one
// Scratch from parameter to parameter.
template <class Result, class Scratch, class Analysis>
std::vector<Result> over_parameters(const chains_view& view, int threads, Analysis analysis) {
  std::vector<Result> results(static_cast<std::size_t>(view.series));
  const int workers = worker_count(view.series, threads);
  std::vector<Scratch> scratch(static_cast<std::size_t>(workers));
  run_on_call_threads(workers, view.series, [&](int worker, std::int64_t s) {
    results[static_cast<std::size_t>(s)] =
        analysis(scratch[static_cast<std::size_t>(worker)], parameter_of(view, s));
  });
  return results;
}

// emit(s, values) for every series, its values copied into a contiguous
// buffer of the thread's own.
template <class Emit>
void for_each_series(const series_view& view, int threads, Emit emit) {
  const int workers = worker_count(view.series, threads);
  std::vector<std::vector<double>> buffers(static_cast<std::size_t>(workers));
  run_on_call_threads(workers, view.series, [&](int worker, std::int64_t s) {
    std::vector<double>& values = buffers[static_cast<std::size_t>(worker)];
    values.resize(static_cast<std::size_t>(view.values));
    const double* series = view.data + s * view.series_stride;
    for (std::int64_t k = 0; k < view.values; ++k)
      values[static_cast<std::size_t>(k)] = series[k * view.value_stride];
    emit(s, std::span<const double>(values));
  });
}

// analysis(values) for every series of the view.
template <class Result, class Analysis>
std::vector<Result> over_series(const series_view& view, int threads, Analysis analysis) {
  std::vector<Result> results(static_cast<std::size_t>(view.series));
  for_each_series(view, threads, [&](std::int64_t s, std::span<const double> values) {
    results[static_cast<std::size_t>(s)] = analysis(values);
  });
  return results;
}

}  // namespace quorv::detail
