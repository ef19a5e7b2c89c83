// Wolff's Γ-method: means, projected deviations, Γ(t) a block of lags at a
// time until the window is found, the bias correction and the figures.
#include "core/gamma_method.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/exact_sum.h"
#include "core/lag_sums.h"
#include "core/data_errors.h"
#include "core/special/incomplete_gamma.h"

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

replica_layout layout_of(std::span<const replica_spans> observables) {
  if (observables.empty()) throw std::invalid_argument("no observable");
  const replica_spans first = observables[0];
  if (first.empty()) throw std::invalid_argument("no replica");
  replica_layout layout;
  std::int64_t shortest = length_of(first[0]);
  for (std::size_t r = 0; r < first.size(); ++r) {
    const std::int64_t n = length_of(first[r]);
    require_replica_length(r, n);
    layout.lengths.push_back(n);
    layout.total += n;
    shortest = std::min(shortest, n);
  }
  for (std::size_t alpha = 1; alpha < observables.size(); ++alpha)
    require_same_shape(first, observables[alpha], alpha);
  layout.longest_window = shortest / 2;
  return layout;
}

observable_means means_of(replica_spans replicas, const replica_layout& layout) {
  std::vector<exact_sum> sums(replicas.size());
  for (std::size_t r = 0; r < replicas.size(); ++r)
    for (const double v : replicas[r]) sums[r].add(v);
  return means_of_sums(sums, layout);
}

// Γ_αα(0) = Σ (a − ā)² / N of one observable.
double variance_of(replica_spans replicas, double mean, std::int64_t total) {
  double sum_of_all = 0;
  for (const std::span<const double> replica : replicas) {
    double sum = 0;
    for (const double v : replica) sum += (v - mean) * (v - mean);
    sum_of_all += sum;
  }
  return sum_of_all / total;
}

// f_α by central differences, the step h_α = sqrt(Γ_αα(0)/N)/2.
std::vector<double> numerical_gradient(const derived_function& f, const variance_source& variance,
                                       const std::vector<double>& means, std::int64_t total) {
  std::vector<double> gradient(means.size());
  std::vector<double> point = means;
  for (std::size_t alpha = 0; alpha < means.size(); ++alpha) {
    const double h = std::sqrt(variance(alpha) / total) / 2;
    if (h == 0) continue;
    point[alpha] = means[alpha] + h;
    const double above = f(point);
    point[alpha] = means[alpha] - h;
    const double below = f(point);
    point[alpha] = means[alpha];
    gradient[alpha] = (above - below) / (2 * h);
  }
  return gradient;
}

// out[i] = f_α·(a[i] − ā_α) for the first observable, out[i] + f_α·(a[i] − ā_α)
// for the others.
void add_projection(double* out, std::span<const double> a, double f_alpha, double mean,
                    bool first) {
  if (first) {
    for (std::size_t i = 0; i < a.size(); ++i) out[i] = f_alpha * (a[i] - mean);
  } else {
    for (std::size_t i = 0; i < a.size(); ++i) out[i] += f_alpha * (a[i] - mean);
  }
}

// The same for the last observable, giving Σ out[i]² in i as well: the
// deviations are written and squared in one pass.
double add_last_projection(double* out, std::span<const double> a, double f_alpha, double mean,
                           bool first) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = first ? f_alpha * (a[i] - mean) : out[i] + f_alpha * (a[i] - mean);
    out[i] = d;
    sum += d * d;
  }
  return sum;
}

// δ_i^r of every replica, one replica after another, and Γ(0).
struct projected_deviations {
  std::unique_ptr<double[]> d;  // N values, not set before they are written
  double gamma0 = 0;
};

projected_deviations project(std::span<const replica_spans> observables,
                             std::span<const double> gradient, const std::vector<double>& means,
                             const replica_layout& layout) {
  projected_deviations result{std::make_unique_for_overwrite<double[]>(
                                  static_cast<std::size_t>(layout.total)),
                              0};
  double* out = result.d.get();
  const std::size_t last = observables.size() - 1;
  double sum_of_all = 0;
  for (std::size_t r = 0; r < layout.lengths.size(); ++r) {
    for (std::size_t alpha = 0; alpha < last; ++alpha)
      add_projection(out, observables[alpha][r], gradient[alpha], means[alpha], alpha == 0);
    sum_of_all +=
        add_last_projection(out, observables[last][r], gradient[last], means[last], last == 0);
    out += observables[0][r].size();
  }
  result.gamma0 = sum_of_all / static_cast<double>(layout.total);
  return result;
}

// Γ(0), Γ(1), … of the deviations, summed a block of lags at a time on
// demand: each replica's lag sums from core/lag_sums.h, the
// replicas' sums of a lag added in replica order. A block is half as wide
// as the lag sums' own (64 lags at 512 bits), which costs about as much
// per lag and stops short windows sooner: at n = 10^6, rho = 0.5 (W = 17)
// a whole run takes 6 ms instead of 11, at rho = 0.9 (W = 93) and 0.99 the
// same as with full blocks.
class gamma_function : public lag_gammas {
 public:
  gamma_function(const projected_deviations& deviations,
                 const replica_layout& layout)
      : d_(deviations.d.get()),
        layout_(layout),
        block_(std::max<std::int64_t>(1, lag_block() / 2)) {
    gamma_.push_back(deviations.gamma0);
  }

  // Γ(t), summing the block that holds t first if need be (t ≤ W_max).
  double at(std::int64_t t) override {
    while (t >= static_cast<std::int64_t>(gamma_.size())) sum_next_block();
    return gamma_[static_cast<std::size_t>(t)];
  }

 private:
  void sum_next_block() {
    const auto first = static_cast<std::int64_t>(gamma_.size());
    const std::int64_t last = std::min(layout_.longest_window, first + block_ - 1);
    const auto width = static_cast<std::size_t>(last - first + 1);
    totals_.assign(width, 0.0);
    sums_.resize(width);
    const double* replica = d_;
    for (const std::int64_t n : layout_.lengths) {
      lag_sums(replica, n, first, last, sums_.data());
      for (std::size_t k = 0; k < width; ++k) totals_[k] += sums_[k];
      replica += n;
    }
    for (std::size_t k = 0; k < width; ++k) {
      const std::int64_t t = first + static_cast<std::int64_t>(k);
      gamma_.push_back(totals_[k] / static_cast<double>(layout_.total - layout_.replicas() * t));
    }
  }

  const double* d_;  // the deviations of every replica, one after another
  const replica_layout& layout_;
  std::int64_t block_;
  std::vector<double> sums_;    // one replica's sums of the block
  std::vector<double> totals_;  // the replicas' sums of the block
  std::vector<double> gamma_;   // Γ(0) … Γ(summed so far)
};

struct window_choice {
  std::int64_t window;
  bool found;
};

// The first W whose τ_int(W) ≤ 1/2 or whose g(W) < 0.
window_choice search_window(lag_gammas& gamma, double S, const replica_layout& layout) {
  const double gamma0 = gamma.at(0);
  const auto n = static_cast<double>(layout.total);
  double sum = 0;
  for (std::int64_t w = 1; w <= layout.longest_window; ++w) {
    sum += gamma.at(w);
    const double tau_int = (gamma0 + 2 * sum) / (2 * gamma0);
    if (tau_int <= 0.5) return {w, true};
    const double tau_w = S / std::log((2 * tau_int + 1) / (2 * tau_int - 1));
    const auto wd = static_cast<double>(w);
    const double g = std::exp(-wd / tau_w) - tau_w / std::sqrt(wd * n);
    if (g < 0) return {w, true};
  }
  return {layout.longest_window, false};
}

window_choice choose_window(lag_gammas& gamma, const gamma_options& options,
                            const replica_layout& layout) {
  if (options.window) return {*options.window, true};
  if (options.S == 0) return {0, true};
  return search_window(gamma, options.S, layout);
}

// C = Γ(0) + 2·Σ_{t=1}^{W} Γ(t).
double integrated_gamma(const std::vector<double>& gamma) {
  double sum = 0;
  for (std::size_t t = 1; t < gamma.size(); ++t) sum += gamma[t];
  return gamma[0] + 2 * sum;
}

// Q = 1 − P((R − 1)/2, χ²/2), χ² = Σ_r N_r·(f(ā^r) − F̄_b)² / C.
double replica_q_value(const derived_values& values, const replica_layout& layout, double C) {
  if (layout.replicas() < 2) return not_a_number;
  double sum = 0;
  for (std::size_t r = 0; r < layout.lengths.size(); ++r) {
    const double spread = values.of_replica[r] - values.weighted_mean;
    sum += static_cast<double>(layout.lengths[r]) * (spread * spread);
  }
  const double chi2 = sum / C;
  return regularised_gamma_q((static_cast<double>(layout.replicas()) - 1) / 2, chi2 / 2);
}

// Every figure from Γ(0) … Γ(W) before the bias correction.
gamma_result figures_of(std::vector<double> gamma, window_choice window,
                        const derived_values& values, const replica_layout& layout) {
  const auto n = static_cast<double>(layout.total);
  const double shift = integrated_gamma(gamma) / n;
  for (double& g : gamma) g += shift;
  const double C = integrated_gamma(gamma);
  const auto w = static_cast<double>(window.window);
  gamma_result result{};
  result.value = values.value;
  result.error = std::sqrt(C / n);
  result.error_of_error = result.error * std::sqrt((w + 0.5) / n);
  result.correlation_time = C / gamma[0];
  const double tau = result.correlation_time;
  result.correlation_time_error = 2 * tau * std::sqrt((w + 0.5 - tau / 2) / n);
  result.window = window.window;
  result.window_found = window.found;
  result.long_enough = n >= 50 * tau;
  result.count = layout.total;
  result.replicas = layout.replicas();
  result.q_value = replica_q_value(values, layout, C);
  for (const double g : gamma) result.autocorrelation.push_back(g / gamma[0]);
  return result;
}

// A constant projected series, Γ(0) = 0: no fluctuation to sum.
gamma_result constant_figures(const derived_values& values, const replica_layout& layout) {
  const auto n = static_cast<double>(layout.total);
  gamma_result result{};
  result.value = values.value;
  result.error = 0;
  result.error_of_error = 0;
  result.correlation_time = 1;
  result.correlation_time_error = 0;
  result.window = 0;
  result.window_found = true;
  result.long_enough = n >= 50;
  result.count = layout.total;
  result.replicas = layout.replicas();
  result.q_value = replica_q_value(values, layout, 0);
  result.autocorrelation = {1};
  return result;
}

// Γ(0) is not a finite number: nothing but the value can be formed.
gamma_result undefined_figures(const derived_values& values, const replica_layout& layout) {
  gamma_result result{};
  result.value = values.value;
  result.error = result.error_of_error = not_a_number;
  result.correlation_time = result.correlation_time_error = not_a_number;
  result.window = 0;
  result.window_found = false;
  result.long_enough = false;
  result.count = layout.total;
  result.replicas = layout.replicas();
  result.q_value = not_a_number;
  result.autocorrelation = {not_a_number};
  return result;
}

}  // namespace

// Γ(0) … Γ(last), all summed.
std::vector<double> first_gammas(lag_gammas& gamma, std::int64_t last) {
  std::vector<double> values;
  for (std::int64_t t = 0; t <= last; ++t) values.push_back(gamma.at(t));
  return values;
}

void require_valid_options(const gamma_options& options, std::int64_t longest_window) {
  if (!(options.S >= 0 && std::isfinite(options.S)))
    throw std::invalid_argument("S must be a finite number, 0 or more");
  if (options.window && (*options.window < 0 || *options.window > longest_window))
    throw std::invalid_argument("window must lie in 0 ... W_max = " +
                                std::to_string(longest_window));
}

void require_valid_quantity(const derived_quantity& quantity, std::size_t observables) {
  if (quantity.f != nullptr && !*quantity.f) throw std::invalid_argument("f is empty");
  if (quantity.f == nullptr && observables != 1)
    throw std::invalid_argument("without f there must be one observable");
  if (quantity.gradient && quantity.gradient->size() != observables)
    throw std::invalid_argument("the gradient must hold one value per observable: " +
                                std::to_string(observables) + ", not " +
                                std::to_string(quantity.gradient->size()));
}

observable_means means_of_sums(std::span<const exact_sum> replica_sums,
                               const replica_layout& layout) {
  observable_means means{std::vector<double>(replica_sums.size()), 0};
  exact_sum all;
  for (std::size_t r = 0; r < replica_sums.size(); ++r) {
    means.of_replica[r] = replica_sums[r].rounded() / static_cast<double>(layout.lengths[r]);
    all.add(replica_sums[r]);
  }
  means.overall = all.rounded() / static_cast<double>(layout.total);
  return means;
}

double evaluate(const derived_quantity& quantity, const std::vector<double>& point) {
  return quantity.f != nullptr ? (*quantity.f)(point) : point[0];
}

namespace {

// f(ā^r) of every replica and F̄_b, then the corrected value.
void add_replica_values(derived_values& values, const derived_quantity& quantity,
                        const std::vector<observable_means>& means,
                        const replica_layout& layout) {
  std::vector<double> point(means.size());
  double sum = 0;
  for (std::size_t r = 0; r < layout.lengths.size(); ++r) {
    for (std::size_t alpha = 0; alpha < means.size(); ++alpha)
      point[alpha] = means[alpha].of_replica[r];
    const double fr = evaluate(quantity, point);
    values.of_replica.push_back(fr);
    sum += static_cast<double>(layout.lengths[r]) * fr;
  }
  values.weighted_mean = sum / static_cast<double>(layout.total);
  const auto R = static_cast<double>(layout.replicas());
  values.value = (R * values.value - values.weighted_mean) / (R - 1);
}

}  // namespace

derived_point derived_point_of(const derived_quantity& quantity,
                               const std::vector<observable_means>& means,
                               const replica_layout& layout, const variance_source& variance) {
  derived_point point;
  for (const observable_means& m : means) point.means.push_back(m.overall);
  point.values.value = evaluate(quantity, point.means);
  if (quantity.gradient)
    point.gradient.assign(quantity.gradient->begin(), quantity.gradient->end());
  else if (quantity.f == nullptr)
    point.gradient = {1.0};
  else
    point.gradient = numerical_gradient(*quantity.f, variance, point.means, layout.total);
  if (layout.replicas() >= 2) add_replica_values(point.values, quantity, means, layout);
  return point;
}

gamma_result gamma_figures(lag_gammas& gamma, const derived_values& values,
                           const replica_layout& layout, const gamma_options& options) {
  const double gamma0 = gamma.at(0);
  if (!std::isfinite(gamma0)) return undefined_figures(values, layout);
  if (gamma0 == 0) return constant_figures(values, layout);
  const window_choice window = choose_window(gamma, options, layout);
  return figures_of(first_gammas(gamma, window.window), window, values, layout);
}

void require_valid_batch(std::int64_t replicas, std::int64_t length,
                         const gamma_options& options) {
  if (replicas == 1 && length < 2) throw data_error(msg_not_enough_data);
  require_replica_length(0, length);  // every replica has this length: the first fails first
  require_valid_options(options, length / 2);
}

gamma_result gamma_analysis(std::span<const replica_spans> observables,
                            const derived_quantity& quantity, const gamma_options& options) {
  const replica_layout layout = layout_of(observables);
  require_valid_quantity(quantity, observables.size());
  require_valid_options(options, layout.longest_window);

  std::vector<observable_means> means;
  for (const replica_spans replicas : observables) means.push_back(means_of(replicas, layout));
  const derived_point point =
      derived_point_of(quantity, means, layout, [&](std::size_t alpha) {
        return variance_of(observables[alpha], means[alpha].overall, layout.total);
      });
  const projected_deviations deviations = project(observables, point.gradient, point.means, layout);
  gamma_function gamma(deviations, layout);
  return gamma_figures(gamma, point.values, layout, options);
}

}  // namespace quorv::detail
