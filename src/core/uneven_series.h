// The unevenly spaced series: lag bins, their kernel smoothing, per-point
// weights and the effective number of points of (time, value) pairs, free
// of any input or output.
#pragma once

#include <array>
#include <cstdint>
#include <span>


namespace quorv::detail {

// Lag bins are numbered 0 … MAX_BINS; a run uses bins 0 … K, K ≤ MAX_BINS.
inline constexpr int MAX_BINS = 1000;

// Pair counts are 64-bit: billions of pairs can land in one bin.
using bin_sums = std::array<double, MAX_BINS + 1>;
using bin_counts = std::array<std::int64_t, MAX_BINS + 1>;

// The smallest spacing t(k) − t(k − 1), k = 2 … n, as a pass in input
// order finds it: the first spacing starts the minimum, whatever it is (not
// a number too), and a later one replaces it only when it is smaller.
double smallest_spacing(std::span<const double> t);

struct lag_bins {
  int count;     // K: the bins 0 … K − 1 hold the lags below K·width
  double width;  // dt
};

// K and dt for times spanning `span` with smallest spacing `dtmin` (≥ 0 or
// not a number). K is span / (2·dtmin) truncated and kept within 0 … 1000.
lag_bins choose_lag_bins(double span, double dtmin);

// The bins of a chosen width (positive and finite): K and dt as
// choose_lag_bins gives them for a smallest spacing of 1.5·width, so that
// K is the number of bins that fit in a third of the span (at most 1000),
// and dt = width.
lag_bins lag_bins_of_width(double span, double width);

// Bins the pairs i < j closer than K·dt, in order of i, then j: A(b) +=
// dy(i)·dy(j) / var and N(b) += 1 for b = floor(lag / dt), each row ending
// at its first partner whose lag is not below K·dt (a lag that is not a
// number ends it too). dy[k] = y(k) − mean, for the times t[0] … t[n − 1].
// A pair whose bin would lie outside 0 … MAX_BINS adds nothing. `A` and
// `N` must start at 0. Every form of the pair loops gives the same bits.
void bin_pairs(const double* t, const double* dy, std::int64_t n, double var,
               lag_bins bins, bin_sums& A, bin_counts& N);

// S(b) from the binned sums through the kernel 1, 2, 3, 2, 1, with the n
// zero-lag pairs in S(0) and S(1); the entries past K − 2 other than S(0)
// and S(1) are 0.
bin_sums smooth_bins(const bin_sums& A, const bin_counts& N, std::int64_t n, int K);

// J: the length of the leading run of positive S(1), S(2), …, at most K.
int cutoff_bin(const bin_sums& S, int K);

// The weights of the points t[0] … t[n − 1] (n ≥ 2): weights[k] = 1 plus S(b) for
// every pair of point k whose bin b = floor((t(j) − t(i)) / dt) lies in
// 0 … J (J ≤ MAX_BINS), added pair by pair in order of i, then j. A pair
// whose quotient is not a number (a time that is not a number, equal times
// when dt = 0) makes both its weights not a number; a quotient that is
// infinite, negative or above 2^31 − 1 lies beyond J. While the times are
// finite and non-decreasing and dt > 0, each row ends at its first partner
// beyond J, which skips only pairs beyond J.
void pair_weights(const double* t, std::int64_t n, double dt, const bin_sums& S,
                  int J, double* weights);

// Neff = Σ 1 / weights[k], k = 0 … n − 1 in order.
double effective_points(std::span<const double> weights);

}  // namespace quorv::detail
