// The Γ-method of U. Wolff ("Monte Carlo errors with less errors", Comput.
// Phys. Commun. 156 (2004) 143–153): the error of a mean, or of a function
// of several means, over one or several replicas, with an automatic
// summation window, the error of the error and the error of the correlation
// time. Free of input and output.
//
// The order of every sum, so that a result is the same bits on every
// processor (a, δ: the values and the projected deviations of replica r, in
// input order i = 1 … N_r; "the replicas' sums added in replica order" means
// 0 + s_1 + s_2 + … + s_R, one rounded addition after another):
//   ā_α^r = s_α^r / N_r and ā_α = (the replicas' sums s_α^r added in replica
//           order) / N, s_α^r = Σ_i a_α,i^r accumulated in i from 1;
//   Γ_αα(0) (the step of the numerical gradient) = (Σ_i (a_α,i^r − ā_α)² per
//           replica, in i, the replicas' sums added in replica order) / N;
//   δ_i^r = f_1·(a_1,i^r − ā_1) + f_2·(a_2,i^r − ā_2) + … in α order;
//   Γ(t) = (S_r(t) added in replica order) / (N − R·t), where
//           S_r(t) = Σ_{i=1}^{N_r − t} δ_i^r·δ_{i+t}^r accumulated in i from 1
//           (for t ≥ 1 the exact lag sums of core/lag_sums.h);
//   Σ_{t=1}^{W} Γ(t) accumulated in t from 1;
//   F̄_b = (N_1·f(ā^1) + N_2·f(ā^2) + …, in replica order) / N;
//   χ² = (N_1·(f(ā^1) − F̄_b)² + …, in replica order) / C.
// f is called for f(ā) first, then (when no gradient is given) for
// f(ā ± h_α·e_α), α = 1 … p, plus before minus, then for f(ā^r), r = 1 … R
// (R ≥ 2 only).
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/gamma_verdict.h"
#include "core/gamma_window.h"
#include "quorv/quorv.hpp"

namespace quorv::detail {

// A derived quantity F = f(a_1 … a_p), with its gradient at the means when
// the caller knows it. A null f is the identity of one observable, whose
// gradient is 1.
struct derived_quantity {
  const std::function<double(std::span<const double>)>* f = nullptr;
  std::optional<std::span<const double>> gradient;
};

// The Γ-method on observables[α][r], replica r of observable α (every
// observable with the same replica lengths), the lags summed in the active
// vector form: a block of lag_block()/2 lags at a time, stopped after the block in which
// the window is found. Throws std::invalid_argument for no observable, no
// replica, a replica of fewer than 2 values, observables whose replicas
// differ in number or length, a gradient of other than p values, S < 0 or
// not finite, and a window outside 0 … W_max. After the first block the
// lags are summed in rounds as wide as `threads` threads pay for
// (lags_per_round), split over them by blocks of lags: the same bits on
// any number of threads.
gamma_result gamma_analysis(std::span<const replica_spans> observables,
                            const derived_quantity& quantity, const gamma_options& options,
                            int threads = 1);

// ---- The parts that every source of Γ(t) shares --------------------------
//
// The analysis of values in memory above and the one of accumulators
// (core/accumulated_gamma.h) form Γ(t) each their own way and call these
// for the means, the value of F, its gradient and every figure.

// An observable in a power-of-two scale: a' = a·2^−e with e the exponent of
// its largest |a| (0 when that is 0 or not finite), so that no square
// overflows or underflows; a scaling by a power of two is exact, and every
// sum of scaled values is the scaled sum.
struct observable_scale {
  int exponent = 0;
  double factor = 1;  // 2^−e
};

// The means of one observable in its scale: of each replica, and of all N
// values, by a corrected two-pass mean (the first mean m, then the mean c
// of the residuals a' − m, which are exact where the values lie close to
// m: ā = m + c); the deviations are centred in the same two steps,
// (a' − m) − c, so that an offset far above the spread (1e15 + noise of 1)
// leaves them exact to a few ulps where a' − ā would carry ā's rounding.
// The mean of values that are all equal is that value.
struct observable_means {
  observable_scale scale;
  std::vector<double> of_replica;  // ā^r, scaled
  double first = 0;                // m, scaled
  double correction = 0;           // c, scaled
  double overall = 0;              // ā = m + c, scaled
  bool constant = false;           // every value the same

  double real_overall() const { return std::ldexp(overall, scale.exponent); }
  // (a·2^−e − m) − c
  double deviation(double v) const { return (v * scale.factor - first) - correction; }
};

// The means at their real scale, in the order of the observables.
std::vector<double> real_means(const std::vector<observable_means>& means);

// The projected deviations in one scale 2^E: δ' = Σ_α c_α·(a'_α − ā'_α),
// c_α = f_α·2^(e_α − E), E the largest exponent of f_α·2^e_α (0 when no
// f_α is finite and not 0), so that δ = δ'·2^E.
struct projection_scale {
  int exponent = 0;                 // E
  std::vector<double> coefficient;  // c_α
};

projection_scale projection_of(std::span<const double> gradient,
                               const std::vector<observable_means>& means);

// The value of F and the replicas' f(ā^r).
struct derived_values {
  double value = 0;               // f(ā), corrected for R ≥ 2
  std::vector<double> of_replica;  // f(ā^r), R ≥ 2 only
  double weighted_mean = 0;        // F̄_b
};

// F at the means, its gradient there and the replicas' values, f called in
// the documented order; variance(α) gives Γ_αα(0) in the observable's
// scale for the numerical gradient's step, asked only when that is needed.
using variance_source = std::function<double(std::size_t alpha)>;
struct derived_point {
  derived_values values;
  std::vector<double> gradient;
};
derived_point derived_point_of(const derived_quantity& quantity,
                               const std::vector<observable_means>& means,
                               const gamma_layout& layout, const variance_source& variance);

// The blocks of the deviations for the verdict's slow-mode test, asked for
// once every Γ(t) the figures need is formed, with the smallest block size
// the test reads (levels below it may be left out).
using blocks_source = std::function<blocking_table(std::int64_t smallest_size)>;

// The window, the bias correction, every figure and the verdict from Γ(t)
// in the scale 2^(2·exponent).
gamma_result gamma_figures(autocovariance_sequence& autocovariances, const blocks_source& blocks,
                           const derived_values& values, const gamma_layout& layout,
                           const gamma_options& options, int exponent);

// std::invalid_argument for the options outside their ranges, a window
// outside 0 … longest_window; for an empty f, no f with several
// observables, or a gradient of other than `observables` values.
void require_valid_options(const gamma_options& options, std::int64_t longest_window);
void require_valid_quantity(const derived_quantity& quantity, std::size_t observables);

// The checks that gamma_analysis makes of one observable of `replicas`
// replicas of `length` values each and of the options, for a batch of such
// series to make once before the first: what one call would throw
// (quorv::data_error("not enough data") for one replica of fewer than 2
// values, as gamma_method of one chain).
void require_valid_batch(std::int64_t replicas, std::int64_t length, const gamma_options& options);

}  // namespace quorv::detail
