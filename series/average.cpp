// Mean, errors, autocorrelation and correlation time of an evenly spaced series.
#include "series/average.h"

#include <cmath>
#include <cstdio>

#include "front/samples.h"
#include "series/autocorrelation.h"
#include "series/drift.h"

namespace quorv {

void add_record(series_sums& sums, int k, double x) {
  sums.sum += x;
  sums.sum_squares += x * x;
  sums.sum_kx += k * x;
}

double series_variance(const series_sums& sums, int n, double mean) {
  return (sums.sum_squares - n * mean * mean) / (n - 1);
}

namespace {

// The raw sum of lag i turned into the normalised, bias-corrected c(i).
double normalised_lag(double lag_sum, int n, int i, double var) {
  return (lag_sum / ((n - i) * var) + 1.0 / n) / ((1 - 1.0 / n) * (1 - 1.0 / n));
}

void print_autocorrelation(const std::vector<double>& c) {
  std::printf("# Autocorrelation function: (i,c(i))\n");
  for (std::size_t i = 0; i < c.size(); ++i)
    std::printf("%4d %10lf\n", static_cast<int>(i), c[i]);
}

}  // namespace

std::vector<double> autocorrelation_function(double* x, int n, double mean, double var) {
  const int m = n / 3;
  for (int k = 1; k <= n; ++k) x[k] -= mean;
  std::vector<double> c(static_cast<std::size_t>(m) + 1);
  lag_sums(x + 1, n, m, c.data());
  c[0] = 1;
  for (int i = 1; i <= m; ++i) c[i] = normalised_lag(c[i], n, i, var);
  return c;
}

double correlation_time(const std::vector<double>& c) {
  double tau = 1;
  for (std::size_t j = 1; j < c.size() && c[j] > 0; ++j) tau += 2 * c[j];
  return tau;
}

void average(char mode) {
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
  const std::vector<double> c = autocorrelation_function(x.data(), n, mean, var);
  if (mode == 'c') print_autocorrelation(c);
  const double tau = correlation_time(c);
  if (mode == 'l')
    std::printf("Korrelation time: %10.8g   corrected error: %10.8g   transient: %10.8g\n",
                tau, std::sqrt(tau) * std::sqrt(var / (n - 1)), drift);
  if (mode == 's')
    std::printf("%10.8G  %10.8G  %10.8G\n", mean, std::sqrt(tau) * std::sqrt(var / n), drift);
}

}  // namespace quorv
