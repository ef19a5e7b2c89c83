// The Γ-method's verdict: each reason why an error bar is not to be trusted
// a small test of the figures, the window, the replicas' lengths and a
// blocking of the deviations, composed into one set of reasons.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/gamma_window.h"
#include "quorv/quorv.hpp"

namespace quorv::detail {

// The fewest values the method is trusted with, and a replica's fewest.
inline constexpr std::int64_t fewest_values = 20;
// long_enough: N ≥ upper_bound_factor·(τ + 2·δτ).
inline constexpr double upper_bound_factor = 5;
// The fewest blocks a level of the blocking holds, and how many of their
// standard errors its τ must lie above the window's prediction.
inline constexpr std::int64_t fewest_blocks = 32;
inline constexpr double slow_mode_sigmas = 2.5;
// The slow-mode test reads blocks of at least this many windows W + 1: in
// smaller ones the pairs of lags ≤ W that straddle two blocks, which the
// prediction weighs smoothly, are too large a share of the sum.
inline constexpr std::int64_t smallest_blocks_per_window = 4;
// Replicas whose means lie further apart than the error allows: Q below
// this, which consistent replicas give in 1 % of runs (Q is uniform), and
// a slow mode frozen within each replica, which the window cannot see, in
// more.
inline constexpr double least_replica_q = 0.01;

// The blocks of 1, 2, 4, … values of each replica (a replica's last,
// incomplete block left out): per size b, the number M of blocks of all
// replicas and Σ B_j² of their sums B_j of deviations, for b up to the last
// size with M ≥ fewest_blocks.
struct blocking_level {
  std::int64_t size = 0;
  std::int64_t blocks = 0;
  double sum_of_squares = 0;
};
using blocking_table = std::vector<blocking_level>;

// Each level's sums from the last's, two neighbouring blocks at a time, in
// replica order, in place: `d` holds the replicas' deviations one after
// another and the block sums afterwards. Only the levels of smallest_size
// or more, which the slow-mode test reads, have their squares summed.
blocking_table blocking_of(double* d, const gamma_layout& layout, std::int64_t smallest_size = 1);

// What the verdict reads of one analysis.
struct verdict_input {
  const gamma_layout& layout;
  const window_choice& window;
  double correlation_time;        // τ, with the tail
  double correlation_time_error;  // δτ
  double error;
  double C;
  double autocovariance0;                                // Γ(0) before the bias correction
  const std::vector<double>& autocorrelation;  // ρ(0 … W) of the corrected Γ
  const gamma_tail& tail;
  std::optional<double> tau_exp;
  const blocking_table& blocks;
  double q_value;  // the replicas' Q, NaN for one
};

// long_enough: N ≥ 5·(τ + 2·δτ), false when that is not a number.
bool long_enough_for(double count, double correlation_time, double correlation_time_error);

// The blocks' τ_B(b) = Σ B_j² / ((M − 1)·b·Γ(0)) above the window's
// prediction 1 + 2·Σ_{t=1}^{min(W, b−1)} (1 − t/b)·ρ(t) (plus the tail as an
// exponential of τ_exp) by more than slow_mode_sigmas·sqrt(2/(M − 1)) of the
// prediction, at a size b ≥ 4·(W + 1) whose prediction is positive:
// correlation beyond the window.
bool slow_mode_seen(const verdict_input& in);

// Every reason of the verdict, bit k for gamma_reason k.
std::uint32_t verdict_of(const verdict_input& in);

// The reasons of a constant series (exact figures) and of one whose Γ(0)
// is not a finite number.
std::uint32_t constant_verdict(const gamma_layout& layout, const gamma_options& options);
std::uint32_t undefined_verdict(const gamma_layout& layout);

}  // namespace quorv::detail
