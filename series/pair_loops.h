// The pair loops of the unevenly spaced analysis: binning the close pairs
// and summing the per-point weights, each with its plain reference.
#pragma once

#include <array>
#include <cstdint>

#include "series/vector_width.h"

namespace quorv {

// Lag bins are numbered 0 … MAX_BINS; a run uses bins 0 … K, K ≤ MAX_BINS.
inline constexpr int MAX_BINS = 1000;

// Pair counts are 64-bit: with times that are not numbers, billions of
// pairs can land in one bin.
using bin_sums = std::array<double, MAX_BINS + 1>;
using bin_counts = std::array<std::int64_t, MAX_BINS + 1>;

struct lag_bins {
  int count;     // K: the bins 0 … K − 1 hold the lags below K·width
  double width;  // dt
};

// Every loop takes the times t[0] … t[n − 1] (n ≥ 2), non-decreasing unless
// some are not numbers, and visits the pairs i < j in order of i, then j.
// Every sum receives its additions in that order, so the fast loops give
// the plain ones' results to the bit.

// Bins the pairs closer than K·dt: A(b) += dy(i)·dy(j) / var and N(b) += 1
// for b = floor(lag / dt), each row ending at its first partner not closer
// than K·dt. dy[k] = y(k) − mean. A pair whose bin would lie outside
// 0 … MAX_BINS adds nothing. `A` and `N` must start at 0.
void bin_pairs(const double* t, const double* dy, int n, double var, lag_bins bins,
               bin_sums& A, bin_counts& N);
void bin_pairs_plain(const double* t, const double* dy, int n, double var, lag_bins bins,
                     bin_sums& A, bin_counts& N);

// W[k] = 1 + Σ S(b) over the pairs of point k whose bin b = floor(lag / dt)
// is at most J (J ≤ MAX_BINS). A bin that is not a number from 0 to
// 2^31 − 1 counts as beyond J. pair_weights ends each row at its first
// partner beyond J, which skips only pairs beyond J while the times are
// non-decreasing; pair_weights_plain looks at every pair.
void pair_weights(const double* t, int n, double dt, const bin_sums& S, int J, double* W);
void pair_weights_plain(const double* t, int n, double dt, const bin_sums& S, int J,
                        double* W);

// The fast loops run at the widest vector width the processor offers; the
// _at forms run one width on its own, for tests and benchmarks. Every width
// gives the same results.
void bin_pairs_at(vector_width width, const double* t, const double* dy, int n, double var,
                  lag_bins bins, bin_sums& A, bin_counts& N);
void pair_weights_at(vector_width width, const double* t, int n, double dt, const bin_sums& S,
                     int J, double* W);

}  // namespace quorv
