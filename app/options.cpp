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

// The value as a number: the whole text must be one number as the records'
// scan reads it, so that a value is read as the same text in a file would
// be; blanks around it or anything after it are not taken.
bool read_number(std::string_view value, double& number) {
  return !value.empty() && scan_whole_number(std::string(value), number);
}

// The number of a value that a rule below has accepted.
double number_of(std::string_view value) {
  double number = 0;
  read_number(value, number);
  return number;
}

// A value that is one number for which `holds` is true.
bool number_where(std::string_view value, bool (*holds)(double)) {
  double number = 0;
  return read_number(value, number) && holds(number);
}

constexpr value_rule positive_number{"a finite number > 0", [](std::string_view value) {
  return number_where(value, [](double x) { return x > 0 && std::isfinite(x); });
}};

constexpr value_rule non_negative_number{"a finite number >= 0", [](std::string_view value) {
  return number_where(value, [](double x) { return x >= 0 && std::isfinite(x); });
}};

constexpr value_rule lag_count{"a whole number from 1 to 16777215", [](std::string_view value) {
  return number_where(value, [](double x) { return x >= 1 && x <= 16777215 && x == std::floor(x); });
}};

constexpr value_rule csv_word{"csv", [](std::string_view value) { return value == "csv"; }};

constexpr value_rule no_value{"", nullptr};

// --bin-width=DT: the lag bins of every later -r.
void choose_lag_bin_width(run_settings& settings, std::optional<std::string_view> value) {
  settings.lag_bin_width = number_of(*value);
}

// --gamma or --gamma=S: the Γ-method of the column.
void run_gamma(run_settings& settings, std::optional<std::string_view> value) {
  const double S = value ? number_of(*value) : 1.5;
  gamma_option(settings.input,
               {.S = S, .window = {}, .tau_exp = settings.tau_exp, .n_sigma = settings.n_sigma},
               settings.max_lag);
}

// --tau-exp=T: the slowest mode's time for every later --gamma.
void choose_tau_exp(run_settings& settings, std::optional<std::string_view> value) {
  settings.tau_exp = number_of(*value);
}

// --n-sigma=K: the τ_exp window's K for every later --gamma.
void choose_n_sigma(run_settings& settings, std::optional<std::string_view> value) {
  settings.n_sigma = number_of(*value);
}

// --max-lag=L: every --gamma of the run streams through lags 0 … L.
void choose_max_lag(run_settings& settings, std::optional<std::string_view> value) {
  settings.max_lag = static_cast<std::int64_t>(number_of(*value));
}

// --summary or --summary=csv: the posterior summary of a sampler's CSV.
void run_summary(run_settings& settings, std::optional<std::string_view> value) {
  posterior_summary_of_csv(settings.input, value ? summary_format::csv : summary_format::table);
}

void print_help_with_long_options(run_settings&, std::optional<std::string_view>);

void print_version(run_settings&, std::optional<std::string_view>) {
  std::printf("quorv %s\n", QUORV_VERSION_STRING);
}

constexpr long_option long_option_table[] = {
    {"bin-width", value_use::required, "DT", positive_number,
     "lag bins of width DT for every later -r", choose_lag_bin_width},
    {"gamma", value_use::optional, "S", non_negative_number,
     "Gamma-method of the column, window S*tau (S = 1.5 if not given)", run_gamma},
    {"tau-exp", value_use::required, "T", positive_number,
     "the slowest mode's exponential time for every later --gamma: its tail", choose_tau_exp},
    {"n-sigma", value_use::required, "K", non_negative_number,
     "the tau-exp window ends where rho < K*drho (K = 1 if not given)", choose_n_sigma},
    {"max-lag", value_use::required, "L", lag_count,
     "every --gamma, before or after it, streams through lags 0..L in memory O(L)",
     choose_max_lag, false, true},
    {"summary", value_use::optional, "FORMAT", csv_word,
     "posterior summary of every column of a sampler's CSV (Stan's), as a table or as CSV",
     run_summary},
    {"help", value_use::none, "", no_value, "this help, with the long options",
     print_help_with_long_options, true},
    {"version", value_use::none, "", no_value, "the version of quorv", print_version, true},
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
void print_help_with_long_options(run_settings&, std::optional<std::string_view>) {
  printhelp();
  std::size_t width = 0;
  for (const long_option& entry : long_option_table)
    width = std::max(width, option_syntax(entry).size());
  for (const long_option& entry : long_option_table) {
    std::string line = option_syntax(entry);
    line.resize(width + 2, ' ');
    line += entry.help;
    if (entry.use != value_use::none)
      line.append("; ").append(entry.value_name).append(": ").append(entry.takes.text);
    std::printf("         %s\n", line.c_str());
  }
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

bool takes_value(const long_option& entry, std::optional<std::string_view> value) {
  if (!value) return entry.use != value_use::required;
  return entry.use != value_use::none && entry.takes.accepts(*value);
}

void refuse_value(const long_option& entry) {
  if (entry.use == value_use::none) error({"option --", entry.name, " takes no value"});
  error({"option ", option_syntax(entry), ": ", entry.value_name, " must be ", entry.takes.text});
}

}  // namespace quorv::detail
