// The reasons of the Γ-method's verdict, each its own test, and the
// blocking of the deviations that the slow-mode test reads.
#include "core/gamma_verdict.h"

#include <cmath>

namespace quorv::detail {

namespace {

std::uint32_t bit(gamma_reason reason) { return std::uint32_t{1} << static_cast<unsigned>(reason); }

bool too_few_values(const gamma_layout& layout) { return layout.total < fewest_values; }

// Replicas too short to show the correlation that the window spans: one of
// fewer than max(20, 10·(W + 1)) values (a draws × chains array read as
// chains × draws gives thousands of replicas of a few values).
bool short_replicas(const gamma_layout& layout, std::int64_t window) {
  return layout.replicas() >= 2 && layout.shortest < std::max(fewest_values, 10 * (window + 1));
}

// 1 + 2·Σ_{t=1}^{min(W, b−1)} (1 − t/b)·ρ(t), and for a tail the same sum
// over t = W + 1 … b − 1 of |ρ(W + 1)|·exp(−(t − W − 1)/τ_exp): the τ that
// blocks of b values would show were ρ(t) what the window holds.
double predicted_blocked_tau(const verdict_input& in, std::int64_t size) {
  const auto b = static_cast<double>(size);
  const std::vector<double>& rho = in.autocorrelation;
  const std::int64_t window = in.window.window;
  double sum = 0;
  for (std::int64_t t = 1; t <= window && t < size; ++t)
    sum += (1 - static_cast<double>(t) / b) * rho[static_cast<std::size_t>(t)];
  if (in.tail.value > 0 && in.tau_exp) {
    const double start = in.tail.value / (2 * *in.tau_exp);  // |ρ(W + 1)|
    for (std::int64_t t = window + 1; t < size; ++t)
      sum += (1 - static_cast<double>(t) / b) * start *
             std::exp(-static_cast<double>(t - window - 1) / *in.tau_exp);
  }
  return 1 + 2 * sum;
}

bool level_shows_more(const verdict_input& in, const blocking_level& level) {
  const double m = static_cast<double>(level.blocks) - 1;
  const double blocked = level.sum_of_squares / (m * static_cast<double>(level.size) * in.autocovariance0);
  const double predicted = predicted_blocked_tau(in, level.size);
  return predicted > 0 && blocked - predicted > slow_mode_sigmas * std::sqrt(2 / m) * predicted;
}

}  // namespace

blocking_table blocking_of(double* d, const gamma_layout& layout, std::int64_t smallest_size) {
  blocking_table table;
  std::vector<std::int64_t> counts(layout.lengths.begin(), layout.lengths.end());
  std::size_t held = static_cast<std::size_t>(layout.total);  // the current level's sums in d
  for (std::int64_t size = 1;; size *= 2) {
    std::int64_t blocks = 0;
    for (const std::int64_t c : counts) blocks += c;
    if (blocks < fewest_blocks) break;
    if (size >= smallest_size) {
      double squares = 0;
      for (std::size_t j = 0; j < held; ++j) squares += d[j] * d[j];
      table.push_back({size, blocks, squares});
    }
    // Pair neighbouring blocks within each replica; an odd last one is dropped.
    std::size_t from = 0, to = 0;
    for (std::int64_t& c : counts) {
      const std::int64_t pairs = c / 2;
      for (std::int64_t j = 0; j < pairs; ++j, from += 2) d[to++] = d[from] + d[from + 1];
      from += static_cast<std::size_t>(c - 2 * pairs);
      c = pairs;
    }
    held = to;
  }
  return table;
}

bool long_enough_for(double count, double correlation_time, double correlation_time_error) {
  return count >= upper_bound_factor * (correlation_time + 2 * correlation_time_error);
}

bool slow_mode_seen(const verdict_input& in) {
  for (const blocking_level& level : in.blocks)
    if (level.size >= smallest_blocks_per_window * (in.window.window + 1) && level_shows_more(in, level))
      return true;
  return false;
}

std::uint32_t verdict_of(const verdict_input& in) {
  const auto n = static_cast<double>(in.layout.total);
  std::uint32_t verdict = 0;
  if (too_few_values(in.layout)) verdict |= bit(gamma_reason::too_few_values);
  if (in.window.given) verdict |= bit(gamma_reason::window_given);
  if (!in.window.found) verdict |= bit(gamma_reason::no_window_found);
  if (!long_enough_for(n, in.correlation_time, in.correlation_time_error))
    verdict |= bit(gamma_reason::too_short);
  if (short_replicas(in.layout, in.window.window)) verdict |= bit(gamma_reason::short_replicas);
  if (slow_mode_seen(in)) verdict |= bit(gamma_reason::slow_mode);
  if (!(in.correlation_time > 0 && in.C > 0)) verdict |= bit(gamma_reason::tau_not_positive);
  if (std::isnan(in.error)) verdict |= bit(gamma_reason::error_not_a_number);
  if (in.q_value < least_replica_q) verdict |= bit(gamma_reason::replicas_disagree);
  return verdict;
}

std::uint32_t constant_verdict(const gamma_layout& layout, const gamma_options& options) {
  std::uint32_t verdict = 0;
  if (too_few_values(layout)) verdict |= bit(gamma_reason::too_few_values);
  if (options.window || options.S == 0) verdict |= bit(gamma_reason::window_given);
  if (!long_enough_for(static_cast<double>(layout.total), 1, 0)) verdict |= bit(gamma_reason::too_short);
  if (short_replicas(layout, 0)) verdict |= bit(gamma_reason::short_replicas);
  return verdict;
}

std::uint32_t undefined_verdict(const gamma_layout& layout) {
  std::uint32_t verdict = bit(gamma_reason::no_window_found) | bit(gamma_reason::too_short) |
                          bit(gamma_reason::tau_not_positive) |
                          bit(gamma_reason::error_not_a_number);
  if (too_few_values(layout)) verdict |= bit(gamma_reason::too_few_values);
  return verdict;
}

}  // namespace quorv::detail
