// The option tables. A new analysis plugs in here with one row; the argument
// walk never changes.
#include "app/options.h"

#include <cmath>
#include <string>

#include "app/error.h"
#include "app/help.h"
#include "app/number_scan.h"
#include "app/commands/histogram.h"
#include "app/commands/average.h"
#include "app/commands/gamma_option.h"
#include "app/commands/iaverage.h"

namespace quorv::detail {

namespace {

constexpr option option_table[] = {
    {'a', [](run_settings& s) { average(s.input, 'l'); }, false},
    {'s', [](run_settings& s) { average(s.input, 's'); }, false},
    {'c', [](run_settings& s) { average(s.input, 'c'); }, false},
    {'r', [](run_settings& s) { iaverage(s.input, s.lag_bin_width); }, false},
    {'i', [](run_settings& s) { histogram(s.input); }, false},
    {'w', [](run_settings& s) { whistogram(s.input); }, false},
    {'h', [](run_settings&) { printhelp(); }, true},
};

// --bin-width=DT: a positive, finite width.
void choose_lag_bin_width(run_settings& settings, std::optional<std::string_view> value) {
  const double width = option_number(value);
  if (!(width > 0 && std::isfinite(width))) error(msg_no_valid_choice);
  settings.lag_bin_width = width;
}

// --gamma or --gamma=S: the Γ-method of the column, S a finite number ≥ 0.
void run_gamma(run_settings& settings, std::optional<std::string_view> value) {
  const double S = value ? option_number(value) : 1.5;
  if (!(S >= 0 && std::isfinite(S))) error(msg_no_valid_choice);
  gamma(settings.input, S, settings.max_lag);
}

// --max-lag=L: taken before the walk (max_lag_of); nothing to do in it.
void note_max_lag(run_settings&, std::optional<std::string_view>) {}

constexpr std::string_view max_lag_option = "--max-lag";

constexpr long_option long_option_table[] = {
    {"bin-width", choose_lag_bin_width},
    {"gamma", run_gamma},
    {"max-lag", note_max_lag},
};

}  // namespace

const option* find_option(char letter) {
  for (const option& entry : option_table)
    if (entry.letter == letter) return &entry;
  return nullptr;
}

const long_option* find_long_option(std::string_view name) {
  for (const long_option& entry : long_option_table)
    if (entry.name == name) return &entry;
  return nullptr;
}

std::optional<std::int64_t> max_lag_of(int argc, const char* const* argv) {
  std::optional<std::int64_t> max_lag;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (!argument.starts_with('-')) break;
    if (argument != max_lag_option && !argument.starts_with("--max-lag=")) continue;
    const std::optional<std::string_view> value =
        argument.size() > max_lag_option.size()
            ? std::optional(argument.substr(max_lag_option.size() + 1))
            : std::nullopt;
    const double lag = option_number(value);
    if (!(lag >= 1 && lag <= 16777216 && lag == std::floor(lag))) error(msg_no_valid_choice);
    max_lag = static_cast<std::int64_t>(lag);
  }
  return max_lag;
}

double option_number(std::optional<std::string_view> value) {
  if (!value || value->empty()) error(msg_no_valid_choice);
  // The scan of a record, so that a value is read as the same text in a
  // file would be; blanks around it or anything after it are not taken.
  double number = 0;
  if (!scan_whole_number(std::string(*value), number)) error(msg_no_valid_choice);
  return number;
}

}  // namespace quorv::detail
