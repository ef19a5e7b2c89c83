// Convergence diagnostics of one parameter sampled by several chains: the
// rank-normalised split R-hat, the effective sample sizes and the Monte
// Carlo error of the mean, as Vehtari, Gelman, Simpson, Carpenter and
// Bürkner define them (Bayesian Analysis 16 (2021) 667-718), with the
// conventions of their reference implementation.
#pragma once

#include <cstdint>
#include <vector>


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
  std::vector<ranked> order;      // draws sorted by value
  std::vector<ranked> folded;     // |draw − median| sorted
  std::vector<ranked> kept;       // the sorted draws that split chains keep
  std::vector<double> split;      // a matrix of split chains, chain by chain
  std::vector<double> deviations; // its chains' deviations from their means
  std::vector<double> chain_moments;  // each chain's mean (and variance)
  std::vector<double> chain_sums; // one block of lag sums per chain
  std::vector<double> mean_acov;  // the mean over chains of each lag's autocovariance
  std::vector<double> rho;        // the autocorrelation sequence of Geyer's estimator
};

enum class rhat_kind { rank, basic };
enum class ess_kind { bulk, tail, mean };

// max(R-hat of the rank-normalised split chains, R-hat of the
// rank-normalised folded split chains) for rank; plain split R-hat for
// basic. NaN for draws that are not all finite or whose range is below
// the double epsilon, and for fewer than 4 draws per chain.
double rhat_of(const chain_draws& x, rhat_kind kind, const normal_scores& scores,
               diagnostics_scratch& scratch);

// The effective sample size: of the rank-normalised split chains (bulk),
// the smaller of those of the indicators x ≤ q05 and x ≤ q95 (tail), of
// the split chains themselves (mean). NaN as for R-hat, and for fewer than
// 6 draws per chain.
double ess_of(const chain_draws& x, ess_kind kind, const normal_scores& scores,
              diagnostics_scratch& scratch);

// R-hat (rank), the bulk ESS and the tail ESS of one parameter from one sort
// of its draws: the bits of rhat_of and ess_of.
struct convergence {
  double rhat;
  double ess_bulk;
  double ess_tail;
};
convergence convergence_of(const chain_draws& x, const normal_scores& scores,
                           diagnostics_scratch& scratch);

// The Monte Carlo standard error of the mean: the standard deviation of
// all draws (divisor chains·draws − 1) over the square root of the mean ESS.
double mcse_of(const chain_draws& x, diagnostics_scratch& scratch);

}  // namespace quorv::detail
