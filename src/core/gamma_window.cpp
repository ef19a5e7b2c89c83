// The Γ-method's windows: Wolff's automatic window with its rule for
// anticorrelated series, the τ_exp window with its exponential tail, and
// the figures of a window.
#include "core/gamma_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace quorv::detail {

namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// An anticorrelated series (Γ(1) ≤ 0): τ_int ≤ 1/2 says nothing of where
// the correlation ends, and a window that stops at an odd lag keeps a sum
// below its limit (for ρ(t) = ρ^t, ρ < 0, 1 + 2·Σ_{t≤W} ρ(t) undershoots
// at odd W and overshoots at even W). The pairs Γ(2k − 1) + Γ(2k) are
// summed while they are negative and C stays positive: W = 2k, never a C
// of 0 or less, and a truncation that errs on the large side.
window_choice anticorrelated_window(autocovariance_sequence& autocovariances, const gamma_layout& layout) {
  double partial = autocovariances.at(0);  // Γ(0) + 2·Σ_{t≤2k} Γ(t) so far
  std::int64_t k = 1;
  for (; 2 * k <= layout.longest_window; ++k) {
    const double pair = autocovariances.at(2 * k - 1) + autocovariances.at(2 * k);
    if (!(pair < 0 && partial + 2 * pair > 0)) return {2 * (k - 1), true, false};
    partial += 2 * pair;
  }
  return {2 * (k - 1), false, false};
}

// Wolff's rule: the first W whose g(W) < 0; τ_int(1) ≤ 1/2 is an
// anticorrelated series, and τ_int(W) ≤ 1/2 later a sum that has come back
// to zero or below: the window is W − 1, the last whose C exceeds Γ(0).
window_choice wolff_window(autocovariance_sequence& autocovariances, double S, const gamma_layout& layout) {
  const double autocovariance0 = autocovariances.at(0);
  const auto n = static_cast<double>(layout.total);
  double sum = 0;
  for (std::int64_t w = 1; w <= layout.longest_window; ++w) {
    sum += autocovariances.at(w);
    const double tau_int = (autocovariance0 + 2 * sum) / (2 * autocovariance0);
    if (tau_int <= 0.5) return w == 1 ? anticorrelated_window(autocovariances, layout) : window_choice{w - 1, true, false};
    const double tau_w = S / std::log((2 * tau_int + 1) / (2 * tau_int - 1));
    const auto wd = static_cast<double>(w);
    const double g = std::exp(-wd / tau_w) - tau_w / std::sqrt(wd * n);
    if (g < 0) return {w, true, false};
  }
  return {layout.longest_window, false, false};
}

// The τ_exp rule: the first W ≥ 1 whose ρ(W) − n_σ·δρ(W) < 0, the search
// ending at W_max/2 − 2 (δρ needs the lags up to twice the window); fewer
// than 4 lags in all leave no window to search.
window_choice slow_mode_window(autocovariance_sequence& autocovariances, double n_sigma, const gamma_layout& layout) {
  if (layout.longest_window < 4) return {0, false, false};
  const std::int64_t last = std::max<std::int64_t>(1, layout.longest_window / 2 - 2);
  const double autocovariance0 = autocovariances.at(0);
  for (std::int64_t w = 1;; ++w) {
    const double rho = autocovariances.at(w) / autocovariance0;
    if (rho - n_sigma * rho_error(autocovariances, w, layout) < 0) return {w, true, false};
    if (w >= last) return {w, false, false};
  }
}

}  // namespace

window_choice choose_window(autocovariance_sequence& autocovariances, const gamma_options& options,
                            const gamma_layout& layout) {
  if (options.window) return {*options.window, true, true};
  if (options.tau_exp) return slow_mode_window(autocovariances, options.n_sigma, layout);
  if (options.S == 0) return {0, true, true};
  return wolff_window(autocovariances, options.S, layout);
}

double foreseen_window(double tau_int, double S, double n) {
  if (!(tau_int > 0.5 && S > 0)) return not_a_number;
  const double tau_w = S / std::log((2 * tau_int + 1) / (2 * tau_int - 1));
  // g(W) = 0 ⇔ W = τ_W·ln(√(W·N)/τ_W). From W = N down, the steps fall
  // to the larger root, past which g stays negative (at that root the
  // step shrinks a distance about 1/(2·ln(√(W·N)/τ_W)) times); where g is
  // negative everywhere they fall to 0.
  double w = n;
  for (int step = 0; step < 32; ++step) w = tau_w * std::log(std::max(1.0, std::sqrt(w * n) / tau_w));
  return w >= 1 ? w : not_a_number;
}

double rho_error(autocovariance_sequence& autocovariances, std::int64_t t, const gamma_layout& layout) {
  const double autocovariance0 = autocovariances.at(0);
  const double rho_t = autocovariances.at(t) / autocovariance0;
  double sum = 0;
  for (std::int64_t k = 1; k <= layout.longest_window - 1 - t; ++k) {
    const double term = autocovariances.at(k + t) / autocovariance0 + autocovariances.at(std::abs(k - t)) / autocovariance0 -
                        2 * rho_t * (autocovariances.at(k) / autocovariance0);
    sum += term * term;
  }
  return std::sqrt(sum / static_cast<double>(layout.total));
}

gamma_tail tail_at(autocovariance_sequence& autocovariances, std::int64_t window, const gamma_options& options,
                   const gamma_layout& layout) {
  if (!options.tau_exp || window + 1 >= layout.longest_window) return {};
  const double tau_exp = *options.tau_exp;
  const double rho = autocovariances.at(window + 1) / autocovariances.at(0);
  return {2 * tau_exp * std::abs(rho), 2 * tau_exp * rho_error(autocovariances, window + 1, layout)};
}

window_figures figures_of_window(std::vector<double> autocovariances, const gamma_tail& tail,
                                 std::int64_t total) {
  const auto n = static_cast<double>(total);
  const auto w = static_cast<double>(autocovariances.size() - 1);
  const auto integrated = [&autocovariances] {  // Γ(0) + 2·Σ_{t=1}^{W} Γ(t)
    double sum = 0;
    for (std::size_t t = 1; t < autocovariances.size(); ++t) sum += autocovariances[t];
    return autocovariances[0] + 2 * sum;
  };
  const double shift = integrated() / n;
  for (double& g : autocovariances) g += shift;
  const double C_window = integrated();
  window_figures figures;
  figures.C = C_window + tail.value * autocovariances[0];
  figures.error = std::sqrt(figures.C / n);
  figures.error_of_error = figures.error * std::sqrt((w + 0.5) / n);
  figures.correlation_time = figures.C / autocovariances[0];
  const double tau_window = C_window / autocovariances[0];
  const double spread = (w + 0.5 - tau_window / 2) / n;
  const double window_error =
      tau_window > 0 && spread >= 0 ? 2 * tau_window * std::sqrt(spread) : not_a_number;
  figures.correlation_time_error =
      tail.error == 0 ? window_error : std::sqrt(window_error * window_error + tail.error * tail.error);
  for (const double g : autocovariances) figures.autocorrelation.push_back(g / autocovariances[0]);
  return figures;
}

}  // namespace quorv::detail
