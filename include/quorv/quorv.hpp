// libquorv: the analyses of quorv for a program's own arrays. Every figure
// is the direct IEEE double evaluation of its formula, in a fixed order,
// bit-identical to what the quorv program prints from the same values.
// The functions keep no state, never read standard input and may be called
// from several threads at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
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
// stationary series L is a few correlation times; for one that is not
// stationary (a random walk, a drift) the run can reach n/3, and the cost
// is then O(n²) (docs/performance.md has the figures).
// Works in n more doubles (the deviations from the mean). The lags are
// summed on up to `threads` threads (0: QUORV_NUM_THREADS when it is set,
// otherwise every processor the process may run on), split by blocks of
// lags, each thread given at least 2^23 (8·10^6) products or none: the
// same bits on any number. Throws quorv::data_error("not enough data") for n < 2,
// std::invalid_argument for a negative thread count.
QUORV_API series_summary summarize_series(std::span<const double> values, int threads = 0);

// c(0) … c(max_lag), c(0) = 1 and
// c(i) = (Σ_j (x(j) − mean)·(x(j + i) − mean) / ((n − i)·variance) + 1/n) / (1 − 1/n)²,
// as quorv -c prints it. Every lag is summed in full: O(n · max_lag), so the
// default max_lag = n/3 is O(n²); working memory and threads as for
// summarize_series (the first form on the default threads). Throws
// quorv::data_error("not enough data") for n < 2, std::invalid_argument
// for a max_lag outside 0 … n − 1 and a negative thread count.
QUORV_API std::vector<double> autocorrelation(std::span<const double> values);
QUORV_API std::vector<double> autocorrelation(std::span<const double> values,
                                              std::int64_t max_lag, int threads = 0);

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

// Wolff's Γ-method (U. Wolff, "Monte Carlo errors with less errors",
// Comput. Phys. Commun. 156 (2004) 143–153): the error of a mean, or of a
// function of several means, from R ≥ 1 replicas r of lengths N_r ≥ 2,
// N = Σ N_r, with an automatic summation window W, the error of the error
// and the error of the correlation time.
//
// δ_i^r = Σ_α f_α·(a_α,i^r − ā_α) are the deviations from the means ā
// projected on the gradient f_α of F = f(a_1 … a_p) (1 for one observable);
// Γ(t) = Σ_r Σ_{i=1}^{N_r − t} δ_i^r·δ_{i+t}^r / (N − R·t), t = 0 … W_max,
// W_max = min N_r / 2 rounded down. The window W (docs/gamma-method.md has
// every rule and convention): without τ_exp, the first W whose
// τ_int(W) = (Γ(0) + 2·Σ_{t=1}^{W} Γ(t)) / (2·Γ(0)) is at most 1/2 (at W = 1,
// an anticorrelated series: the pairs Γ(2k−1) + Γ(2k) are summed while they
// are negative and keep C positive, W = 2k) or whose g(W) = exp(−W/τ_W) −
// τ_W/sqrt(W·N) is negative, τ_W = S / ln((2·τ_int(W) + 1)/(2·τ_int(W) − 1));
// with τ_exp (Schaefer, Sommer, Virotta, Nucl. Phys. B 845 (2011) 93), the
// first W whose ρ(W) − n_σ·δρ(W) < 0, at most W_max/2 − 2, and the tail
// 2·τ_exp·|ρ(W + 1)| is added to τ. None: window_found is false. Then
// C = Γ(0) + 2·Σ_{t=1}^{W} Γ(t), every Γ(t) gains C/N (the bias of the
// means) and C is formed again from them.
struct gamma_result {
  double value;                    // f(ā); for R ≥ 2 (R·f(ā) − F̄_b)/(R − 1), F̄_b = Σ_r N_r·f(ā^r) / N
  double error;                    // σ = sqrt(C / N), C with the tail's τ·Γ(0)
  double error_of_error;           // σ·sqrt((W + 1/2) / N)
  double correlation_time;         // τ = C / Γ(0) = 1 + 2·Σ_{t=1}^{W} ρ(t) + tail: twice Wolff's τ_int
  double correlation_time_error;   // 2·τ_W·sqrt((W + 1/2 − τ_W/2) / N) (τ_W: τ less the tail), with the tail's error in quadrature; NaN when not formed
  std::int64_t window;             // W
  bool window_found;               // false when the search reached its last window without a window
  bool long_enough;                // N ≥ 5·(τ + 2·δτ): an upper bound of τ, so that lucky runs are not the ones accepted
  std::int64_t count;              // N
  std::int64_t replicas;           // R
  double q_value;                  // R ≥ 2: 1 − P((R − 1)/2, χ²/2), χ² = Σ_r N_r·(f(ā^r) − F̄_b)² / C; R = 1: NaN
  double tail;                     // 2·τ_exp·|ρ(W + 1)|, added to τ; 0 without τ_exp
  std::uint32_t verdict;           // why the error bar is not to be trusted: bit k set for gamma_reason k; 0 when trusted
  std::vector<double> autocorrelation;  // ρ(t) = Γ(t)/Γ(0) of the corrected Γ, t = 0 … W
};

struct gamma_options {
  double S = 1.5;                      // the ratio of window to τ_W; 0 gives W = 0
  std::optional<std::int64_t> window;  // a window W of the caller's, 0 … W_max: no search
  std::optional<double> tau_exp = std::nullopt;  // the slowest mode's exponential time, > 0: the window by n_sigma and the tail
  double n_sigma = 1.0;                // with tau_exp: the window ends where ρ(W) < n_sigma·δρ(W)
};

// The reasons of a verdict, in the order they are reported. Each has one
// word (gamma_reason_word), which the program and the module print.
enum class gamma_reason : std::uint8_t {
  too_few_values,      // "too few values": N < 20
  window_given,        // "window given": the caller's window, or S = 0
  no_window_found,     // "no window found": the search reached its last window
  too_short,           // "too short": N < 5·(τ + 2·δτ)
  short_replicas,      // "short replicas": R ≥ 2 and a replica of fewer than max(20, 10·(W + 1)) values
  slow_mode,           // "slow mode": blocks of the series show correlation beyond the window
  tau_not_positive,    // "tau not positive": τ ≤ 0 or C ≤ 0, or either not a number
  error_not_a_number,  // "error not a number"
  largest_lag,         // "window reached the largest lag": an accumulator's search stopped at its max_lag, short of N/2
  replicas_disagree,   // "replicas disagree": R ≥ 2 and Q < 0.01
};
inline constexpr int gamma_reason_count = 10;

// The word of a reason, e.g. "slow mode".
QUORV_API const char* gamma_reason_word(gamma_reason reason);

// The words of the reasons set in a verdict, in the order above.
QUORV_API std::vector<const char*> gamma_verdict_words(std::uint32_t verdict);

// Replica r of one observable is element r: runs of one simulation, of
// lengths that may differ.
using replica_spans = std::span<const std::span<const double>>;

// F = f(means): f gets the p means in the order of the observables.
using derived_function = std::function<double(std::span<const double>)>;

// One chain (R = 1). A series with Γ(0) = 0 (constant) gives error 0, τ = 1
// and W = 0; when Γ(0) is not a finite number (a value that is not, or
// deviations whose squares overflow), every figure but the value is NaN and
// W = 0. Costs O(N·(W + block)), the lags being summed a block at a time
// (64 with AVX-512) only until the window is found; works in N more
// doubles; with tau_exp O(N·W_max), every lag being summed for δρ. After
// the first block the lags are summed on up to `threads` threads as
// summarize_series sums them, in rounds of a block per thread: the same
// bits on any number. Throws quorv::data_error("not enough data") for
// N < 2, std::invalid_argument for S < 0 or not finite, a window outside
// 0 … W_max, tau_exp not positive or not finite, n_sigma < 0 or not finite
// and a negative thread count.
QUORV_API gamma_result gamma_method(std::span<const double> values, gamma_options options = {},
                                    int threads = 0);

// Replicas of one observable. Throws std::invalid_argument also for no
// replica and for a replica of fewer than 2 values.
QUORV_API gamma_result gamma_method(replica_spans replicas, gamma_options options = {},
                                    int threads = 0);

// A derived quantity F = f(ā_1 … ā_p) of p observables, each given as its
// replicas (observables[α][r]; every observable with the same replica
// lengths), or, in the second form, as one chain each. f is called on this
// thread, for f(ā), for the numerical gradient (when none is given: central
// differences with the step h_α = sqrt(Γ_αα(0)/N)/2, Γ_αα(0) the variance
// of a_α with divisor N; h_α = 0 gives f_α = 0) and for each replica's
// f(ā^r). Throws std::invalid_argument also for an empty f, no observable,
// observables of different shapes and a gradient of other than p values;
// what f throws passes through.
QUORV_API gamma_result derived_gamma_method(
    const derived_function& f, std::span<const replica_spans> observables,
    gamma_options options = {}, std::optional<std::span<const double>> gradient = std::nullopt,
    int threads = 0);
QUORV_API gamma_result derived_gamma_method(
    const derived_function& f, std::span<const std::span<const double>> columns,
    gamma_options options = {}, std::optional<std::span<const double>> gradient = std::nullopt,
    int threads = 0);

// ---- Series fed value by value ------------------------------------------

namespace detail {
class lag_accumulator;
}

// The lag sums Γ(0) … Γ(L) of one or several observables, fed sample by
// sample, in memory O(p²·L) whatever the number of samples: for series too
// long to keep, or produced in pieces by several threads, processes or
// machines. A series cut into consecutive segments, one accumulator each,
// gives by merge() an accumulator of the whole series, the pairs across the
// seams included; any order of merging the same segments gives the same
// bits, and gamma_method of it agrees with gamma_method of the values in
// memory within a few units of rounding (the lags within a segment are
// double sums of the values less the segment's first value; all else is
// summed exactly and rounded once). Those double sums hold values whose
// largest magnitude lies within about 3·10^-136 … 3·10^141; beyond, every
// figure but the value is not a number (the values in memory take any
// magnitude). No mean or shift is asked of the caller. add() allocates nothing. Each exact lag sum takes about 1.1 kB:
// 4.7 MB for L = 4096 and p = 1.
class QUORV_API series_accumulator {
 public:
  // Lags up to max_lag (1 … 2^24 − 1) of `observables` observables (1 …
  // 1024, with observables²·(max_lag + 1) ≤ 2^24); std::invalid_argument
  // otherwise.
  explicit series_accumulator(std::int64_t max_lag, std::int64_t observables = 1);
  ~series_accumulator();
  series_accumulator(const series_accumulator& other);
  series_accumulator(series_accumulator&& other) noexcept;
  series_accumulator& operator=(const series_accumulator& other);
  series_accumulator& operator=(series_accumulator&& other) noexcept;

  // One value of a single observable (std::invalid_argument for p > 1).
  void add(double value);
  // Whole samples, p values each, one after another: observable α of
  // sample k at samples[k·p + α] (std::invalid_argument when the size is
  // not a multiple of p).
  void add(std::span<const double> samples);
  // `samples` samples read in place: observable α of sample k at
  // data[k·sample_stride + α·observable_stride], strides in elements.
  void add(const double* data, std::int64_t samples, std::int64_t sample_stride,
           std::int64_t observable_stride);

  // Appends the segment that follows this one in time. Throws
  // std::invalid_argument when its max_lag or observables differ; an empty
  // accumulator on either side changes nothing of the other.
  void merge(const series_accumulator& later);

  // A versioned, checked byte form (the same on every processor), and back:
  // bytes cut short, altered, of another version or of something else
  // throw std::invalid_argument. The restored accumulator goes on exactly
  // as the original would.
  std::vector<unsigned char> to_bytes() const;
  static series_accumulator from_bytes(std::span<const unsigned char> bytes);
  // The most bytes to_bytes() gives for these sizes, however many values:
  // room for a fixed-size buffer (an MPI datatype, for one).
  static std::size_t largest_byte_size(std::int64_t max_lag, std::int64_t observables = 1);

  std::int64_t count() const;        // samples added and merged
  std::int64_t max_lag() const;      // L
  std::int64_t observables() const;  // p

  // The same state: the same values in the same segments, merged in the
  // same order (the blocking's sums of another order may differ in their
  // last bits).
  bool operator==(const series_accumulator& other) const;

  const detail::lag_accumulator& state() const { return *impl_; }

 private:
  std::unique_ptr<detail::lag_accumulator> impl_;
};

// The Γ-method of an accumulated series, as gamma_method of its values but
// with the window searched up to W_max = min(L, N/2): when no window is
// found up to L < N/2, window_found is false. Throws
// quorv::data_error("not enough data") for N < 2 and std::invalid_argument
// for the options as gamma_method does.
QUORV_API gamma_result gamma_method(const series_accumulator& series, gamma_options options = {});

// Replicas, one accumulator each (of the same max_lag and one observable).
QUORV_API gamma_result gamma_method(std::span<const series_accumulator> replicas,
                                    gamma_options options = {});

// A derived quantity of the p observables of each replica's accumulator:
// f, the gradient and the errors as for derived_gamma_method of values,
// Γ(t) from the cross lag sums.
QUORV_API gamma_result derived_gamma_method(
    const derived_function& f, std::span<const series_accumulator> replicas,
    gamma_options options = {}, std::optional<std::span<const double>> gradient = std::nullopt);

// The blocking analysis of H. Flyvbjerg and H. G. Petersen (J. Chem. Phys.
// 91 (1989) 461) of observable α of an accumulated series, with the block
// level chosen as M. Jonsson (Phys. Rev. E 98 (2018) 043304) does: level
// k + 1 holds the means of successive pairs of level k; with s_k² the
// variance of level k's n_k values (divisor n_k), γ_k their lag-1
// autocovariance about the mean of the series (divisor n_k) and M_j =
// Σ_{k=j}^{d−1} n_k·(γ_k/s_k²)² over the d levels of two values or more,
// the level j is the first whose M_j is below the 0.99 quantile of χ² with
// d − j degrees of freedom, and the error is sqrt(s_j²/n_j). A second
// estimate of the error of the mean, free of any largest lag, kept in
// O(log N) memory. Each merged segment is blocked from its own start (at a
// seam a level drops at most one unpaired value). Throws
// quorv::data_error("not enough data") for N < 2 and std::invalid_argument
// for an observable outside 0 … p − 1; the error is not a number for values
// beyond the accumulator's range (above).
struct blocking_result {
  double error;         // sqrt(s_j²/n_j); 0 for a constant series
  std::int64_t level;   // j
  std::int64_t levels;  // d
  bool found;           // false: no level passed the test, and j is the last level
};
QUORV_API blocking_result blocking_error(const series_accumulator& series,
                                         std::int64_t observable = 0);

// ---- Many series at once ------------------------------------------------
//
// The batch functions below take a strided view of an array of many series
// and return one result per series, in the order of the series. The work is
// spread over `threads` threads (0: QUORV_NUM_THREADS when it is set,
// otherwise every processor the process may run on), which start and end
// within the call; every result is bit for bit what one thread and one call
// per series give, whatever the number of threads. A view whose counts are
// negative, or whose data is null while it holds values, and a negative
// thread count throw std::invalid_argument.

// A (series, value) array read in place: value k of series s is
// data[s·series_stride + k·value_stride], strides in elements, of any sign.
struct series_view {
  const double* data;
  std::int64_t series;
  std::int64_t values;
  std::int64_t series_stride;
  std::int64_t value_stride;
};

// summarize_series for every series of the view, each series centred on its
// exact mean first (the mean added back): for values near zero the same as
// one call to the last digits, and for values far from zero (1e12 plus
// noise of 1e-3) their variance, errors and correlation time where one
// call's one-pass variance loses them. Throws quorv::data_error("not enough
// data") for fewer than 2 values.
QUORV_API std::vector<series_summary> summarize_series(const series_view& values, int threads = 0);

// autocorrelation(series, max_lag) for every series of the view, series s
// at [s·(max_lag + 1) …]. Throws as autocorrelation does.
QUORV_API std::vector<double> autocorrelation(const series_view& values, std::int64_t max_lag,
                                              int threads = 0);

// The draws of many parameters, each sampled by several chains, read in
// place: draw n of chain m of parameter s is
// data[s·series_stride + m·chain_stride + n·draw_stride], strides in
// elements, of any sign.
struct chains_view {
  const double* data;
  std::int64_t series;
  std::int64_t chains;
  std::int64_t draws;
  std::int64_t series_stride;
  std::int64_t chain_stride;
  std::int64_t draw_stride;
};

// The convergence diagnostics and posterior summaries of Vehtari, Gelman,
// Simpson, Carpenter and Bürkner, "Rank-normalization, folding, and
// localization: an improved R-hat for assessing convergence of MCMC",
// Bayesian Analysis 16 (2021) 667-718, each computed as the R package
// posterior (1.4.0) computes it; docs/chains.md states every definition.
// Each chain is split in halves (the middle draw of an odd chain dropped),
// so M chains of N draws become 2M chains of N/2; rank normalisation ranks
// all kept draws together, ties sharing their mean rank r, and takes
// z = Φ⁻¹((r − 3/8)/(S + 1/4)), S the number of kept draws. Every figure
// is NaN where posterior gives NA: when what it is formed from holds a
// value that is not finite or has a range below the double epsilon, and
// for too few draws per chain (R-hat: 4, ESS and MCSE: 6). Every draw is
// centred on its exact mean before the variances and autocovariances are
// formed, so that draws far from zero keep their digits. Each parameter
// costs a sort of its draws and lag sums up to the end of Geyer's initial
// positive sequence; the working memory is O(chains·draws) per thread.
enum class rhat_method {
  rank,   // the larger of the R-hat of the rank-normalised split chains and of their folds |x − median|
  basic,  // the R-hat of the split chains themselves
};

enum class ess_method {
  bulk,    // of the rank-normalised split chains
  tail,    // the smaller of ess_quantile at 0.05 and at 0.95
  mean,    // of the split chains themselves
  median,  // ess_quantile at 0.5
  sd,      // of the split chains of |x − mean|
  basic,   // of the split chains themselves, as mean
};

enum class ess_scale {
  absolute,  // S/τ
  relative,  // 1/τ: the ESS per kept draw
};

enum class mcse_method {
  mean,    // sd over the square root of ess(mean)
  median,  // mcse_quantile at 0.5
  sd,      // of the standard deviation, from the ESS of the squared deviations
};

// sqrt((N·B/W + N − 1)/N) of the split chains, B the variance of their
// means, W the mean of their variances (divisors one less than the count).
QUORV_API std::vector<double> rhat(const chains_view& draws, rhat_method method = rhat_method::rank,
                                   int threads = 0);

// Nested R-hat (Margossian, Bradley, Hoffman, Gelman, "Nested R̂: assessing
// the convergence of Markov chain Monte Carlo when running many short
// chains", Bayesian Analysis 2024) of chains grouped in K superchains of M
// chains each, chain m in superchain superchain_of[m] (0 … K − 1), N ≥ 1
// draws per chain: sqrt(1 + B/W), B the variance of the superchains' means
// (divisor K − 1), W the mean over superchains of (the variance of their
// chains' means, divisor M − 1, 0 for M = 1) + (the mean of their chains'
// variances, divisor N − 1, 0 for N = 1). No splitting and no ranks. Throws
// std::invalid_argument unless superchain_of has one entry per chain, in
// 0 … K − 1, every superchain holding the same number of chains.
QUORV_API std::vector<double> rhat_nested(const chains_view& draws,
                                          std::span<const std::int64_t> superchain_of,
                                          int threads = 0);

// S/τ, τ = −1 + 2·Σ ρ(t) over Geyer's initial positive sequence of the
// pairs ρ(t) + ρ(t + 1) (made monotone), ρ from the chains' autocovariances
// with divisor N, floored at 1/log10(S).
QUORV_API std::vector<double> ess(const chains_view& draws, ess_method method = ess_method::bulk,
                                  ess_scale scale = ess_scale::absolute, int threads = 0);

// The ESS of the split chains of the indicators x ≤ q, q the quantile of
// type 7 of all draws at prob (at (S − 1/2)/S for prob = 1). Throws
// std::invalid_argument for prob outside [0, 1].
QUORV_API std::vector<double> ess_quantile(const chains_view& draws, double prob,
                                           ess_scale scale = ess_scale::absolute, int threads = 0);

// The Monte Carlo standard error of the mean, the median or the standard
// deviation.
QUORV_API std::vector<double> mcse(const chains_view& draws, mcse_method method = mcse_method::mean,
                                   int threads = 0);

// The Monte Carlo standard error of the quantile at prob: half the distance
// between the sorted draws x(max(⌊a·S⌋, 1)) and x(min(⌈b·S⌉, S)), a and b
// the 0.1586553 and 0.8413447 quantiles of beta(E·prob + 1, E·(1 − prob) + 1),
// E = ess_quantile(prob). Throws std::invalid_argument for prob outside [0, 1].
QUORV_API std::vector<double> mcse_quantile(const chains_view& draws, double prob, int threads = 0);

// The three convergence figures of a posterior's summary, from one sort of
// its draws: the bits of rhat(rank), ess(bulk) and ess(tail).
struct chains_summary {
  double rhat;      // rhat_method::rank
  double ess_bulk;  // ess_method::bulk
  double ess_tail;  // ess_method::tail
};
QUORV_API std::vector<chains_summary> summarize_chains(const chains_view& draws, int threads = 0);

// What posterior's summarise_draws gives with its default summary,
// convergence and MCSE measures, and the shortest interval, of every
// parameter from one sort of its draws; each figure the bits of its own
// function above.
struct posterior_summary {
  double mean;         // of all draws
  double median;       // of all draws
  double sd;           // of all draws, divisor S − 1
  double mad;          // 1.4826 · median |x − median|
  double q5;           // quantile of type 7 at 0.05
  double q95;          // quantile of type 7 at 0.95
  double rhat;         // rhat_method::rank
  double ess_bulk;     // ess_method::bulk
  double ess_tail;     // ess_method::tail
  double mcse_mean;    // mcse_method::mean
  double mcse_median;  // mcse_method::median
  double mcse_sd;      // mcse_method::sd
  double mcse_q5;      // mcse_quantile at 0.05
  double mcse_q95;     // mcse_quantile at 0.95
  double hdi_low;      // the shortest interval holding floor(hdi_prob·S) + 1 sorted draws
  double hdi_high;     // (the first of the shortest, as ArviZ's hdi)
};
// Throws std::invalid_argument for hdi_prob outside (0, 1).
QUORV_API std::vector<posterior_summary> summary(const chains_view& draws, double hdi_prob = 0.94,
                                                 int threads = 0);

// Wolff's Γ-method of every series of the view, its chains the replicas (R
// = chains, all of `draws` values): field k of each vector is the figure of
// gamma_result for series k, bit for bit what gamma_method(series k's
// chains as replica_spans, options) gives (with one chain, gamma_method of
// that chain). The autocorrelation ρ(t) is left out, its length W + 1
// differing from series to series: gamma_method of one series gives it.
// Throws what one call would for the shape and the options, before any
// series: quorv::data_error("not enough data") for one chain of one draw,
// std::invalid_argument for several chains of one draw, S < 0 or not
// finite, a window outside 0 … draws/2, and the views that the diagnostics
// refuse. Each thread works in a copy of one series.
struct gamma_results {
  std::vector<double> value;
  std::vector<double> error;
  std::vector<double> error_of_error;
  std::vector<double> correlation_time;
  std::vector<double> correlation_time_error;
  std::vector<std::int64_t> window;
  std::vector<bool> window_found;
  std::vector<bool> long_enough;
  std::vector<std::int64_t> count;
  std::vector<std::int64_t> replicas;
  std::vector<double> q_value;
  std::vector<double> tail;
  std::vector<std::uint32_t> verdict;
};
QUORV_API gamma_results gamma_method(const chains_view& draws, gamma_options options = {},
                                     int threads = 0);

// The same for one parameter, its draws chain by chain: draw n of chain m
// at draws[m·(draws.size()/chains) + n]. Throws std::invalid_argument when
// chains is not positive or does not divide the number of draws.
QUORV_API double rhat(std::span<const double> draws, std::int64_t chains,
                      rhat_method method = rhat_method::rank);
QUORV_API double ess(std::span<const double> draws, std::int64_t chains,
                     ess_method method = ess_method::bulk, ess_scale scale = ess_scale::absolute);
QUORV_API double mcse(std::span<const double> draws, std::int64_t chains,
                      mcse_method method = mcse_method::mean);

// The number of threads that threads = 0 stands for.
QUORV_API int default_threads();

}  // namespace quorv
