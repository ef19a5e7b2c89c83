// Wolff's Γ-method: exact means (exact sums rounded once), projected deviations in a power-of-two
// scale, Γ(t) a block of lags at a time until the window is found, the
// figures and the verdict.
#include "core/gamma_method.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/lag_sums.h"
#include "core/data_errors.h"
#include "core/special/incomplete_gamma.h"
#include "core/gamma_verdict.h"
#include "core/gamma_window.h"

namespace quorv::detail {

namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

std::int64_t length_of(std::span<const double> values) {
  return static_cast<std::int64_t>(values.size());
}

void require_same_shape(replica_spans first, replica_spans other, std::size_t alpha) {
  bool same = other.size() == first.size();
  for (std::size_t r = 0; same && r < first.size(); ++r) same = other[r].size() == first[r].size();
  if (!same)
    throw std::invalid_argument("observable " + std::to_string(alpha) +
                                " differs from observable 0 in its number of replicas or "
                                "their lengths");
}

void require_replica_length(std::size_t r, std::int64_t n) {
  if (n < 2)
    throw std::invalid_argument("every replica needs at least 2 values: replica " +
                                std::to_string(r) + " holds " + std::to_string(n));
}

gamma_layout layout_of(std::span<const replica_spans> observables) {
  if (observables.empty()) throw std::invalid_argument("no observable");
  const replica_spans first = observables[0];
  if (first.empty()) throw std::invalid_argument("no replica");
  gamma_layout layout;
  std::int64_t shortest = length_of(first[0]);
  for (std::size_t r = 0; r < first.size(); ++r) {
    const std::int64_t n = length_of(first[r]);
    require_replica_length(r, n);
    layout.lengths.push_back(n);
    layout.total += n;
    shortest = std::min(shortest, n);
  }
  layout.shortest = shortest;
  for (std::size_t alpha = 1; alpha < observables.size(); ++alpha)
    require_same_shape(first, observables[alpha], alpha);
  layout.longest_window = shortest / 2;
  return layout;
}

}  // namespace

void require_valid_options(const gamma_options& options, std::int64_t longest_window) {
  if (!(options.S >= 0 && std::isfinite(options.S)))
    throw std::invalid_argument("S must be a finite number, 0 or more");
  if (options.window && (*options.window < 0 || *options.window > longest_window))
    throw std::invalid_argument("window must lie in 0 ... W_max = " +
                                std::to_string(longest_window));
  if (options.tau_exp && !(*options.tau_exp > 0 && std::isfinite(*options.tau_exp)))
    throw std::invalid_argument("tau_exp must be a finite number above 0");
  if (!(options.n_sigma >= 0 && std::isfinite(options.n_sigma)))
    throw std::invalid_argument("n_sigma must be a finite number, 0 or more");
}

namespace {

observable_scale scale_of(replica_spans replicas) {
  double largest = 0;
  for (const std::span<const double> replica : replicas)
    for (const double v : replica) {
      const double size = std::abs(v);
      largest = size > largest ? size : largest;  // a form that vectorises (maxpd), NaN left out
    }
  if (!(largest > 0 && std::isfinite(largest))) return {};
  const int e = std::clamp(std::ilogb(largest), -1022, 1022);
  return {e, std::ldexp(1.0, -e)};
}

bool all_equal(replica_spans replicas) {
  const double first = replicas[0][0];
  for (const std::span<const double> replica : replicas)
    for (const double v : replica)
      if (!(v == first)) return false;
  return true;
}

observable_means means_of(replica_spans replicas, std::int64_t total) {
  observable_means means{scale_of(replicas), std::vector<double>(replicas.size()), 0, false};
  const double s = means.scale.factor;
  if (all_equal(replicas)) {
    means.constant = true;
    means.overall = means.first = replicas[0][0] * s;
    for (double& m : means.of_replica) m = means.overall;
    return means;
  }
  double sum_of_all = 0;
  for (const std::span<const double> replica : replicas) {
    double sum = 0;
    for (const double v : replica) sum += v * s;
    sum_of_all += sum;
  }
  const double first = sum_of_all / static_cast<double>(total);
  double residual_of_all = 0;
  for (std::size_t r = 0; r < replicas.size(); ++r) {
    double residual = 0;
    for (const double v : replicas[r]) residual += v * s - first;
    means.of_replica[r] = first + residual / static_cast<double>(replicas[r].size());
    residual_of_all += residual;
  }
  means.first = first;
  means.correction = residual_of_all / static_cast<double>(total);
  means.overall = first + means.correction;
  return means;
}

// Γ_αα(0) = Σ (a' − ā')² / N of one observable in its scale.
double variance_of(replica_spans replicas, const observable_means& means, std::int64_t total) {
  double sum_of_all = 0;
  for (const std::span<const double> replica : replicas) {
    double sum = 0;
    for (const double v : replica) sum += means.deviation(v) * means.deviation(v);
    sum_of_all += sum;
  }
  return sum_of_all / static_cast<double>(total);
}

}  // namespace

std::vector<double> real_means(const std::vector<observable_means>& means) {
  std::vector<double> point(means.size());
  for (std::size_t alpha = 0; alpha < means.size(); ++alpha)
    point[alpha] = means[alpha].real_overall();
  return point;
}

namespace {

// f_α by central differences, the step h_α = sqrt(Γ_αα(0)/N)/2 (Γ_αα(0)
// in the observable's scale).
std::vector<double> numerical_gradient(const derived_function& f, const variance_source& variance,
                                       const std::vector<observable_means>& means,
                                       std::int64_t total) {
  const std::vector<double> centre = real_means(means);
  std::vector<double> gradient(centre.size());
  std::vector<double> point = centre;
  for (std::size_t alpha = 0; alpha < centre.size(); ++alpha) {
    const double scaled = std::sqrt(variance(alpha) / static_cast<double>(total)) / 2;
    const double h = std::ldexp(scaled, means[alpha].scale.exponent);
    if (h == 0) continue;
    point[alpha] = centre[alpha] + h;
    const double above = f(point);
    point[alpha] = centre[alpha] - h;
    const double below = f(point);
    point[alpha] = centre[alpha];
    gradient[alpha] = (above - below) / (2 * h);
  }
  return gradient;
}

}  // namespace

projection_scale projection_of(std::span<const double> gradient,
                               const std::vector<observable_means>& means) {
  projection_scale scale;
  bool any = false;
  for (std::size_t alpha = 0; alpha < gradient.size(); ++alpha) {
    if (!(gradient[alpha] != 0 && std::isfinite(gradient[alpha]))) continue;
    const int e = std::ilogb(gradient[alpha]) + means[alpha].scale.exponent;
    scale.exponent = any ? std::max(scale.exponent, e) : e;
    any = true;
  }
  for (std::size_t alpha = 0; alpha < gradient.size(); ++alpha)
    scale.coefficient.push_back(
        std::ldexp(gradient[alpha], means[alpha].scale.exponent - scale.exponent));
  return scale;
}

namespace {

// out[i] = c_α·δa'[i] for the first observable, out[i] + c_α·δa'[i] for the
// others, δa' the deviation of observable_means.
void add_projection(double* out, std::span<const double> a, double c_alpha,
                    const observable_means& means, bool first) {
  if (first) {
    for (std::size_t i = 0; i < a.size(); ++i) out[i] = c_alpha * means.deviation(a[i]);
  } else {
    for (std::size_t i = 0; i < a.size(); ++i) out[i] += c_alpha * means.deviation(a[i]);
  }
}

// The same for the last observable, giving Σ out[i]² in i as well: the
// deviations are written and squared in one pass.
double add_last_projection(double* out, std::span<const double> a, double c_alpha,
                           const observable_means& means, bool first) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = first ? c_alpha * means.deviation(a[i]) : out[i] + c_alpha * means.deviation(a[i]);
    out[i] = d;
    sum += d * d;
  }
  return sum;
}

// δ'_i^r of every replica, one replica after another, and Γ(0) in the
// scale 2^(2E).
struct projected_deviations {
  std::unique_ptr<double[]> d;  // N values, not set before they are written
  double autocovariance0 = 0;
};

projected_deviations project(std::span<const replica_spans> observables,
                             const projection_scale& scale,
                             const std::vector<observable_means>& means,
                             const gamma_layout& layout) {
  projected_deviations result{std::make_unique_for_overwrite<double[]>(
                                  static_cast<std::size_t>(layout.total)),
                              0};
  double* out = result.d.get();
  const std::size_t last = observables.size() - 1;
  double sum_of_all = 0;
  for (std::size_t r = 0; r < layout.lengths.size(); ++r) {
    for (std::size_t alpha = 0; alpha < last; ++alpha)
      add_projection(out, observables[alpha][r], scale.coefficient[alpha], means[alpha],
                     alpha == 0);
    sum_of_all += add_last_projection(out, observables[last][r], scale.coefficient[last],
                                      means[last], last == 0);
    out += observables[0][r].size();
  }
  result.autocovariance0 = sum_of_all / static_cast<double>(layout.total);
  return result;
}

// Γ(0), Γ(1), … of the deviations, summed a block of lags at a time on
// demand: each replica's lag sums from core/lag_sums.h, the
// replicas' sums of a lag added in replica order. A block is half as wide
// as the lag sums' own (64 lags at 512 bits), which costs about as much
// per lag and stops short windows sooner. After the first block the rounds
// are as wide as the threads pay for (lags_per_round), each replica's lags
// split over them by blocks: the same bits on any number. Where the rule
// of the window can be foreseen (Wolff's from τ_int so far, or the
// caller's window), a round on several threads reaches at least that far,
// in whole waves of the threads: a long window is summed in two or three
// full rounds instead of many half-idle ones.
class summed_autocovariances final : public autocovariance_sequence {
 public:
  summed_autocovariances(const projected_deviations& deviations, const gamma_layout& layout,
                         const gamma_options& options, int threads)
      : d_(deviations.d.get()),
        layout_(layout),
        options_(options),
        threads_(threads),
        block_(std::max<std::int64_t>(1, lag_block() / 2)),
        round_(lags_per_round(layout.total / layout.replicas(), threads, block_)),
        width_(block_) {
    autocovariances_.push_back(deviations.autocovariance0);
  }

  // Γ(t), summing the block that holds t first if need be (t ≤ W_max).
  double at(std::int64_t t) override {
    while (t >= static_cast<std::int64_t>(autocovariances_.size())) sum_next_block();
    return autocovariances_[static_cast<std::size_t>(t)];
  }

 private:
  // The last lag the window's rule is foreseen to need, or 0 where it
  // cannot be foreseen (the τ_exp rule).
  double foreseen_last_lag() const {
    if (options_.window) return static_cast<double>(*options_.window);
    if (options_.tau_exp) return 0;
    const double autocovariance0 = autocovariances_[0];
    const double tau_int = (autocovariance0 + 2 * sum_so_far_) / (2 * autocovariance0);
    const double window = foreseen_window(tau_int, options_.S, static_cast<double>(layout_.total));
    return window > 0 ? window : 0;
  }

  // The first block on one thread, where most windows are found; then
  // rounds twice as wide each time, up to the widest the threads pay for,
  // or wide enough for the foreseen window where the threads can take it.
  std::int64_t next_width(std::int64_t first) {
    if (first == 1) return block_;
    width_ = std::min(round_, 2 * width_);
    if (round_ == block_) return width_;  // one thread: a block at a time
    const double last = std::min(foreseen_last_lag(), static_cast<double>(layout_.longest_window));
    if (last < static_cast<double>(first + width_)) return width_;
    const auto wanted = static_cast<std::int64_t>(std::ceil(last)) - first + 1;
    return lags_filling_threads(layout_.total, layout_.replicas(), wanted, threads_);
  }

  void sum_next_block() {
    const auto first = static_cast<std::int64_t>(autocovariances_.size());
    const std::int64_t last = std::min(layout_.longest_window, first + next_width(first) - 1);
    const auto lags = static_cast<std::size_t>(last - first + 1);
    totals_.assign(lags, 0.0);
    sums_.resize(lags * layout_.lengths.size());
    std::vector<lag_series> replicas;
    const double* replica = d_;
    for (const std::int64_t n : layout_.lengths) {
      replicas.push_back({replica, n, sums_.data() + replicas.size() * lags});
      replica += n;
    }
    lag_sums(replicas, first, last, first == 1 ? 1 : threads_, &round_threads_);
    // The replicas' sums of a lag added in replica order.
    for (std::size_t r = 0; r < replicas.size(); ++r)
      for (std::size_t k = 0; k < lags; ++k) totals_[k] += sums_[r * lags + k];
    for (std::size_t k = 0; k < lags; ++k) {
      const std::int64_t t = first + static_cast<std::int64_t>(k);
      autocovariances_.push_back(totals_[k] / static_cast<double>(layout_.total - layout_.replicas() * t));
      sum_so_far_ += autocovariances_.back();
    }
  }

  const double* d_;  // the deviations of every replica, one after another
  const gamma_layout& layout_;
  const gamma_options& options_;
  int threads_;
  std::int64_t block_;  // the first round's lags
  std::int64_t round_;  // the widest round's lags, unless the window is foreseen
  std::int64_t width_;  // the last round's lags without foresight
  std::vector<double> sums_;    // every replica's sums of the block, one after another
  std::vector<double> totals_;  // the replicas' sums of the block
  std::vector<double> autocovariances_;   // Γ(0) … Γ(summed so far)
  double sum_so_far_ = 0;                 // Γ(1) + … + Γ(summed so far), for the foresight
  round_threads round_threads_;           // the rounds' threads, kept to the end of the call
};

double evaluate(const derived_quantity& quantity, const std::vector<double>& point) {
  return quantity.f != nullptr ? (*quantity.f)(point) : point[0];
}

// f(ā^r) of every replica and F̄_b, then the corrected value.
void add_replica_values(derived_values& values, const derived_quantity& quantity,
                        const std::vector<observable_means>& means,
                        const gamma_layout& layout) {
  std::vector<double> point(means.size());
  double sum = 0;
  for (std::size_t r = 0; r < layout.lengths.size(); ++r) {
    for (std::size_t alpha = 0; alpha < means.size(); ++alpha)
      point[alpha] = std::ldexp(means[alpha].of_replica[r], means[alpha].scale.exponent);
    const double fr = evaluate(quantity, point);
    values.of_replica.push_back(fr);
    sum += static_cast<double>(layout.lengths[r]) * fr;
  }
  values.weighted_mean = sum / static_cast<double>(layout.total);
  const auto R = static_cast<double>(layout.replicas());
  values.value = (R * values.value - values.weighted_mean) / (R - 1);
}

// Q = 1 − P((R − 1)/2, χ²/2), χ² = Σ_r N_r·(f(ā^r) − F̄_b)² / C, with C in
// the scale 2^(2E) and each spread scaled by 2^−E.
double replica_q_value(const derived_values& values, const gamma_layout& layout, double C,
                       int exponent) {
  if (layout.replicas() < 2) return not_a_number;
  double sum = 0;
  for (std::size_t r = 0; r < layout.lengths.size(); ++r) {
    const double spread = std::ldexp(values.of_replica[r] - values.weighted_mean, -exponent);
    sum += static_cast<double>(layout.lengths[r]) * (spread * spread);
  }
  const double chi2 = sum / C;
  return regularised_gamma_q((static_cast<double>(layout.replicas()) - 1) / 2, chi2 / 2);
}

// What every result holds beside its figures.
gamma_result result_frame(const derived_values& values, const gamma_layout& layout) {
  gamma_result result{};
  result.value = values.value;
  result.count = layout.total;
  result.replicas = layout.replicas();
  return result;
}

// Γ(0) … Γ(last).
std::vector<double> first_autocovariances(autocovariance_sequence& autocovariances, std::int64_t last) {
  std::vector<double> values;
  for (std::int64_t t = 0; t <= last; ++t) values.push_back(autocovariances.at(t));
  return values;
}

// The figures of a window, the deviations' scale 2^E undone, and the
// verdict (the blocking then takes the deviations in place).
gamma_result figures_of(autocovariance_sequence& autocovariances, const blocks_source& blocks_of,
                        window_choice window, const gamma_options& options,
                        const derived_values& values, const gamma_layout& layout, int exponent) {
  const gamma_tail tail = tail_at(autocovariances, window.window, options, layout);
  const window_figures figures =
      figures_of_window(first_autocovariances(autocovariances, window.window), tail, layout.total);
  gamma_result result = result_frame(values, layout);
  result.error = std::ldexp(figures.error, exponent);
  result.error_of_error = std::ldexp(figures.error_of_error, exponent);
  result.correlation_time = figures.correlation_time;
  result.correlation_time_error = figures.correlation_time_error;
  result.window = window.window;
  result.window_found = window.found;
  result.long_enough = long_enough_for(static_cast<double>(layout.total), result.correlation_time,
                                       result.correlation_time_error);
  result.q_value = replica_q_value(values, layout, figures.C, exponent);
  result.tail = tail.value;
  const double autocovariance0 = autocovariances.at(0);
  const blocking_table blocks = blocks_of(smallest_blocks_per_window * (window.window + 1));
  result.verdict = verdict_of({layout, window, figures.correlation_time,
                               figures.correlation_time_error, figures.error, figures.C, autocovariance0,
                               figures.autocorrelation, tail, options.tau_exp, blocks,
                               result.q_value});
  result.autocorrelation = figures.autocorrelation;
  return result;
}

// A constant projected series, Γ(0) = 0: no fluctuation to sum.
gamma_result constant_figures(const derived_values& values, const gamma_layout& layout,
                              const gamma_options& options) {
  gamma_result result = result_frame(values, layout);
  result.error = 0;
  result.error_of_error = 0;
  result.correlation_time = 1;
  result.correlation_time_error = 0;
  result.window = 0;
  result.window_found = true;
  result.long_enough = long_enough_for(static_cast<double>(layout.total), 1, 0);
  result.q_value = replica_q_value(values, layout, 0, 0);
  result.tail = 0;
  result.verdict = constant_verdict(layout, options);
  result.autocorrelation = {1};
  return result;
}

// Γ(0) is not a finite number: nothing but the value can be formed.
gamma_result undefined_figures(const derived_values& values, const gamma_layout& layout) {
  gamma_result result = result_frame(values, layout);
  result.error = result.error_of_error = not_a_number;
  result.correlation_time = result.correlation_time_error = not_a_number;
  result.window = 0;
  result.window_found = false;
  result.long_enough = false;
  result.q_value = not_a_number;
  result.tail = 0;
  result.verdict = undefined_verdict(layout);
  result.autocorrelation = {not_a_number};
  return result;
}

// The gradient of F at ā: the caller's, 1 for one observable without f, or
// central differences.
std::vector<double> gradient_of(const derived_quantity& quantity, const variance_source& variance,
                                const std::vector<observable_means>& means, std::int64_t total) {
  if (quantity.gradient) return {quantity.gradient->begin(), quantity.gradient->end()};
  if (quantity.f == nullptr) return {1.0};
  return numerical_gradient(*quantity.f, variance, means, total);
}

}  // namespace

void require_valid_quantity(const derived_quantity& quantity, std::size_t observables) {
  if (quantity.f != nullptr && !*quantity.f) throw std::invalid_argument("f is empty");
  if (quantity.f == nullptr && observables != 1)
    throw std::invalid_argument("without f there must be one observable");
  if (quantity.gradient && quantity.gradient->size() != observables)
    throw std::invalid_argument("the gradient must hold one value per observable: " +
                                std::to_string(observables) + ", not " +
                                std::to_string(quantity.gradient->size()));
}

namespace {

}  // namespace

derived_point derived_point_of(const derived_quantity& quantity,
                               const std::vector<observable_means>& means,
                               const gamma_layout& layout, const variance_source& variance) {
  derived_point point;
  point.values.value = evaluate(quantity, real_means(means));
  point.gradient = gradient_of(quantity, variance, means, layout.total);
  if (layout.replicas() >= 2) add_replica_values(point.values, quantity, means, layout);
  return point;
}

gamma_result gamma_figures(autocovariance_sequence& autocovariances, const blocks_source& blocks,
                           const derived_values& values, const gamma_layout& layout,
                           const gamma_options& options, int exponent) {
  const double autocovariance0 = autocovariances.at(0);
  if (!std::isfinite(autocovariance0)) return undefined_figures(values, layout);
  if (autocovariance0 == 0) return constant_figures(values, layout, options);
  const window_choice window = choose_window(autocovariances, options, layout);
  return figures_of(autocovariances, blocks, window, options, values, layout, exponent);
}

void require_valid_batch(std::int64_t replicas, std::int64_t length,
                         const gamma_options& options) {
  if (replicas == 1 && length < 2) throw data_error(msg_not_enough_data);
  require_replica_length(0, length);  // every replica has this length: the first fails first
  require_valid_options(options, length / 2);
}

gamma_result gamma_analysis(std::span<const replica_spans> observables,
                            const derived_quantity& quantity, const gamma_options& options,
                            int threads) {
  const gamma_layout layout = layout_of(observables);
  require_valid_quantity(quantity, observables.size());
  require_valid_options(options, layout.longest_window);

  std::vector<observable_means> means;
  for (const replica_spans replicas : observables) means.push_back(means_of(replicas, layout.total));
  const derived_point point = derived_point_of(quantity, means, layout, [&](std::size_t alpha) {
    return variance_of(observables[alpha], means[alpha], layout.total);
  });
  const projection_scale scale = projection_of(point.gradient, means);
  projected_deviations deviations = project(observables, scale, means, layout);
  summed_autocovariances autocovariances(deviations, layout, options, threads);
  // The blocking takes the deviations in place, once every Γ(t) is formed.
  const blocks_source blocks = [&](std::int64_t smallest_size) {
    return blocking_of(deviations.d.get(), layout, smallest_size);
  };
  return gamma_figures(autocovariances, blocks, point.values, layout, options, scale.exponent);
}

}  // namespace quorv::detail
