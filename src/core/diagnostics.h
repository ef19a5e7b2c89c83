// Convergence diagnostics and posterior summaries of one parameter sampled
// by several chains: R-hat (rank-normalised, basic and nested), every
// effective sample size and Monte Carlo error of the R package posterior,
// and the location and spread of its summary, as Vehtari, Gelman, Simpson,
// Carpenter and Bürkner define them (Bayesian Analysis 16 (2021) 667-718)
// with the conventions of posterior's R code. Each parameter's draws are
// prepared once (gathered, sorted, split) and every figure is composed from
// that preparation.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "quorv/quorv.hpp"

namespace quorv::detail {

// The draws of one parameter: draw n of chain m is
// data[m·chain_stride + n·draw_stride] (strides in elements, any sign).
struct chain_draws {
  const double* data;
  std::int64_t chains;
  std::int64_t draws;
  std::int64_t chain_stride;
  std::int64_t draw_stride;
};

// z = Φ⁻¹((r − 3/8)/(S + 1/4)) for the ranks r = 1, 1.5, 2, … S that
// averaged ties can give among S values. Every set of draws of one shape
// has the same S, so a batch can tabulate all 2S − 1 of them once; a single
// parameter computes each as it needs it. Either way the bits are those of
// normal_quantile.
class normal_scores {
 public:
  normal_scores(std::int64_t count, bool tabulate);
  // z of rank twice_rank/2, twice_rank = 2 … 2S.
  double of_twice_rank(std::int64_t twice_rank) const;
  std::int64_t count() const { return count_; }

 private:
  double computed(std::int64_t twice_rank) const;
  std::int64_t count_;
  std::vector<double> table_;  // empty unless tabulated; [twice_rank − 2]
};

// The number of draws that split chains keep: chains · 2·floor(draws/2)
// (the middle draw of an odd chain is dropped; a single draw is kept).
std::int64_t split_draw_count(std::int64_t chains, std::int64_t draws);

// One thread's working memory for the diagnostics of one parameter after
// another: O(chains · draws), kept from parameter to parameter.
struct diagnostics_scratch {
  struct ranked {
    double value;
    std::int64_t place;  // among the split chains, or −1 for a draw that splitting drops
  };
  std::vector<double> values;     // the draws, chain by chain
  std::vector<ranked> order;      // the draws sorted by value, NaN last
  std::vector<ranked> spare;      // the radix sort's second buffer
  std::vector<ranked> folded;     // |draw − median| sorted
  std::vector<ranked> kept;       // the sorted draws that split chains keep
  std::vector<double> transformed;  // a function of the draws, chain by chain
  std::vector<double> split;      // a matrix of split chains, chain by chain
  std::vector<double> centred;    // the split chains less their exact mean
  std::vector<double> deviations; // their chains' deviations from their means
  std::vector<double> chain_moments;  // each chain's mean (and variance)
  std::vector<double> chain_sums; // one block of lag sums per chain
  std::vector<double> mean_acov;  // the mean over chains of each lag's autocovariance
  std::vector<double> rho;        // the autocorrelation sequence of Geyer's estimator
};

// One parameter's draws prepared for its diagnostics: gathered chain by
// chain at once, sorted (with each draw's place among the split chains)
// and folded at the median the first time a figure needs it.
class prepared_draws {
 public:
  prepared_draws(const chain_draws& x, diagnostics_scratch& scratch);

  std::int64_t chains() const { return chains_; }
  std::int64_t draws() const { return draws_; }
  std::int64_t count() const { return chains_ * draws_; }
  // Every draw, chain by chain.
  const std::vector<double>& values() const { return scratch_.values; }
  bool has_nan() const { return has_nan_; }
  // posterior's should_return_NA of all draws: one not finite, or a range
  // below the double epsilon.
  bool degenerate() const { return degenerate_; }
  // Every draw by value (NaN last).
  const std::vector<diagnostics_scratch::ranked>& sorted();
  // |draw − median| by value; valid only when the median is finite.
  const std::vector<diagnostics_scratch::ranked>& folded();
  // The split chains of values laid out as the draws (chain by chain), into
  // scratch().split.
  void split_into(const std::vector<double>& values);
  diagnostics_scratch& scratch() { return scratch_; }

 private:
  diagnostics_scratch& scratch_;
  std::int64_t chains_;
  std::int64_t draws_;
  bool has_nan_ = false;
  bool degenerate_ = false;
  bool sorted_ = false;
  bool folded_ = false;
};

// ---- location and spread of all draws ---------------------------------------

// The mean, corrected by the mean of the deviations from it (the exact mean
// to about one rounding).
double mean_of_draws(prepared_draws& p);
// The standard deviation, divisor count − 1, about the corrected mean.
double sd_of_draws(prepared_draws& p);
// The quantile of type 7 (Hyndman and Fan; R's default) at probability
// prob; NaN when a draw is NaN. The median is its prob = 0.5.
double quantile_of_draws(prepared_draws& p, double prob);
// 1.4826 · the median of |draw − median| (R's mad).
double mad_of_draws(prepared_draws& p);

// The shortest interval holding floor(prob·S) + 1 of the S sorted draws
// (ArviZ's hdi: the first of the shortest); NaN for a draw that is NaN.
struct interval {
  double low;
  double high;
};
interval shortest_interval(prepared_draws& p, double prob);

// ---- R-hat -------------------------------------------------------------------

// max(R-hat of the rank-normalised split chains, R-hat of the
// rank-normalised split folds |draw − median|).
double rhat_rank(prepared_draws& p, const normal_scores& scores);
// R-hat of the split chains themselves.
double rhat_basic(prepared_draws& p);
// Nested R-hat of superchains of equally many chains each: superchain_of[m]
// in 0 … superchains − 1 is chain m's (the caller checks the counts).
double rhat_nested(prepared_draws& p, std::span<const std::int64_t> superchain_of,
                   std::int64_t superchains);

// ---- effective sample sizes ------------------------------------------------

// Of the rank-normalised split chains.
double ess_bulk(prepared_draws& p, const normal_scores& scores);
// Of the split chains of the indicators draw ≤ quantile(prob).
double ess_quantile(prepared_draws& p, double prob);
// The smaller of ess_quantile at 0.05 and 0.95.
double ess_tail(prepared_draws& p);
// Of the split chains themselves (posterior's ess_mean and ess_basic).
double ess_mean(prepared_draws& p);
// Of the split chains of |draw − mean|.
double ess_sd(prepared_draws& p);

// ---- Monte Carlo standard errors -------------------------------------------

// sd over the square root of ess_mean.
double mcse_mean(prepared_draws& p);
// Half the distance between the sorted draws at the 15.87 % and 84.13 %
// quantiles of beta(ess·prob + 1, ess·(1 − prob) + 1), ess that of
// ess_quantile at prob, given here.
double mcse_quantile_of(prepared_draws& p, double prob, double ess);
double mcse_quantile(prepared_draws& p, double prob);
// From the ESS of the squared exact deviations and their second and fourth
// moments.
double mcse_sd(prepared_draws& p);

// ---- the summary -----------------------------------------------------------

// Every field of the public posterior_summary, each the bits of its own
// function above.
posterior_summary summary_of(prepared_draws& p, const normal_scores& scores, double hdi_prob);

}  // namespace quorv::detail
