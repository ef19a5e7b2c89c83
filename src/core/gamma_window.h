// The Γ-method's window rules and the figures they give, as functions of
// Γ(t), N and the replicas' lengths alone, so that any source of Γ(t) (the
// lag sums of one pass, or an accumulator's) chooses the same window.
#pragma once

#include <cstdint>
#include <vector>

#include "quorv/quorv.hpp"

namespace quorv::detail {

// Γ(0), Γ(1), … of the projected deviations, formed on demand.
class autocovariance_sequence {
 public:
  virtual ~autocovariance_sequence() = default;
  // Γ(t), 0 ≤ t ≤ W_max.
  virtual double at(std::int64_t t) = 0;
};

// The replica lengths that every observable shares.
struct gamma_layout {
  std::vector<std::int64_t> lengths;  // N_r
  std::int64_t total = 0;             // N
  std::int64_t shortest = 0;          // min N_r
  std::int64_t longest_window = 0;    // W_max = min N_r / 2

  std::int64_t replicas() const { return static_cast<std::int64_t>(lengths.size()); }
};

struct window_choice {
  std::int64_t window = 0;
  bool found = false;  // the rule ended the search (always true for a given window)
  bool given = false;  // the caller's window, or S = 0
};

// The window of `options` for Γ(0) > 0: the caller's, W = 0 for S = 0, the
// τ_exp rule when tau_exp is given, Wolff's otherwise.
window_choice choose_window(autocovariance_sequence& autocovariances, const gamma_options& options,
                            const gamma_layout& layout);

// Where Wolff's rule would end the window if τ_int kept the value it has
// now: the larger W of g(W) = 0 for τ_W = S / ln((2τ_int + 1)/(2τ_int − 1))
// and N values, past which g stays negative; τ_int's growth with W only
// puts it further out. Not-a-number where there is nothing to foresee:
// τ_int ≤ 1/2, S ≤ 0, or a g negative at every W. A source that sums Γ(t)
// in rounds sizes its next round by it; no figure depends on it.
double foreseen_window(double tau_int, double S, double n);

// δρ(t) = sqrt(Σ_{k=1}^{Λ} [ρ(k + t) + ρ(|k − t|) − 2·ρ(t)·ρ(k)]² / N), the
// Madras–Sokal error of ρ(t) = Γ(t)/Γ(0), Λ = W_max − 1 − t (every lag
// below W_max), the sum accumulated in k from 1.
double rho_error(autocovariance_sequence& autocovariances, std::int64_t t, const gamma_layout& layout);

// The exponential tail of τ at window W: 2·τ_exp·|ρ(W + 1)| and its error
// 2·τ_exp·δρ(W + 1), 0 when τ_exp is not given or W + 1 ≥ W_max.
struct gamma_tail {
  double value = 0;
  double error = 0;
};
gamma_tail tail_at(autocovariance_sequence& autocovariances, std::int64_t window, const gamma_options& options,
                   const gamma_layout& layout);

// The figures of Γ(0) … Γ(W) (before the bias correction) and the tail:
// error, error of error, τ, δτ, C (for χ²) and ρ(t) of the corrected Γ.
struct window_figures {
  double error = 0;
  double error_of_error = 0;
  double correlation_time = 0;
  double correlation_time_error = 0;
  double C = 0;  // with the tail's τ·Γ(0)
  std::vector<double> autocorrelation;
};
window_figures figures_of_window(std::vector<double> autocovariances, const gamma_tail& tail,
                                 std::int64_t total);

}  // namespace quorv::detail
