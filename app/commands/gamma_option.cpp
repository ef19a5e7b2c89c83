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

#include "api/batch/call_threads.h"
#include "app/number_scan.h"
#include "core/accumulated_gamma.h"
#include "core/data_errors.h"
#include "core/gamma_method.h"
#include "core/lag_accumulator.h"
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

// "ok", or the words of the reasons; a window at the largest lag has the
// blocking error beside it.
std::string verdict_of(const gamma_result& result, double blocking_error) {
  word_list verdict(", ");
  for (const char* word : gamma_verdict_words(result.verdict)) {
    std::string text = word;
    if (text == gamma_reason_word(gamma_reason::largest_lag)) {
      char figure[64];
      std::snprintf(figure, sizeof figure, " (blocking error: %.8g)", shown(blocking_error));
      text += figure;
    }
    verdict.add(text);
  }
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
    case gamma_reason::largest_lag:
      std::snprintf(text, sizeof text, "the window reached the largest lag, %lld (raise --max-lag)",
                    static_cast<long long>(result.window));
      return text;
    case gamma_reason::replicas_disagree:
      std::snprintf(text, sizeof text, "the replicas' means lie further apart than the error allows (Q = %.2g)",
                    shown(result.q_value));
      return text;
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

void print_gamma_line(const gamma_result& result, double blocking_error) {
  const double n_over_tau = static_cast<double>(result.count) / result.correlation_time;
  std::printf("value: %.8g  error: %.8g +- %.2g  tau: %.8g +- %.2g  window: %lld  N/tau: %.4g  "
              "verdict: %s\n",
              shown(result.value), shown(result.error), shown(result.error_of_error),
              shown(result.correlation_time), shown(result.correlation_time_error),
              static_cast<long long>(result.window), shown(n_over_tau),
              verdict_of(result, blocking_error).c_str());
  const std::string warning = warning_of(result);
  if (warning.empty()) return;
  std::fflush(stdout);  // the results first, when both streams go to one file
  std::fprintf(stderr, "quorv: warning: %s: the error bar is not to be trusted\n",
               warning.c_str());
}

}  // namespace

void gamma_option(input_reader& input, const gamma_options& options,
                  std::optional<std::int64_t> max_lag) {
  if (!max_lag) {
    const std::vector<double> values = read_all_values(input);
    if (values.size() < 2) throw data_error(msg_not_enough_data);
    const std::span<const double> replicas[] = {values};
    const replica_spans observables[] = {replicas};
    // Every processor, as many as the work pays for: the bits are the same.
    print_gamma_line(gamma_analysis(observables, {}, options, default_thread_count()), 0);
    return;
  }
  const lag_accumulator series = accumulate_values(input, *max_lag);
  if (series.count() < 2) throw data_error(msg_not_enough_data);
  const lag_accumulator* replicas[] = {&series};
  const gamma_result result = accumulated_gamma_analysis(replicas, {}, options);
  const double mean = series.total(0).rounded() / static_cast<double>(series.count());
  print_gamma_line(result, series.blocking(0).estimate(mean).error);
}

}  // namespace quorv::detail
