// The public entry points of the Γ-method: one chain, replicas, and a
// derived quantity of observables given as replicas or as columns; the
// words of the verdict.
#include <optional>
#include <span>
#include <vector>

#include "api/batch/call_threads.h"
#include "core/data_errors.h"
#include "core/gamma_method.h"
#include "quorv/quorv.hpp"

namespace quorv {

// The words are string literals, which live as long as the program, so callers may keep the
// pointers. The switch has no default, which lets a compiler warn of an enumerator left out; a
// value outside the enum gives the empty string.
const char* gamma_reason_word(gamma_reason reason) {
  switch (reason) {
    case gamma_reason::too_few_values: return "too few values";
    case gamma_reason::window_given: return "window given";
    case gamma_reason::no_window_found: return "no window found";
    case gamma_reason::too_short: return "too short";
    case gamma_reason::short_replicas: return "short replicas";
    case gamma_reason::slow_mode: return "slow mode";
    case gamma_reason::tau_not_positive: return "tau not positive";
    case gamma_reason::error_not_a_number: return "error not a number";
    case gamma_reason::largest_lag: return "window reached the largest lag";
    case gamma_reason::replicas_disagree: return "replicas disagree";
  }
  return "";
}

std::vector<const char*> gamma_verdict_words(std::uint32_t verdict) {
  std::vector<const char*> words;
  // Bit k stands for the reason whose enumerator has the value k, so the words come out in enum
  // order: a verdict of 5, binary 101, gives the words of reasons 0 and 2. A verdict of 0 gives an
  // empty list.
  for (int k = 0; k < gamma_reason_count; ++k)
    if ((verdict >> k & 1U) != 0) words.push_back(gamma_reason_word(static_cast<gamma_reason>(k)));
  return words;
}

gamma_result gamma_method(std::span<const double> values, gamma_options options, int threads) {
  // Checked before the chain is wrapped as a single replica. The array below lives on the stack
  // and only has to last through the call.
  if (values.size() < 2) throw data_error(detail::msg_not_enough_data);
  const std::span<const double> replicas[] = {values};
  return gamma_method(replica_spans(replicas), options, threads);
}

gamma_result gamma_method(replica_spans replicas, gamma_options options, int threads) {
  const replica_spans observables[] = {replicas};
  const int count = detail::thread_count(threads);
  // The empty braces stand where a derived quantity passes its function and gradient: here the one
  // observable is analysed itself.
  return detail::gamma_analysis(observables, {}, options, count);
}

gamma_result derived_gamma_method(const derived_function& f,
                                  std::span<const replica_spans> observables,
                                  gamma_options options,
                                  std::optional<std::span<const double>> gradient, int threads) {
  const int count = detail::thread_count(threads);
  // f is passed by address and not copied here, so it must stay alive for the call. A gradient
  // left out stays an empty optional, distinct from a span of length 0.
  return detail::gamma_analysis(observables, {&f, gradient}, options, count);
}

gamma_result derived_gamma_method(const derived_function& f,
                                  std::span<const std::span<const double>> columns,
                                  gamma_options options,
                                  std::optional<std::span<const double>> gradient, int threads) {
  // The test for no columns comes first, since columns[0] does not exist then.
  if (!columns.empty() && columns[0].size() < 2) throw data_error(detail::msg_not_enough_data);
  std::vector<replica_spans> observables;
  // Each column becomes an observable of one replica. The loop variable must stay a reference: its
  // address is stored, and the address of a loop copy would dangle after each turn.
  for (const std::span<const double>& column : columns) observables.emplace_back(&column, 1);
  return derived_gamma_method(f, observables, options, gradient, threads);
}

}  // namespace quorv
