// Option --gamma: read a column, run the Γ-method on it, print one line.
#include "app/commands/gamma_option.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <span>
#include <string>

#include "app/samples.h"
#include "core/gamma_method.h"

namespace quorv::detail {

namespace {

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

// An error that is not a number (C < 0, as strongly anticorrelated series
// give it) passes both tests of the library and is still no error bar.
bool error_undefined(const gamma_result& result) {
  return result.window_found && result.long_enough && std::isnan(result.error);
}

// "ok", or what is wrong with the error bar.
std::string verdict_of(const gamma_result& result) {
  word_list verdict(", ");
  if (!result.window_found) verdict.add("no window found");
  if (!result.long_enough) verdict.add("too short");
  if (error_undefined(result)) verdict.add("error not a number");
  return verdict.text().empty() ? "ok" : verdict.text();
}

// The warning's reasons, with the figures behind them; empty when all is well.
std::string warning_of(const gamma_result& result, double n_over_tau) {
  word_list reasons(" and ");
  if (!result.window_found) reasons.add("no window was found");
  if (!result.long_enough) {
    char text[64];
    std::snprintf(text, sizeof text, "N/tau = %.4g is not 50 or more", n_over_tau);
    reasons.add(text);
  }
  if (error_undefined(result)) reasons.add("the error is not a number");
  return reasons.text();
}

// A value that is not a number prints as "nan" on every processor (an
// invalid operation, such as the square root of C < 0, makes a negative
// one on x86-64 and a positive one on arm64).
double shown(double v) { return std::isnan(v) ? std::numeric_limits<double>::quiet_NaN() : v; }

}  // namespace

void gamma(input_reader& input, double S) {
  const sample_columns columns = read_samples(input, one_number);
  const std::span<const double> replicas[] = {columns.first_values()};
  const replica_spans observables[] = {replicas};
  const gamma_result result = gamma_analysis(observables, {}, {.S = S, .window = {}});
  const double n_over_tau = static_cast<double>(result.count) / result.correlation_time;
  std::printf("value: %.8g  error: %.8g +- %.2g  tau: %.8g +- %.2g  window: %lld  N/tau: %.4g  "
              "verdict: %s\n",
              shown(result.value), shown(result.error), shown(result.error_of_error),
              shown(result.correlation_time), shown(result.correlation_time_error),
              static_cast<long long>(result.window), shown(n_over_tau), verdict_of(result).c_str());
  const std::string warning = warning_of(result, n_over_tau);
  if (warning.empty()) return;
  std::fflush(stdout);  // the results first, when both streams go to one file
  std::fprintf(stderr, "quorv: warning: %s: the error bar is not to be trusted\n",
               warning.c_str());
}

}  // namespace quorv::detail
