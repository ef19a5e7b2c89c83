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

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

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

// The checks that gamma_analysis makes of one observable of `replicas`
// replicas of `length` values each and of the options, for a batch of such
// series to make once before the first: what one call would throw
// (quorv::data_error("not enough data") for one replica of fewer than 2
// values, as gamma_method of one chain).
void require_valid_batch(std::int64_t replicas, std::int64_t length, const gamma_options& options);

}  // namespace quorv::detail
