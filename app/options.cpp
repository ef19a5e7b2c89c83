// The option tables. A new analysis plugs in here with one row; the argument
// walk never changes.
#include "app/options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/error.h"
#include "app/help.h"
#include "app/number_scan.h"
#include "app/commands/histogram.h"
#include "app/commands/average.h"
#include "app/commands/gamma_option.h"
#include "app/commands/iaverage.h"
#include "app/commands/posterior_summary.h"
#include "quorv/version.hpp"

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

bool positive_and_finite(double v) { return v > 0 && std::isfinite(v); }
bool not_negative_and_finite(double v) { return v >= 0 && std::isfinite(v); }

// An option's number into `setting` when `takes` it: false, and the
// setting untouched, otherwise.
template <class Setting>
bool read_setting(std::string_view value, bool (*takes)(double), Setting& setting) {
  double number = 0;
  if (!(read_option_number(value, number) && takes(number))) return false;
  setting = number;
  return true;
}

// --bin-width=DT: a positive, finite width.
bool choose_lag_bin_width(run_settings& settings, std::optional<std::string_view> value) {
  return read_setting(*value, positive_and_finite, settings.lag_bin_width);
}

// --gamma or --gamma=S: the Γ-method of the column, S a finite number ≥ 0.
bool run_gamma(run_settings& settings, std::optional<std::string_view> value) {
  double S = 1.5;
  if (value && !read_setting(*value, not_negative_and_finite, S)) return false;
  gamma_option(settings.input,
               {.S = S, .window = {}, .tau_exp = settings.tau_exp, .n_sigma = settings.n_sigma},
               settings.max_lag);
  return true;
}

// --tau-exp=T: the slowest mode's time for every later --gamma, above 0.
bool choose_tau_exp(run_settings& settings, std::optional<std::string_view> value) {
  return read_setting(*value, positive_and_finite, settings.tau_exp);
}

// --n-sigma=K: the τ_exp window's K for every later --gamma, 0 or more.
bool choose_n_sigma(run_settings& settings, std::optional<std::string_view> value) {
  return read_setting(*value, not_negative_and_finite, settings.n_sigma);
}

// --max-lag=L: a whole number 1 … 2^24.
bool choose_max_lag(run_settings& settings, std::optional<std::string_view> value) {
  double lag = 0;
  if (!(read_option_number(*value, lag) && lag >= 1 && lag <= 16777216 && lag == std::floor(lag)))
    return false;
  settings.max_lag = static_cast<std::int64_t>(lag);
  return true;
}

// --summary or --summary=csv: the posterior summary of a sampler's CSV.
bool run_summary(run_settings& settings, std::optional<std::string_view> value) {
  if (value && *value != "csv") return false;
  posterior_summary_of_csv(settings.input, value ? summary_format::csv : summary_format::table);
  return true;
}

bool print_help_with_long_options(run_settings&, std::optional<std::string_view>);

bool print_version(run_settings&, std::optional<std::string_view>) {
  std::printf("quorv %s\n", QUORV_VERSION_STRING);
  return true;
}

constexpr long_option long_option_table[] = {
    {"bin-width", value_use::required, "DT", "a finite number > 0",
     "lag bins of width DT for every later -r", choose_lag_bin_width},
    {"gamma", value_use::optional, "S", "a finite number >= 0",
     "Gamma-method of the column, window S*tau (S = 1.5 if not given)", run_gamma},
    {"tau-exp", value_use::required, "T", "a finite number > 0",
     "the slowest mode's exponential time for every later --gamma: its tail", choose_tau_exp},
    {"n-sigma", value_use::required, "K", "a finite number >= 0",
     "the tau-exp window ends where rho < K*drho (K = 1 if not given)", choose_n_sigma},
    {"max-lag", value_use::required, "L", "a whole number from 1 to 16777216",
     "every --gamma, before or after it, streams through lags 0..L in memory O(L)",
     choose_max_lag, false, true},
    {"summary", value_use::optional, "FORMAT", "csv",
     "posterior summary of every column of a sampler's CSV (Stan's), as a table or as CSV",
     run_summary},
    {"help", value_use::none, "", "", "this help, with the long options",
     print_help_with_long_options, true},
    {"version", value_use::none, "", "", "the version of quorv", print_version, true},
};

// The option as --help and the report show it: --name, --name=V or --name[=V].
std::string option_syntax(const long_option& entry) {
  std::string syntax("--");
  syntax.append(entry.name);
  if (entry.use == value_use::optional) syntax.append("[");
  if (entry.use != value_use::none) syntax.append("=").append(entry.value_name);
  if (entry.use == value_use::optional) syntax.append("]");
  return syntax;
}

// One line per long option, under the letters of the help text.
bool print_help_with_long_options(run_settings&, std::optional<std::string_view>) {
  printhelp();
  std::size_t width = 0;
  for (const long_option& entry : long_option_table)
    width = std::max(width, option_syntax(entry).size());
  for (const long_option& entry : long_option_table) {
    std::string line = option_syntax(entry);
    line.resize(width + 2, ' ');
    line += entry.help;
    if (entry.use != value_use::none)
      line.append("; ").append(entry.value_name).append(": ").append(entry.takes);
    std::printf("         %s\n", line.c_str());
  }
  return true;
}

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

void refuse_value(const long_option& entry) {
  if (entry.use == value_use::none) error({"option --", entry.name, " takes no value"});
  error({"option ", option_syntax(entry), ": ", entry.value_name, " must be ", entry.takes});
}

bool read_option_number(std::string_view value, double& number) {
  // The scan of a record, so that a value is read as the same text in a
  // file would be; blanks around it or anything after it are not taken.
  return !value.empty() && scan_whole_number(std::string(value), number);
}

}  // namespace quorv::detail
