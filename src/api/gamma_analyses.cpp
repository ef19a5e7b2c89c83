// The public entry points of the Γ-method: one chain, replicas, and a
// derived quantity of observables given as replicas or as columns.
#include <optional>
#include <span>
#include <vector>

#include "core/data_errors.h"
#include "core/gamma_method.h"
#include "quorv/quorv.hpp"

namespace quorv {

gamma_result gamma_method(std::span<const double> values, gamma_options options) {
  if (values.size() < 2) throw data_error(detail::msg_not_enough_data);
  const std::span<const double> replicas[] = {values};
  return gamma_method(replica_spans(replicas), options);
}

gamma_result gamma_method(replica_spans replicas, gamma_options options) {
  const replica_spans observables[] = {replicas};
  return detail::gamma_analysis(observables, {}, options);
}

gamma_result derived_gamma_method(const derived_function& f,
                                  std::span<const replica_spans> observables,
                                  gamma_options options,
                                  std::optional<std::span<const double>> gradient) {
  return detail::gamma_analysis(observables, {&f, gradient}, options);
}

gamma_result derived_gamma_method(const derived_function& f,
                                  std::span<const std::span<const double>> columns,
                                  gamma_options options,
                                  std::optional<std::span<const double>> gradient) {
  if (!columns.empty() && columns[0].size() < 2) throw data_error(detail::msg_not_enough_data);
  std::vector<replica_spans> observables;
  for (const std::span<const double>& column : columns) observables.emplace_back(&column, 1);
  return derived_gamma_method(f, observables, options, gradient);
}

}  // namespace quorv
