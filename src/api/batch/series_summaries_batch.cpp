// The one-chain analyses over many series, and the checks of the views that
// every batch entry point makes.
#include <limits>
#include <stdexcept>
#include <string>

#include "api/batch/strided_batch.h"
#include "quorv/quorv.hpp"
#include "core/data_errors.h"
#include "core/exact_centre.h"
#include "api/series_analyses.h"

namespace quorv {

namespace detail {

namespace {

// Checks a view's shape and data pointer first, then runs one analysis per series through
// over_series or for_each_series. Summaries are taken from deviations about a centre, which is
// added back to the mean afterwards; autocorrelations land row after row in one flat table, whose
// size relies on the counts having passed the check.
[[noreturn]] void refuse(const char* function, const char* why) {
  throw std::invalid_argument(std::string(function) + ": " + why);
}

}  // namespace

series_summary summary_of_centred_series(std::span<const double> x) {
  const centre c = centre_of(x.data(), static_cast<std::int64_t>(x.size()));
  std::vector<double> centred(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) centred[i] = deviation(x[i], c);
  series_summary s = summary_of_series(centred, moments_of(centred));
  // The small parts are added first so that they are not rounded away one by one: with high = 2^53
  // and both others 1, this gives 2^53 + 2, while adding each to high in turn leaves 2^53.
  s.mean = c.high + (c.low + s.mean);
  return s;
}

void check_view(const chains_view& view, const char* function) {
  if (view.series < 0 || view.chains < 1 || view.draws < 1)
    refuse(function, "a view needs series >= 0, chains >= 1 and draws >= 1");
  // Dividing keeps the test itself from overflowing, and chains >= 1 is already established; 4
  // chains allow at most 2^59 − 1 draws each.
  if (view.draws > std::numeric_limits<std::int64_t>::max() / 4 / view.chains)
    refuse(function, "too many draws per series");
  if (view.data == nullptr && view.series > 0) refuse(function, "the view's data is null");
}

void check_view(const series_view& view, const char* function) {
  if (view.series < 0 || view.values < 0) refuse(function, "a view needs series >= 0 and values >= 0");
  if (view.data == nullptr && view.series > 0 && view.values > 0)
    refuse(function, "the view's data is null");
}

chain_draws parameter_of(const chains_view& view, std::int64_t s) {
  return {view.data + s * view.series_stride, view.chains, view.draws, view.chain_stride,
          view.draw_stride};
}

}  // namespace detail

std::vector<series_summary> summarize_series(const series_view& values, int threads) {
  detail::check_view(values, "summarize_series");
  // All series of a view share one length, so a single test covers the batch, even one without
  // series.
  if (values.values < 2) throw data_error(detail::msg_not_enough_data);
  return detail::over_series<series_summary>(values, threads, [](std::span<const double> x) {
    return detail::summary_of_centred_series(x);
  });
}

std::vector<double> autocorrelation(const series_view& values, std::int64_t max_lag,
                                    int threads) {
  detail::check_view(values, "autocorrelation");
  if (values.values < 2) throw data_error(detail::msg_not_enough_data);
  if (max_lag < 0 || max_lag >= values.values)
    throw std::invalid_argument("autocorrelation: max_lag must lie in 0 ... n - 1");
  // Lags 0 and max_lag both count: max_lag = 3 gives rows of 4, and series 2 starts at table[8].
  const auto row = static_cast<std::size_t>(max_lag + 1);
  std::vector<double> table(static_cast<std::size_t>(values.series) * row);
  detail::for_each_series(values, threads, [&](std::int64_t s, std::span<const double> x) {
    const std::vector<double> c = detail::autocorrelation_of(x, max_lag);
    // Each series writes from its own row's start, so threads need no lock while c holds at most
    // row values.
    std::copy(c.begin(), c.end(), table.begin() + static_cast<std::ptrdiff_t>(s) * static_cast<std::ptrdiff_t>(row));
  });
  return table;
}

}  // namespace quorv
