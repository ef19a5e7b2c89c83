// The pair loops of the unevenly spaced analysis.
#include "series/pair_loops.h"

#include <cmath>

namespace quorv {

namespace {

// Whether the floor of a lag quotient names a bin the arrays hold. False for
// values that are not numbers, so the conversion to int that follows is
// always defined.
bool within_bins(double b) { return b >= 0 && b <= MAX_BINS; }

// Whether the floor of a lag quotient is a number from 0 to 2^31 − 1.
bool within_int(double b) { return b >= 0 && b <= 2147483647.0; }

}  // namespace

void bin_pairs_plain(const double* t, const double* dy, int n, double var, lag_bins bins,
                     bin_sums& A, bin_counts& N) {
  const double reach = bins.count * bins.width;
  for (int i = 0; i < n - 1; ++i) {
    for (int j = i + 1; j < n; ++j) {
      const double lag = t[j] - t[i];
      if (!(lag < reach)) break;
      const double b = std::floor(lag / bins.width);
      if (!within_bins(b)) continue;
      A[static_cast<int>(b)] += dy[i] * dy[j] / var;
      N[static_cast<int>(b)] += 1;
    }
  }
}

void bin_pairs(const double* t, const double* dy, int n, double var, lag_bins bins,
               bin_sums& A, bin_counts& N) {
  bin_pairs_plain(t, dy, n, var, bins, A, N);
}

void pair_weights_plain(const double* t, int n, double dt, const bin_sums& S, int J,
                        double* W) {
  for (int k = 0; k < n; ++k) W[k] = 1;
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      const double b = std::floor((t[j] - t[i]) / dt);
      if (!within_int(b)) continue;  // counts as beyond J
      if (static_cast<int>(b) <= J) {
        W[i] += S[static_cast<int>(b)];
        W[j] += S[static_cast<int>(b)];
      }
    }
  }
}

void pair_weights(const double* t, int n, double dt, const bin_sums& S, int J, double* W) {
  for (int k = 0; k < n; ++k) W[k] = 1;
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      const double b = std::floor((t[j] - t[i]) / dt);
      if (!within_int(b) || static_cast<int>(b) > J) break;
      W[i] += S[static_cast<int>(b)];
      W[j] += S[static_cast<int>(b)];
    }
  }
}

}  // namespace quorv
