// The public entry points of the convergence diagnostics and the posterior
// summary: checks of the caller's arguments, then one parameter after
// another on the threads, each prepared once for what it computes.
#include <cmath>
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
using detail::prepared_draws;

// A batch computes the normal scores of its shape once when it has enough
// parameters to share them (docs/performance.md measures the gain); a
// single one computes those its ranks need.
normal_scores scores_for(const chains_view& view, bool ranked) {
  // Ranked figures need scores for the count of split draws; the others get a count of 0 and no
  // shared computation. The flag turns true at four parameters: a ranked view of 3 passes false,
  // one of 4 passes true.
  const std::int64_t count = ranked ? detail::split_draw_count(view.chains, view.draws) : 0;
  return normal_scores(count, ranked && view.series >= 4);
}

// figure(prepared draws) for every parameter of the view.
template <class Result, class Figure>
std::vector<Result> over_prepared(const chains_view& view, int threads, Figure figure) {
  // Each parameter gets a prepared_draws of its own, built on the thread's reused scratch and gone
  // once figure returns, so figure must return a value that does not point into p. The one figure
  // object is called by all workers, so whatever it captures must only be read.
  return detail::over_parameters<Result, diagnostics_scratch>(
      view, threads, [&](diagnostics_scratch& s, const chain_draws& x) {
        prepared_draws p(x, s);
        return figure(p);
      });
}

void check_probability(double prob, const char* function) {
  // Written as a negated range test so that a NaN, for which both comparisons are false, is
  // refused too. The ends 0 and 1 are accepted.
  if (!(prob >= 0 && prob <= 1))
    throw std::invalid_argument(std::string(function) + ": prob must lie in [0, 1]");
}

// The ESS per kept draw when the relative scale is asked for.
double scaled(double ess, ess_scale scale, const chains_view& view) {
  // Every scale other than absolute is treated as relative. The divisor depends only on the view's
  // shape, so it is the same for each parameter.
  if (scale == ess_scale::absolute) return ess;
  return ess / static_cast<double>(detail::split_draw_count(view.chains, view.draws));
}

// The number of superchains, once superchain_of is checked against the view.
std::int64_t superchain_count(const chains_view& view, std::span<const std::int64_t> superchain_of) {
  const auto refuse = [](const char* why) {
    throw std::invalid_argument(std::string("rhat_nested: ") + why);
  };
  // The lengths must agree first: the labels are then known to be one per chain, and the view's
  // chain count can bound them below.
  if (static_cast<std::int64_t>(superchain_of.size()) != view.chains)
    refuse("superchain_of must have one entry per chain");
  std::vector<std::int64_t> sizes;
  for (const std::int64_t k : superchain_of) {
    // The bound keeps the resize below from growing past the number of chains and the cast from
    // wrapping a negative label. With 4 chains the labels 0 to 3 pass here.
    if (k < 0 || k >= view.chains) refuse("superchain_of must hold 0 … K − 1");
    if (static_cast<std::size_t>(k) >= sizes.size()) sizes.resize(static_cast<std::size_t>(k) + 1, 0);
    ++sizes[static_cast<std::size_t>(k)];
  }
  // A label that was skipped has left a 0 in sizes, so this one comparison finds gaps as well as
  // unequal groups. Labels 0, 0, 1, 1 give sizes 2, 2 and the result 2; labels 0, 0, 2, 2 give 2,
  // 0, 2 and are refused.
  for (const std::int64_t size : sizes)
    if (size != sizes[0]) refuse("every superchain must hold the same number of chains, and each of 0 … K − 1 some");
  return static_cast<std::int64_t>(sizes.size());
}

// One parameter's draws, chain by chain, as a view of one series.
chains_view view_of_one(std::span<const double> draws, std::int64_t chains, const char* function) {
  const auto count = static_cast<std::int64_t>(draws.size());
  // The test of chains comes first so that the remainder is never taken by zero. An empty span
  // needs its own test, since 0 is divisible by every count.
  if (chains < 1 || count % chains != 0 || count == 0)
    throw std::invalid_argument(std::string(function) +
                                ": chains must be positive and divide the number of draws");
  // The view borrows the caller's memory. Eight draws in 2 chains give 4 draws a chain: the second
  // chain starts 4 elements on, and neighbouring draws are 1 apart. The series stride can be 0
  // because only series 0 exists.
  return {draws.data(), 1, chains, count / chains, 0, count / chains, 1};
}

}  // namespace

std::vector<double> rhat(const chains_view& draws, rhat_method method, int threads) {
  detail::check_view(draws, "rhat");
  // Refused before any work, since the lambda below takes whatever is not rank to be basic.
  if (method != rhat_method::rank && method != rhat_method::basic)
    throw std::invalid_argument("rhat: unknown method");
  // Formed once here, after the view's shape is checked, and read by reference from every worker;
  // it must outlive the call below.
  const normal_scores scores = scores_for(draws, method == rhat_method::rank);
  return over_prepared<double>(draws, threads, [&](prepared_draws& p) {
    return method == rhat_method::rank ? detail::rhat_rank(p, scores) : detail::rhat_basic(p);
  });
}

std::vector<double> rhat_nested(const chains_view& draws, std::span<const std::int64_t> superchain_of,
                                int threads) {
  detail::check_view(draws, "rhat_nested");
  // Must follow check_view, because the labels are measured against the view's number of chains.
  const std::int64_t superchains = superchain_count(draws, superchain_of);
  return over_prepared<double>(draws, threads, [&](prepared_draws& p) {
    return detail::rhat_nested(p, superchain_of, superchains);
  });
}

std::vector<double> ess(const chains_view& draws, ess_method method, ess_scale scale, int threads) {
  detail::check_view(draws, "ess");
  // Only the bulk figure is handed the scores, so the other methods ask for a count of 0.
  const normal_scores scores = scores_for(draws, method == ess_method::bulk);
  const auto figure = [&](prepared_draws& p) {
    switch (method) {
      case ess_method::bulk: return detail::ess_bulk(p, scores);
      case ess_method::tail: return detail::ess_tail(p);
      // Two names for one estimate: both cases return the same figure.
      case ess_method::mean:
      case ess_method::basic: return detail::ess_mean(p);
      // The median is the quantile at 0.5, so it equals ess_quantile called with that probability.
      case ess_method::median: return detail::ess_quantile(p, 0.5);
      case ess_method::sd: return detail::ess_sd(p);
    }
    // Reached only by a value that is no enumerator, such as an integer cast to ess_method;
    // without the throw the lambda would end with no value to return.
    throw std::invalid_argument("ess: unknown method");
  };
  return over_prepared<double>(draws, threads,
                               [&](prepared_draws& p) { return scaled(figure(p), scale, draws); });
}

std::vector<double> ess_quantile(const chains_view& draws, double prob, ess_scale scale,
                                 int threads) {
  detail::check_view(draws, "ess_quantile");
  check_probability(prob, "ess_quantile");
  // No normal scores are prepared: the quantile figure takes only the draws and prob.
  return over_prepared<double>(draws, threads, [&](prepared_draws& p) {
    return scaled(detail::ess_quantile(p, prob), scale, draws);
  });
}

std::vector<double> mcse(const chains_view& draws, mcse_method method, int threads) {
  detail::check_view(draws, "mcse");
  return over_prepared<double>(draws, threads, [&](prepared_draws& p) {
    switch (method) {
      case mcse_method::mean: return detail::mcse_mean(p);
      // The same figure as mcse_quantile at 0.5. None of the three methods takes normal scores.
      case mcse_method::median: return detail::mcse_quantile(p, 0.5);
      case mcse_method::sd: return detail::mcse_sd(p);
    }
    throw std::invalid_argument("mcse: unknown method");
  });
}

std::vector<double> mcse_quantile(const chains_view& draws, double prob, int threads) {
  detail::check_view(draws, "mcse_quantile");
  check_probability(prob, "mcse_quantile");
  return over_prepared<double>(
      draws, threads, [&](prepared_draws& p) { return detail::mcse_quantile(p, prob); });
}

std::vector<chains_summary> summarize_chains(const chains_view& draws, int threads) {
  detail::check_view(draws, "summarize_chains");
  // Always ranked, as both the R-hat and the bulk ESS below read these scores.
  const normal_scores scores = scores_for(draws, true);
  // All three figures are taken from the same p, so the draws are prepared once per parameter and
  // not once per figure.
  return over_prepared<chains_summary>(draws, threads, [&](prepared_draws& p) {
    const double rhat = detail::rhat_rank(p, scores);
    const double bulk = detail::ess_bulk(p, scores);
    return chains_summary{rhat, bulk, detail::ess_tail(p)};
  });
}

std::vector<posterior_summary> summary(const chains_view& draws, double hdi_prob, int threads) {
  detail::check_view(draws, "summary");
  // Both ends are excluded, and a NaN fails the test as well. The interval holds floor(hdi_prob*S)
  // + 1 draws, so a probability of 1 would ask for 1001 of 1000.
  if (!(hdi_prob > 0 && hdi_prob < 1))
    throw std::invalid_argument("summary: hdi_prob must lie in (0, 1)");
  const normal_scores scores = scores_for(draws, true);
  return over_prepared<posterior_summary>(
      draws, threads, [&](prepared_draws& p) { return detail::summary_of(p, scores, hdi_prob); });
}

double rhat(std::span<const double> draws, std::int64_t chains, rhat_method method) {
  // The view holds one series, so the batch result has exactly one element and [0] exists. One
  // thread is enough for one parameter.
  return rhat(view_of_one(draws, chains, "rhat"), method, 1)[0];
}

double ess(std::span<const double> draws, std::int64_t chains, ess_method method,
           ess_scale scale) {
  // The checks of the view and the method are those of the batch overload; only the split into
  // chains is checked here.
  return ess(view_of_one(draws, chains, "ess"), method, scale, 1)[0];
}

double mcse(std::span<const double> draws, std::int64_t chains, mcse_method method) {
  return mcse(view_of_one(draws, chains, "mcse"), method, 1)[0];
}

int default_threads() { return detail::default_thread_count(); }

}  // namespace quorv
