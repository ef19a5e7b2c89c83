// The evenly spaced series analysis of options -a, -s and -c.
#pragma once

#include <vector>

namespace quorv {

// The sums the reading pass gathers, record by record in input order.
struct series_sums {
  double sum = 0;          // Σ x(k)
  double sum_squares = 0;  // Σ x(k)·x(k)
  double sum_kx = 0;       // Σ k·x(k)
};

void add_record(series_sums& sums, int k, double x);

// The variance with divisor n − 1.
double series_variance(const series_sums& sums, int n, double mean);

// c(0) … c(m) with m = n / 3 for the values x[1] … x[n]; c(0) = 1. The
// values are turned into their deviations from the mean in place.
std::vector<double> autocorrelation_function(double* x, int n, double mean, double var);

// 1 + 2·Σ c(j) over the leading run of positive c(1), c(2), … c(m).
double correlation_time(const std::vector<double>& c);

// Reads a column from standard input and prints, by mode: 'l' the long
// summary (-a), 's' the short line (-s), 'c' the autocorrelation table (-c).
void average(char mode);

}  // namespace quorv
