// Option --gamma: read a column of any length, run the Γ-method on it (in
// memory, or streamed through an accumulator with --max-lag), print one line.
#include "app/commands/gamma_option.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/number_scan.h"
#include "core/accumulated_gamma.h"
#include "core/data_errors.h"
#include "core/gamma_method.h"
#include "core/lag_accumulator.h"
#include "quorv/quorv.hpp"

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

// The streamed analysis stopped its window search at its largest lag (short
// of N/2): the blocking error stands beside the verdict.
struct lag_limit {
  bool reached = false;
  std::int64_t max_lag = 0;
  double blocking_error = 0;
};

std::string with_number(const char* format, double v) {
  char text[96];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

// "ok", or what is wrong with the error bar.
std::string verdict_of(const gamma_result& result, const lag_limit& limit) {
  word_list verdict(", ");
  if (limit.reached)
    verdict.add(with_number("window reached the largest lag (blocking error: %.8g)",
                            limit.blocking_error));
  else if (!result.window_found)
    verdict.add("no window found");
  if (!result.long_enough) verdict.add("too short");
  if (error_undefined(result)) verdict.add("error not a number");
  return verdict.text().empty() ? "ok" : verdict.text();
}

// The warning's reasons, with the figures behind them; empty when all is well.
std::string warning_of(const gamma_result& result, double n_over_tau, const lag_limit& limit) {
  word_list reasons(" and ");
  if (limit.reached)
    reasons.add("the window reached the largest lag, " + std::to_string(limit.max_lag) +
                " (raise --max-lag)");
  else if (!result.window_found)
    reasons.add("no window was found");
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

// Every record of the input as one value, with no limit on their number:
// 8 bytes a value, read a block of values at a time and joined once.
std::vector<double> read_all_values(input_reader& input) {
  constexpr std::size_t block = std::size_t{1} << 16;
  std::vector<std::vector<double>> blocks;
  std::size_t count = 0;
  double ignored = 0;
  std::string_view line;
  while (input.next_line(line)) {
    if (blocks.empty() || blocks.back().size() == block) {
      blocks.emplace_back();
      blocks.back().reserve(block);
    }
    double v = 0;
    scan_record(one_number, line, v, ignored);
    blocks.back().push_back(v);
    ++count;
  }
  std::vector<double> values;
  values.reserve(count);
  for (std::vector<double>& b : blocks) {
    values.insert(values.end(), b.begin(), b.end());
    std::vector<double>().swap(b);
  }
  return values;
}

// Every record streamed through an accumulator of lags up to max_lag.
lag_accumulator accumulate_values(input_reader& input, std::int64_t max_lag) {
  lag_accumulator series(max_lag, 1);
  constexpr std::int64_t block = 4096;
  double values[block];
  std::int64_t filled = 0;
  double ignored = 0;
  std::string_view line;
  while (input.next_line(line)) {
    scan_record(one_number, line, values[filled], ignored);
    if (++filled == block) {
      series.add(values, filled, 1, 1);
      filled = 0;
    }
  }
  series.add(values, filled, 1, 1);
  return series;
}

void print_gamma_line(const gamma_result& result, const lag_limit& limit) {
  const double n_over_tau = static_cast<double>(result.count) / result.correlation_time;
  std::printf("value: %.8g  error: %.8g +- %.2g  tau: %.8g +- %.2g  window: %lld  N/tau: %.4g  "
              "verdict: %s\n",
              shown(result.value), shown(result.error), shown(result.error_of_error),
              shown(result.correlation_time), shown(result.correlation_time_error),
              static_cast<long long>(result.window), shown(n_over_tau),
              verdict_of(result, limit).c_str());
  const std::string warning = warning_of(result, n_over_tau, limit);
  if (warning.empty()) return;
  std::fflush(stdout);  // the results first, when both streams go to one file
  std::fprintf(stderr, "quorv: warning: %s: the error bar is not to be trusted\n",
               warning.c_str());
}

}  // namespace

void gamma(input_reader& input, double S, std::optional<std::int64_t> max_lag) {
  const gamma_options options{.S = S, .window = {}};
  if (!max_lag) {
    const std::vector<double> values = read_all_values(input);
    if (values.size() < 2) throw data_error(msg_not_enough_data);
    const std::span<const double> replicas[] = {values};
    const replica_spans observables[] = {replicas};
    print_gamma_line(gamma_analysis(observables, {}, options), {});
    return;
  }
  const lag_accumulator series = accumulate_values(input, *max_lag);
  if (series.count() < 2) throw data_error(msg_not_enough_data);
  const lag_accumulator* replicas[] = {&series};
  const gamma_result result = accumulated_gamma_analysis(replicas, {}, options);
  lag_limit limit;
  limit.max_lag = *max_lag;
  limit.reached = !result.window_found && result.window == *max_lag &&
                  *max_lag < series.count() / 2 && std::isfinite(result.error);
  if (limit.reached) {
    const double mean = series.total(0).rounded() / static_cast<double>(series.count());
    limit.blocking_error = series.blocking(0, mean).error;
  }
  print_gamma_line(result, limit);
}

}  // namespace quorv::detail
