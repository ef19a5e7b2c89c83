// Options -a, -s and -c: read a column, analyse it, print the figures.
#include "app/commands/average.h"

#include <cstdio>
#include <span>
#include <vector>

#include "app/samples.h"
#include "api/batch/call_threads.h"
#include "api/series_analyses.h"

namespace quorv::detail {

namespace {

void print_autocorrelation(const std::vector<double>& c) {
  std::printf("# Autocorrelation function: (i,c(i))\n");
  for (std::size_t i = 0; i < c.size(); ++i)
    std::printf("%4d %10lf\n", static_cast<int>(i), c[i]);
}

}  // namespace

void average(input_reader& input, char mode) {
  const sample_columns columns = read_samples(input, one_number);
  const std::span<const double> values = columns.first_values();
  // Every processor, as many as the work pays for: the bits are the same.
  const int threads = default_thread_count();
  if (mode == 'c') {
    print_autocorrelation(autocorrelation_of(values, columns.count / 3, threads));
    return;
  }
  const series_moments moments = moments_of(values);
  if (mode == 'l') {
    std::printf("Average: %10.8g   variance: %10.8g   error: %10.8g\n", moments.mean,
                moments.variance, moments.plain_error);
    std::fflush(stdout);  // the summing that follows can take a while
  }
  const series_summary summary = summary_of_series(values, moments, threads);
  if (mode == 'l')
    std::printf("Korrelation time: %10.8g   corrected error: %10.8g   transient: %10.8g\n",
                summary.correlation_time, summary.corrected_error, summary.transient);
  if (mode == 's')
    std::printf("%10.8G  %10.8G  %10.8G\n", summary.mean, summary.corrected_error_divisor_n,
                summary.transient);
}

}  // namespace quorv::detail
