// The unevenly spaced series analysis of option -r: lag bins, their kernel
// smoothing, per-point weights and the effective number of points.
#pragma once

#include "series/pair_loops.h"

namespace quorv {

// The sums the reading pass gathers, record by record in input order.
struct timed_sums {
  double sum = 0;          // Σ y(k)
  double sum_squares = 0;  // Σ y(k)·y(k)
  double sum_ky = 0;       // Σ k·y(k)
  double dtmin = 0;        // the smallest t(k) − t(k − 1) so far
};

// Adds record k (1-based) of the columns t and y, which hold it at t[k], y[k].
void add_timed_record(timed_sums& sums, int k, const double* t, const double* y);

// K and dt for times spanning `span` with smallest spacing `dtmin` (≥ 0 or
// not a number). K is span / (2·dtmin) truncated and kept within 0 … 1000.
lag_bins choose_lag_bins(double span, double dtmin);

// S(b) from the binned sums through the kernel 1, 2, 3, 2, 1, with the n
// zero-lag pairs in S(0) and S(1); the entries past K − 2 other than S(0)
// and S(1) are 0.
bin_sums smooth_bins(const bin_sums& A, const bin_counts& N, int n, int K);

// J: the length of the leading run of positive S(1), S(2), …, at most K.
int cutoff_bin(const bin_sums& S, int K);

// Neff = Σ 1 / W[k], k = 0 … n − 1 in order.
double effective_points(const double* W, int n);

// Reads (t, y) records from standard input and prints the smoothed
// lag-binned autocorrelation table and the Neff summary line.
void iaverage();

}  // namespace quorv
