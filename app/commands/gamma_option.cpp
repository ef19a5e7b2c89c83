// Option --gamma: read a column, run the Γ-method on it, print one line.
#include "app/commands/gamma_option.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <span>
#include <string>

#include "api/batch/call_threads.h"
#include "app/samples.h"
#include "core/gamma_method.h"
#include "core/gamma_verdict.h"

namespace quorv::detail {

namespace {

// A value that is not a number prints as "nan" on every processor (an
// invalid operation, such as the square root of C < 0, makes a negative
// one on x86-64 and a positive one on arm64).
double shown(double v) { return std::isnan(v) ? std::numeric_limits<double>::quiet_NaN() : v; }

// A list of words joined by `separator`.
class word_list {
 public:
  explicit word_list(const char* separator) : separator_(separator) {}
  void add(const std::string& word) {
    if (!text_.empty()) text_ += separator_;
    text_ += word;
  }
  const std::string& text() const { return text_; }

 private:
  const char* separator_;
  std::string text_;
};

// "ok", or the words of the reasons.
std::string verdict_of(const gamma_result& result) {
  word_list verdict(", ");
  for (const char* word : gamma_verdict_words(result.verdict)) verdict.add(word);
  return verdict.text().empty() ? "ok" : verdict.text();
}

// A reason with the figures behind it, as the warning gives it.
std::string reason_told(gamma_reason reason, const gamma_result& result) {
  char text[128];
  const double upper = result.correlation_time + 2 * result.correlation_time_error;
  switch (reason) {
    case gamma_reason::too_few_values:
      std::snprintf(text, sizeof text, "%lld values are fewer than %lld",
                    static_cast<long long>(result.count), static_cast<long long>(fewest_values));
      return text;
    case gamma_reason::window_given: return "the window was not searched (S = 0)";
    case gamma_reason::no_window_found: return "no window was found";
    case gamma_reason::too_short:
      std::snprintf(text, sizeof text, "N/(tau + 2 dtau) = %.4g is not %g or more",
                    shown(static_cast<double>(result.count) / upper), upper_bound_factor);
      return text;
    case gamma_reason::short_replicas: return "the replicas are shorter than the window needs";
    case gamma_reason::slow_mode:
      return "blocks of the series show correlation beyond the window (a slow mode: try "
             "--tau-exp)";
    case gamma_reason::tau_not_positive: return "tau is not positive";
    case gamma_reason::error_not_a_number: return "the error is not a number";
  }
  return "";
}

// The warning's reasons, with the figures behind them; empty when all is well.
std::string warning_of(const gamma_result& result) {
  word_list reasons(" and ");
  for (int k = 0; k < gamma_reason_count; ++k)
    if ((result.verdict >> k & 1U) != 0) reasons.add(reason_told(static_cast<gamma_reason>(k), result));
  return reasons.text();
}


}  // namespace

void gamma_option(input_reader& input, const gamma_options& options) {
  const sample_columns columns = read_samples(input, one_number);
  const std::span<const double> replicas[] = {columns.first_values()};
  const replica_spans observables[] = {replicas};
  // Every processor, as many as the work pays for: the bits are the same.
  const gamma_result result = gamma_analysis(observables, {}, options, default_thread_count());
  const double n_over_tau = static_cast<double>(result.count) / result.correlation_time;
  std::printf("value: %.8g  error: %.8g +- %.2g  tau: %.8g +- %.2g  window: %lld  N/tau: %.4g  "
              "verdict: %s\n",
              shown(result.value), shown(result.error), shown(result.error_of_error),
              shown(result.correlation_time), shown(result.correlation_time_error),
              static_cast<long long>(result.window), shown(n_over_tau), verdict_of(result).c_str());
  const std::string warning = warning_of(result);
  if (warning.empty()) return;
  std::fflush(stdout);  // the results first, when both streams go to one file
  std::fprintf(stderr, "quorv: warning: %s: the error bar is not to be trusted\n",
               warning.c_str());
}

}  // namespace quorv::detail
