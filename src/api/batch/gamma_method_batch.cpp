// Wolff's Γ-method over every series of a strided view, each series' chains
// its replicas, gathered into one vector per figure.
#include <span>
#include <type_traits>
#include <vector>

#include "api/batch/strided_batch.h"
#include "api/result_fields.h"
#include "quorv/quorv.hpp"
#include "core/gamma_method.h"

namespace quorv {

namespace {

// One thread's copy of a series, chain after chain, and a span on each
// chain: the replicas as gamma_method reads them.
struct replica_buffers {
  std::vector<double> values;
  std::vector<std::span<const double>> replicas;
};

replica_spans replicas_of(const detail::chain_draws& x, replica_buffers& buffers) {
  const auto draws = static_cast<std::size_t>(x.draws);
  buffers.values.resize(static_cast<std::size_t>(x.chains) * draws);
  buffers.replicas.clear();
  for (std::int64_t m = 0; m < x.chains; ++m) {
    double* chain = buffers.values.data() + static_cast<std::size_t>(m) * draws;
    const double* source = x.data + m * x.chain_stride;
    for (std::int64_t n = 0; n < x.draws; ++n) chain[n] = source[n * x.draw_stride];
    buffers.replicas.emplace_back(chain, draws);
  }
  return buffers.replicas;
}

// The per-series results turned into one vector per field, in series order.
gamma_results gathered(const std::vector<gamma_result>& each) {
  gamma_results all;
  detail::for_each_field(detail::gamma_result_fields, [&](const auto& row) {
    if constexpr (detail::has_column<std::remove_cvref_t<decltype(row)>>) {
      auto& column = all.*row.column;
      column.reserve(each.size());
      for (const gamma_result& r : each) column.push_back(r.*row.member);
    }
  });
  return all;
}

}  // namespace

gamma_results gamma_method(const chains_view& draws, gamma_options options, int threads) {
  detail::check_view(draws, "gamma_method");
  detail::require_valid_batch(draws.chains, draws.draws, options);
  return gathered(detail::over_parameters<gamma_result, replica_buffers>(
      draws, threads, [&](replica_buffers& buffers, const detail::chain_draws& x) {
        const replica_spans observables[] = {replicas_of(x, buffers)};
        gamma_result r = detail::gamma_analysis(observables, {}, options);
        r.autocorrelation = {};  // not part of the batch: free it now
        return r;
      }));
}

}  // namespace quorv
