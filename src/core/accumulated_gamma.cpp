// Γ(t) of accumulated replicas: their exact centred sums at the overall
// means, projected on the gradient, then the figures and the verdict of
// the in-memory method (core/gamma_method.h).
#include "core/accumulated_gamma.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quorv::detail {

namespace {

std::size_t size_of(std::int64_t n) { return static_cast<std::size_t>(n); }

gamma_layout layout_of(std::span<const lag_accumulator* const> replicas) {
  if (replicas.empty()) throw std::invalid_argument("no replica");
  const lag_accumulator& first = *replicas[0];
  gamma_layout layout;
  layout.shortest = first.count();
  for (std::size_t r = 0; r < replicas.size(); ++r) {
    const lag_accumulator& replica = *replicas[r];
    if (replica.observables() != first.observables() || replica.max_lag() != first.max_lag())
      throw std::invalid_argument("replica " + std::to_string(r) +
                                  " differs from replica 0 in its observables or its max_lag");
    if (replica.count() < 2)
      throw std::invalid_argument("every replica needs at least 2 values: replica " +
                                  std::to_string(r) + " holds " + std::to_string(replica.count()));
    layout.lengths.push_back(replica.count());
    layout.total += replica.count();
    layout.shortest = std::min(layout.shortest, replica.count());
  }
  layout.longest_window = std::min(first.max_lag(), layout.shortest / 2);
  return layout;
}

// Observable α's power-of-two scale, as the in-memory method takes it: the
// exponent of its largest |x| over every replica.
observable_scale scale_of(std::span<const lag_accumulator* const> replicas, std::int64_t alpha) {
  double largest = 0;
  for (const lag_accumulator* replica : replicas)
    largest = std::fmax(largest, replica->largest_magnitude(alpha));
  if (!(largest > 0 && std::isfinite(largest))) return {};
  const int e = std::clamp(std::ilogb(largest), -1022, 1022);
  return {e, std::ldexp(1.0, -e)};
}

// The means of observable α in its scale: the value itself when every value
// of every replica is that value; else ā^r = m + round(T_r − m·N_r)/N_r and
// ā as two doubles, m = round(T)/N and the correction c = round(T − m·N)/N (T the
// exact sum of all values), the centre m + c of the centred sums: as exact
// as the in-memory method's two steps (a − m) − c, however far the values
// lie from zero.
observable_means means_of(std::span<const lag_accumulator* const> replicas, std::int64_t alpha,
                          const gamma_layout& layout) {
  observable_means means;
  means.scale = scale_of(replicas, alpha);
  means.of_replica.resize(replicas.size());
  const double first = replicas[0]->first_value(alpha);
  means.constant = true;
  for (const lag_accumulator* replica : replicas)
    means.constant =
        means.constant && replica->constant(alpha) && replica->first_value(alpha) == first;
  if (means.constant) {
    means.first = means.overall = first * means.scale.factor;
    std::fill(means.of_replica.begin(), means.of_replica.end(), means.overall);
    return means;
  }
  const int e = means.scale.exponent;
  exact_sum all;
  for (const lag_accumulator* replica : replicas) all.add(replica->total(alpha));
  const auto n = static_cast<double>(layout.total);
  means.first = all.rounded_scaled(-e) / n;
  const double real_first = std::ldexp(means.first, e);
  all.add_product(real_first, -n);
  means.correction = all.rounded_scaled(-e) / n;
  means.overall = means.first + means.correction;
  // ā^r = m + (T_r − m·N_r)/N_r, the residual exact, as the in-memory means' steps
  for (std::size_t r = 0; r < replicas.size(); ++r) {
    exact_sum residual = replicas[r]->total(alpha);
    const auto length = static_cast<double>(layout.lengths[r]);
    residual.add_product(real_first, -length);
    means.of_replica[r] = means.first + residual.rounded_scaled(-e) / length;
  }
  return means;
}

// Whether every replica's running sums hold every observable's fluctuations
// (lag_accumulator::running_sums_hold): otherwise Γ is not a number, and so
// is every figure but the value.
bool running_sums_hold(std::span<const lag_accumulator* const> replicas) {
  for (const lag_accumulator* replica : replicas)
    for (std::int64_t alpha = 0; alpha < replica->observables(); ++alpha)
      if (!replica->running_sums_hold(alpha)) return false;
  return true;
}

// Γ(0) … Γ(W_max), all formed at once.
class formed_autocovariances final : public autocovariance_sequence {
 public:
  explicit formed_autocovariances(std::vector<double> autocovariances) : autocovariances_(std::move(autocovariances)) {}
  double at(std::int64_t t) override { return autocovariances_[size_of(t)]; }

 private:
  std::vector<double> autocovariances_;
};

// Γ(t) = (Σ_r Σ_α Σ_β (c_α·c_β)·C^r_αβ(t), replicas, α and β in order) / (N − R·t).
std::vector<double> projected_autocovariances(const std::vector<std::vector<double>>& centred,
                                     const projection_scale& scale, const gamma_layout& layout) {
  const std::size_t p = scale.coefficient.size();
  const std::size_t lags = size_of(layout.longest_window + 1);
  std::vector<double> autocovariances(lags);
  for (std::size_t t = 0; t < lags; ++t) {
    double total = 0;
    for (const std::vector<double>& c : centred) {
      double sum = 0;
      for (std::size_t alpha = 0; alpha < p; ++alpha)
        for (std::size_t beta = 0; beta < p; ++beta)
          sum += (scale.coefficient[alpha] * scale.coefficient[beta]) *
                 c[(alpha * p + beta) * lags + t];
      total += sum;
    }
    autocovariances[t] = total / static_cast<double>(layout.total - layout.replicas() *
                                                              static_cast<std::int64_t>(t));
  }
  return autocovariances;
}

// The verdict's blocks of the deviations of one observable: each replica's
// levels of the means of 1, 2, 4, … values, Σ B_j² = (c·b)²·Σ (x̄_j − ā)²,
// the replicas' levels added while all of them hold fewest_blocks in all.
blocking_table blocks_of(std::span<const lag_accumulator* const> replicas, double mean,
                         double coefficient) {
  blocking_table table;
  std::vector<std::vector<blocking_accumulator::level_spread>> levels;
  for (const lag_accumulator* replica : replicas) levels.push_back(replica->blocking(0).spreads(mean, 1));
  for (std::size_t k = 0;; ++k) {
    const double size = std::ldexp(1.0, static_cast<int>(k));
    blocking_level level{static_cast<std::int64_t>(size), 0, 0};
    for (const auto& replica : levels) {
      if (k >= replica.size()) continue;
      level.blocks += replica[k].count;
      level.sum_of_squares += replica[k].squares;
    }
    if (level.blocks < fewest_blocks) break;
    level.sum_of_squares *= (coefficient * size) * (coefficient * size);
    table.push_back(level);
  }
  return table;
}

}  // namespace

gamma_result accumulated_gamma_analysis(std::span<const lag_accumulator* const> replicas,
                                        const derived_quantity& quantity,
                                        const gamma_options& options) {
  const gamma_layout layout = layout_of(replicas);
  const auto p = size_of(replicas[0]->observables());
  require_valid_quantity(quantity, p);
  require_valid_options(options, layout.longest_window);

  std::vector<observable_means> means;
  for (std::size_t alpha = 0; alpha < p; ++alpha)
    means.push_back(means_of(replicas, static_cast<std::int64_t>(alpha), layout));
  std::vector<double> centre, centre_correction;
  std::vector<int> exponents;
  for (const observable_means& m : means) {
    centre.push_back(std::ldexp(m.first, m.scale.exponent));
    centre_correction.push_back(std::ldexp(m.correction, m.scale.exponent));
    exponents.push_back(m.scale.exponent);
  }
  std::vector<std::vector<double>> centred;
  for (const lag_accumulator* replica : replicas)
    centred.push_back(
        replica->centred_sums(centre, centre_correction, exponents, layout.longest_window));
  const std::size_t lags = size_of(layout.longest_window + 1);
  const derived_point point = derived_point_of(quantity, means, layout, [&](std::size_t alpha) {
    double sum = 0;
    for (const std::vector<double>& c : centred) sum += c[(alpha * p + alpha) * lags];
    return sum / static_cast<double>(layout.total);
  });
  const projection_scale scale = projection_of(point.gradient, means);
  std::vector<double> projected = projected_autocovariances(centred, scale, layout);
  if (!running_sums_hold(replicas))
    std::fill(projected.begin(), projected.end(), std::numeric_limits<double>::quiet_NaN());
  formed_autocovariances autocovariances(std::move(projected));
  // One observable's blocks are its deviations' (of several, they are not kept).
  const blocks_source blocks = [&](std::int64_t) {
    return p == 1 ? blocks_of(replicas, means[0].real_overall(),
                              std::ldexp(scale.coefficient[0], -means[0].scale.exponent))
                  : blocking_table{};
  };
  gamma_result result = gamma_figures(autocovariances, blocks, point.values, layout, options, scale.exponent);
  const auto bit = [](gamma_reason reason) { return std::uint32_t{1} << static_cast<int>(reason); };
  // The search ends at W_max = min(max_lag, N/2); short of N/2 it ended at
  // max_lag, whatever window it reports (an anticorrelated series' rule
  // takes lags in pairs and may stop one short of it). Figures that are not
  // a number were not searched for.
  const bool stopped_at_largest_lag = !result.window_found &&
                                      replicas[0]->max_lag() < layout.shortest / 2 &&
                                      (result.verdict & bit(gamma_reason::error_not_a_number)) == 0;
  if (stopped_at_largest_lag && (result.verdict & bit(gamma_reason::no_window_found)) != 0)
    result.verdict = (result.verdict & ~bit(gamma_reason::no_window_found)) |
                     bit(gamma_reason::largest_lag);
  return result;
}

}  // namespace quorv::detail
