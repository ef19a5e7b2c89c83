// libquorv: the analyses of quorv for a program's own arrays. Every figure
// is the direct IEEE double evaluation of its formula, in a fixed order,
// bit-identical to what the quorv program prints from the same values.
// The functions keep no state, never read standard input and may be called
// from several threads at once.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "quorv/version.hpp"

// What a shared libquorv exports; everything else in it stays hidden.
#if defined(__GNUC__)
#define QUORV_API __attribute__((visibility("default")))
#else
#define QUORV_API
#endif

namespace quorv {

// Why an analysis cannot be formed from its input; what() is the message
// the quorv program reports: "not enough data", "data not monotonous" or
// "error cannot be zero for weighting!".
class QUORV_API data_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An evenly spaced series x(1) … x(n), such as the successive measurements
// of a simulation.
struct series_summary {
  std::int64_t count;             // n, the number of values
  double mean;                    // Σ x(k) / n
  double variance;                // (Σ x(k)² − n·mean²) / (n − 1)
  double plain_error;             // sqrt(variance / n): right for uncorrelated values only
  double correlation_time;        // tau = 1 + 2·(c(1) + … + c(L)), L = positive_run
  double corrected_error;         // sqrt(tau)·sqrt(variance / (n − 1)), as quorv -a prints it
  double corrected_error_divisor_n;  // sqrt(tau)·sqrt(variance / n), as quorv -s prints it
  double transient;               // least-squares slope of x(k) against k, per record
  std::int64_t positive_run;      // L: the leading run of positive c(1), c(2), … within n/3
};

// The summary of quorv -a and -s. Costs O(n·(L + 128)): the lags are summed
// only up to the block that ends the leading positive run L. For a
// stationary series L is a few correlation times (n = 10^7 in a fraction of
// a second); for one that is not stationary (a random walk, a drift) the
// run can reach n/3, and the cost is then O(n²) (some 20 s at n = 10^6).
// Works in n more doubles (the deviations from the mean). Throws
// quorv::data_error("not enough data") for n < 2.
QUORV_API series_summary summarize_series(std::span<const double> values);

// c(0) … c(max_lag), c(0) = 1 and
// c(i) = (Σ_j (x(j) − mean)·(x(j + i) − mean) / ((n − i)·variance) + 1/n) / (1 − 1/n)²,
// as quorv -c prints it. Every lag is summed in full: O(n · max_lag), so the
// default max_lag = n/3 is O(n²); working memory as for summarize_series.
// Throws quorv::data_error("not enough data") for n < 2,
// std::invalid_argument for a max_lag outside 0 … n − 1.
QUORV_API std::vector<double> autocorrelation(std::span<const double> values);
QUORV_API std::vector<double> autocorrelation(std::span<const double> values,
                                              std::int64_t max_lag);

// (time, value) pairs t(k), y(k) at uneven spacing, times non-decreasing.
struct uneven_summary {
  std::int64_t count;             // n, the number of pairs
  double mean;                    // Σ y(k) / n
  double variance;                // Σ y(k)² / n − mean² (divisor n)
  std::int64_t lag_bin_count;     // K = (t(n) − t(1)) / (2·dtmin) truncated, at most 1000
  double lag_bin_width;           // dt: the smaller of dtmin/1.5 and (t(n) − t(1))/K
  std::vector<double> bin_centres;  // (b + 0.5)·dt for b = 0 … K − 2, the table of quorv -r
  std::vector<double> smoothed;     // S(b) for b = 0 … K − 2: lag-binned c, kernel 1 2 3 2 1
  std::int64_t cutoff;            // J: the leading run of positive S(1), S(2), …, at most K
  double effective_points;        // Neff = Σ 1/W(i), W(i) = 1 + Σ S(b) over i's pairs in bins ≤ J
  double corrected_error;         // sqrt(variance / (Neff − 1))
  double transient;               // least-squares slope of y(k) against k, per record
  bool resolved;                  // false: J stopped at an empty kernel or at bin 998 of K = 1000
};

// The analysis of quorv -r (quorv --bin-width=DT -r when bin_width is
// given: lag bins of that width, K of them fitting in a third of the span,
// at most 1000; without it dt is two thirds of the smallest spacing). Each point's row of partners is walked only as
// far as the lags that count (K·dt for the bins, bin J for the weights), so
// the cost follows the number of such close pairs: O(n²) at worst. Throws
// quorv::data_error("not enough data") for n < 2 and
// quorv::data_error("data not monotonous") when a time is smaller than the
// one before it; std::invalid_argument when the spans differ in length or
// bin_width is not a positive finite number. When the run of positive S
// ends at a bin 2 … K − 2 whose kernel holds no pair, or reaches bin K − 2
// of a table capped at K = 1000 bins, the weights would miss the correlated
// pairs: `resolved` is false, and Neff and the corrected error are NaN (a
// near-duplicate time makes dtmin, and so the bins, far too narrow; choose
// a bin_width near the typical spacing).
QUORV_API uneven_summary summarize_uneven_series(std::span<const double> times,
                                                std::span<const double> values,
                                                std::optional<double> bin_width = std::nullopt);

// Forty equal bins from the smallest to the largest value.
struct density_histogram {
  std::vector<double> centres;    // min + (b + 0.5)/40·(max − min), b = 0 … 39
  std::vector<double> densities;  // per bin; densities times the bin width sum to 1
};

// quorv -i: every value adds 1/(n·w), w = (max − min)/40. A value that is
// not a finite number makes every density not a number. Throws
// quorv::data_error("not enough data") for n < 2.
QUORV_API density_histogram plain_histogram(std::span<const double> values);

// quorv -w: value k adds (g(k)/G)/w, g(k) = 1/error(k)², G = Σ g. Throws
// quorv::data_error("error cannot be zero for weighting!") for an error of 0
// (looked for first, as quorv stops at such a record while reading), then
// quorv::data_error("not enough data") for n < 2; std::invalid_argument when
// the spans differ in length.
QUORV_API density_histogram weighted_histogram(std::span<const double> values,
                                               std::span<const double> errors);

}  // namespace quorv
