// The option tables: which action each command-line letter and each long
// option runs, and the settings that long options give the analyses after them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/line_reader.h"

namespace quorv::detail {

// What the analyses of a run share: the input they read in turn and what
// long options earlier on the command line chose.
struct run_settings {
  input_reader& input;
  std::optional<double> lag_bin_width;  // --bin-width: the lag bins of every later -r
  std::optional<double> tau_exp = std::nullopt;  // --tau-exp: the slowest mode of every later --gamma
  double n_sigma = 1.0;                 // --n-sigma: its window's rule
  std::optional<std::int64_t> max_lag = std::nullopt;  // --max-lag: every --gamma streams
};

struct option {
  char letter;
  void (*action)(run_settings& settings);
  bool ends_run;  // the run stops with status 0 once the action is done
};

// Whether a long option is --name, --name=value or either.
enum class value_use { none, required, optional };

// What a long option's value must be: the words that --help and the
// report on a bad value give, and the test of a value.
struct value_rule {
  std::string_view text;  // "a finite number > 0"
  bool (*accepts)(std::string_view value);
};

// A long option, --name or --name=value: one row of the long-option table
// declares all of it; the walk, the report on a bad value and the lines of
// --help read it from there.
struct long_option {
  std::string_view name;
  value_use use;
  std::string_view value_name;  // the value in --help and in the report: DT in --bin-width=DT
  value_rule takes;             // what the value must be, when there is one
  std::string_view help;        // what the option does, for --help
  // Runs the option; `value` is the text after '=' (none without one), as
  // `use` and `takes` allow it.
  void (*action)(run_settings& settings, std::optional<std::string_view> value);
  bool ends_run = false;  // the run stops with status 0 once the action is done
  // A setting of the whole command line: run before any other argument (in
  // their order), so that it holds for the analyses before it too.
  bool whole_run = false;
};

// The entry for `letter`, or nullptr when the letter is not a valid choice.
const option* find_option(char letter);

// The entry named `name`, or nullptr when there is none.
const long_option* find_long_option(std::string_view name);

// Whether `value` (none for --name alone) is one that `entry` takes.
bool takes_value(const long_option& entry, std::optional<std::string_view> value);

// Ends the run with the report that names `entry` and what its value must be.
[[noreturn]] void refuse_value(const long_option& entry);

}  // namespace quorv::detail
