// Options -a, -s and -c: read a column, analyse it, print the figures.
#include "series/average.h"

#include <cstdio>
#include <span>
#include <vector>

#include "front/samples.h"
#include "series/summaries.h"

namespace quorv {

namespace {

// Reads one column from standard input and prints one of three reports. Mode 'c' needs only the
// autocorrelation and returns early; 'l' and 's' share the moments and the summary completed from
// them.
void print_autocorrelation(const std::vector<double>& c) {
  std::printf("# Autocorrelation function: (i,c(i))\n");
  for (std::size_t i = 0; i < c.size(); ++i)
    std::printf("%4d %10lf\n", static_cast<int>(i), c[i]);
}

}  // namespace

void average(char mode, kernel form) {
  std::vector<double> x = new_column();
  const int n = read_samples(one_number, x.data(), nullptr, [](int) {});
  // Samples start at index 1, so for n = 3 the span covers x[1] to x[3].
  const std::span<const double> values = std::span(x).subspan(1, n);
  if (mode == 'c') {
    // Integer division rounds the largest lag down: 10 values give 3.
    print_autocorrelation(autocorrelation(form, values, n / 3));
    return;
  }
  const series_moments moments = moments_of(values);
  if (mode == 'l') {
    std::printf("Average: %10.8g   variance: %10.8g   error: %10.8g\n", moments.mean,
                moments.variance, moments.plain_error);
    std::fflush(stdout);  // the summing that follows can take a while
  }
  const series_summary summary = complete_summary(form, values, moments);
  if (mode == 'l')
    std::printf("Korrelation time: %10.8g   corrected error: %10.8g   transient: %10.8g\n",
                summary.correlation_time, summary.corrected_error, summary.transient);
  // The short line takes corrected_error_short, a separate field from the corrected_error of the
  // long form.
  if (mode == 's')
    std::printf("%10.8G  %10.8G  %10.8G\n", summary.mean, summary.corrected_error_short,
                summary.transient);
}

}  // namespace quorv
