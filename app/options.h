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
  std::optional<std::int64_t> max_lag;  // --max-lag: every --gamma of the run streams
};

// --max-lag=L wherever it stands before the first operand (the last one
// counts): the streamed --gamma of the whole command line, earlier ones
// included, as `quorv --gamma --max-lag=4096` reads. A value that is not a
// whole number 1 … 2^24 ends the run with "No valid choice" before any
// analysis.
std::optional<std::int64_t> max_lag_of(int argc, const char* const* argv);

struct option {
  char letter;
  void (*action)(run_settings& settings);
  bool ends_run;  // the run stops with status 0 once the action is done
};

// A long option, --name or --name=value. `value` is empty when the
// argument has no '='; an action ends the run through error() with "No
// valid choice" for a value it does not take.
struct long_option {
  std::string_view name;
  void (*action)(run_settings& settings, std::optional<std::string_view> value);
};

// The entry for `letter`, or nullptr when the letter is not a valid choice.
const option* find_option(char letter);

// The entry named `name`, or nullptr when there is none.
const long_option* find_long_option(std::string_view name);

// The value of a long option as a number: the whole text must be one
// number as the records' scan reads it; nothing else is a valid choice.
double option_number(std::optional<std::string_view> value);

}  // namespace quorv::detail
