// Options -a, -s and -c: read a column, analyse it, print the figures.
#include "series/average.h"

#include <cmath>
#include <cstdio>
#include <span>
#include <vector>

#include "front/samples.h"
#include "series/drift.h"
#include "series/even_series.h"

namespace quorv {

namespace {

void print_autocorrelation(const std::vector<double>& c) {
  std::printf("# Autocorrelation function: (i,c(i))\n");
  for (std::size_t i = 0; i < c.size(); ++i)
    std::printf("%4d %10lf\n", static_cast<int>(i), c[i]);
}

}  // namespace

void average(char mode, kernel form) {
  std::vector<double> x = new_column();
  series_sums sums;
  const int n = read_samples(one_number, x.data(), nullptr,
                             [&](int k) { add_record(sums, k, x[k]); });
  const double mean = sums.sum / n;
  const double var = series_variance(sums, n, mean);
  const double drift = transient(sums.sum_kx, n, mean);
  if (mode == 'l') {
    std::printf("Average: %10.8g   variance: %10.8g   error: %10.8g\n", mean, var,
                std::sqrt(var / n));
    std::fflush(stdout);  // the summing that follows can take a while
  }
  const std::vector<double> d = deviations(std::span(x).subspan(1, n), mean);
  if (mode == 'c') {
    print_autocorrelation(autocorrelation_function(form, d, var, n / 3));
    return;
  }
  const double tau = correlation_time(form, d, var).tau;
  if (mode == 'l')
    std::printf("Korrelation time: %10.8g   corrected error: %10.8g   transient: %10.8g\n",
                tau, std::sqrt(tau) * std::sqrt(var / (n - 1)), drift);
  if (mode == 's')
    std::printf("%10.8G  %10.8G  %10.8G\n", mean, std::sqrt(tau) * std::sqrt(var / n), drift);
}

}  // namespace quorv
