// Γ(t) of accumulated replicas: their centred sums at the overall means,
// projected on the gradient, then gamma_figures.
#include "core/accumulated_gamma.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorv::detail {

namespace {

std::size_t size_of(std::int64_t n) { return static_cast<std::size_t>(n); }

replica_layout layout_of(std::span<const lag_accumulator* const> replicas) {
  if (replicas.empty()) throw std::invalid_argument("no replica");
  const lag_accumulator& first = *replicas[0];
  replica_layout layout;
  std::int64_t shortest = first.count();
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
    shortest = std::min(shortest, replica.count());
  }
  layout.longest_window = std::min(first.max_lag(), shortest / 2);
  return layout;
}

// Γ(0) … Γ(W_max), all formed at once.
class formed_gammas : public lag_gammas {
 public:
  explicit formed_gammas(std::vector<double> gamma) : gamma_(std::move(gamma)) {}
  double at(std::int64_t t) override { return gamma_[size_of(t)]; }

 private:
  std::vector<double> gamma_;
};

// Γ(t) = (Σ_r Σ_α Σ_β (f_α·f_β)·C^r_αβ(t), replicas, α and β in order) / (N − R·t).
std::vector<double> projected_gammas(const std::vector<std::vector<double>>& centred,
                                     std::span<const double> gradient,
                                     const replica_layout& layout) {
  const std::size_t p = gradient.size();
  const std::size_t lags = size_of(layout.longest_window + 1);
  std::vector<double> gamma(lags);
  for (std::size_t t = 0; t < lags; ++t) {
    double total = 0;
    for (const std::vector<double>& c : centred) {
      double sum = 0;
      for (std::size_t alpha = 0; alpha < p; ++alpha)
        for (std::size_t beta = 0; beta < p; ++beta)
          sum += (gradient[alpha] * gradient[beta]) * c[(alpha * p + beta) * lags + t];
      total += sum;
    }
    gamma[t] = total / static_cast<double>(layout.total - layout.replicas() *
                                                              static_cast<std::int64_t>(t));
  }
  return gamma;
}

}  // namespace

gamma_result accumulated_gamma_analysis(std::span<const lag_accumulator* const> replicas,
                                        const derived_quantity& quantity,
                                        const gamma_options& options) {
  const replica_layout layout = layout_of(replicas);
  const auto p = size_of(replicas[0]->observables());
  require_valid_quantity(quantity, p);
  require_valid_options(options, layout.longest_window);

  std::vector<observable_means> means;
  std::vector<double> overall;
  for (std::size_t alpha = 0; alpha < p; ++alpha) {
    std::vector<exact_sum> sums;
    for (const lag_accumulator* replica : replicas)
      sums.push_back(replica->total(static_cast<std::int64_t>(alpha)));
    means.push_back(means_of_sums(sums, layout));
    overall.push_back(means.back().overall);
  }
  std::vector<std::vector<double>> centred;
  for (const lag_accumulator* replica : replicas)
    centred.push_back(replica->centred_sums(overall, layout.longest_window));
  const std::size_t lags = size_of(layout.longest_window + 1);
  const derived_point point = derived_point_of(quantity, means, layout, [&](std::size_t alpha) {
    double sum = 0;
    for (const std::vector<double>& c : centred) sum += c[(alpha * p + alpha) * lags];
    return sum / static_cast<double>(layout.total);
  });
  formed_gammas gamma(projected_gammas(centred, point.gradient, layout));
  return gamma_figures(gamma, point.values, layout, options);
}

}  // namespace quorv::detail
