// The public entry points of the convergence diagnostics: checks of the
// caller's arguments, then one parameter after another on the threads.
#include <stdexcept>
#include <string>

#include "api/batch/strided_batch.h"
#include "core/diagnostics.h"
#include "api/batch/call_threads.h"
#include "quorv/quorv.hpp"

namespace quorv {

namespace {

using detail::chain_draws;
using detail::diagnostics_scratch;
using detail::normal_scores;

// A batch computes the normal scores of its shape once when it has enough
// parameters to share them (R-hat with the bulk and tail ESS of 4 × 1000
// draws: 1.33 times as fast); a single one computes those its ranks need.
normal_scores scores_for(const chains_view& view, bool ranked) {
  const std::int64_t count = ranked ? detail::split_draw_count(view.chains, view.draws) : 0;
  return normal_scores(count, ranked && view.series >= 4);
}

detail::rhat_kind kind_of(rhat_method method) {
  switch (method) {
    case rhat_method::rank: return detail::rhat_kind::rank;
    case rhat_method::basic: return detail::rhat_kind::basic;
  }
  throw std::invalid_argument("rhat: unknown method");
}

detail::ess_kind kind_of(ess_method method) {
  switch (method) {
    case ess_method::bulk: return detail::ess_kind::bulk;
    case ess_method::tail: return detail::ess_kind::tail;
    case ess_method::mean: return detail::ess_kind::mean;
  }
  throw std::invalid_argument("ess: unknown method");
}

// One parameter's draws, chain by chain, as a view of one series.
chains_view view_of_one(std::span<const double> draws, std::int64_t chains, const char* function) {
  const auto count = static_cast<std::int64_t>(draws.size());
  if (chains < 1 || count % chains != 0 || count == 0)
    throw std::invalid_argument(std::string(function) +
                                ": chains must be positive and divide the number of draws");
  return {draws.data(), 1, chains, count / chains, 0, count / chains, 1};
}

}  // namespace

std::vector<double> rhat(const chains_view& draws, rhat_method method, int threads) {
  detail::check_view(draws, "rhat");
  const detail::rhat_kind kind = kind_of(method);
  const normal_scores scores = scores_for(draws, kind == detail::rhat_kind::rank);
  return detail::over_parameters<double, diagnostics_scratch>(
      draws, threads, [&](diagnostics_scratch& s, const chain_draws& x) {
        return detail::rhat_of(x, kind, scores, s);
      });
}

std::vector<double> ess(const chains_view& draws, ess_method method, ess_scale scale,
                        int threads) {
  detail::check_view(draws, "ess");
  const detail::ess_kind kind = kind_of(method);
  const normal_scores scores = scores_for(draws, kind == detail::ess_kind::bulk);
  const double kept = static_cast<double>(detail::split_draw_count(draws.chains, draws.draws));
  return detail::over_parameters<double, diagnostics_scratch>(
      draws, threads, [&](diagnostics_scratch& s, const chain_draws& x) {
        const double value = detail::ess_of(x, kind, scores, s);
        return scale == ess_scale::relative ? value / kept : value;
      });
}

std::vector<double> mcse(const chains_view& draws, int threads) {
  detail::check_view(draws, "mcse");
  return detail::over_parameters<double, diagnostics_scratch>(
      draws, threads,
      [&](diagnostics_scratch& s, const chain_draws& x) { return detail::mcse_of(x, s); });
}

std::vector<chains_summary> summarize_chains(const chains_view& draws, int threads) {
  detail::check_view(draws, "summarize_chains");
  const normal_scores scores = scores_for(draws, true);
  return detail::over_parameters<chains_summary, diagnostics_scratch>(
      draws, threads, [&](diagnostics_scratch& s, const chain_draws& x) {
        const detail::convergence c = detail::convergence_of(x, scores, s);
        return chains_summary{c.rhat, c.ess_bulk, c.ess_tail};
      });
}

double rhat(std::span<const double> draws, std::int64_t chains, rhat_method method) {
  return rhat(view_of_one(draws, chains, "rhat"), method, 1)[0];
}

double ess(std::span<const double> draws, std::int64_t chains, ess_method method,
           ess_scale scale) {
  return ess(view_of_one(draws, chains, "ess"), method, scale, 1)[0];
}

double mcse(std::span<const double> draws, std::int64_t chains) {
  return mcse(view_of_one(draws, chains, "mcse"), 1)[0];
}

int default_threads() { return detail::default_thread_count(); }

}  // namespace quorv
