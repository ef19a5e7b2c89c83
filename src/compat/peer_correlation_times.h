// Correlation times as two peer packages define them (emcee 3.1.4 and
// pymbar 3.1.0, as Debian's python3-emcee and python3-pymbar ship them),
// from the exact lag sums, summed a block of lags at a time and stopped where their rules stop:
// Sokal's self-consistent window over walkers, and the statistical
// inefficiency with its stopping rule, of one or several series.
#pragma once

#include <cstdint>
#include <span>
#include <vector>


namespace quorv::detail {

// The lags whose exact sums over a series cost about as much, on one
// thread, as the FFT of the whole series that a peer package takes
// (numpy's, of 2n to 4n points): beyond them the package's FFT is the
// cheaper way to its answer.
std::int64_t fft_lag_budget();

// Σ d(j)·d(j + lag) for every lag 0 … n − 1, each accumulated in increasing
// j: the unnormalised autocorrelation of the whole series, O(n²).
std::vector<double> lag_sums_to_end(std::span<const double> d, int threads = 1);

// Σ_j a(j)·b(j + t) for t = first … last (0 ≤ first ≤ last < n, a and b of
// n values each; b empty: b = a), each accumulated in increasing j, on up
// to `threads` threads: the raw (cross) correlation of pymbar's normalised
// fluctuation correlation functions.
std::vector<double> lag_products(std::span<const double> a,
                                 std::span<const double> b, std::int64_t first,
                                 std::int64_t last, int threads = 1);

// The window M and tau(M) = 2·Σ_{t=0}^{M} f(t) − 1 (a running sum in t),
// where f(t) = (Σ_k r_k(t)/r_k(0)) / walkers averages the normalised
// autocorrelation of the walkers, r_k(t) the lag sums of walker k, added
// in walker order.
struct sokal_estimate {
  std::int64_t window;
  double tau;
  std::vector<double> zero_lag;  // r_k(0) of every walker
};

// The window as the mask "t < c·tau(t)" over t = 0 … n − 1 gives it by the
// first index of its smallest value: the first t where the mask is false
// when it starts true (0 when it never turns false); 0 when it starts false
// but turns true anywhere, n − 1 when it never does. `deviations` holds the
// walkers' rows of n deviations from their means, one after another.
// Requires walkers ≥ 1 and n ≥ 1. Only the lags up to max_lag are summed:
// when they do not decide the window, or once the window that the mask
// asks for, c·tau(t), lies beyond max_lag, the window is −1 (the caller
// then forms the rest otherwise). The lags are summed on up to `threads` threads, the
// same bits on any number.
sokal_estimate sokal_window(std::span<const double> deviations,
                            std::int64_t walkers, double c, std::int64_t max_lag, int threads = 1);

// The rule that ends the sum of a statistical inefficiency: t runs over the
// lags 1, 2, 3, … (fast: 1, 2, 4, 7, 11, …, each step one longer, and each
// term weighted by its step) while t < n − 1, and stops at the first
// C(t) ≤ 0 with t > mintime.
struct inefficiency_rule {
  bool fast = false;
  double mintime = 3;
};

// g = 1 + Σ 2·C(t)·(1 − t/n)·step, at least 1, with
// C(t) = (Σ_j a(j)·b(j + t) + b(j)·a(j + t)) / (2·(n − t)·covariance)
// over the deviations a, b (b empty: the autocorrelation of a, whose
// numerator is 2·Σ_j a(j)·a(j + t)). A g that turns not-a-number ends the
// sum: it stays so. On up to `threads` threads, the same bits on any number.
double statistical_inefficiency(std::span<const double> a,
                                std::span<const double> b, double covariance,
                                inefficiency_rule rule, int threads = 1);

// The terms 2·C(t)·(1 − t/n) of the statistical inefficiency with the
// adjusted autocorrelation C(t) = (r(t)/(n − t)) / (r(0)/n) of the
// deviations d, r(t) = Σ_j d(j)·d(j + t), for t = 1, 2, … up to the lag
// before the first C(t) ≤ 0 with t > mintime, or to n − 1; a term that is
// not a number is the last. Only the lags up to max_lag are summed:
// `complete` is false when the sum would go on beyond them, or once
// 3·(1 + the terms so far) exceeds max_lag, where the run of a chain of
// that inefficiency is bound to end beyond it (the caller then forms the
// sum otherwise). On up to `threads` threads, the same bits on
// any number.
struct adjusted_terms {
  std::vector<double> terms;
  bool complete;
};
adjusted_terms adjusted_inefficiency_terms(std::span<const double> d,
                                           double mintime, std::int64_t max_lag,
                                           int threads = 1);

// C(t) at one lag of a sum.
struct correlation_point {
  std::int64_t lag;
  double value;
};

struct inefficiency_with_correlation {
  double g;
  std::vector<correlation_point> correlation;  // every C(t) formed, the last one included
};

// The same over several series of deviations from their common mean:
// C(t) = (Σ_k Σ_j d_k(j)·d_k(j + t)) / (Σ_k (n_k − t)) / variance over the
// series longer than t, added in series order, g's terms weighted by
// (1 − t/mean_length); t runs while t < max n_k − 1 and the sum stops at
// the first C(t) ≤ 0 with t > 10. With keep_correlation the C(t) are
// returned, and a not-a-number g no longer ends the sum early.
inefficiency_with_correlation statistical_inefficiency_multiple(
    std::span<const std::span<const double>> deviations, double variance,
    double mean_length, bool fast, bool keep_correlation, int threads = 1);

}  // namespace quorv::detail
