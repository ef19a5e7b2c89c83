// The option tables: which action each command-line letter and each long
// option runs, and the settings that long options give the analyses after them.
#pragma once

#include <optional>
#include <string_view>

#include "app/line_reader.h"

namespace quorv::detail {

// What the analyses of a run share: the input they read in turn and what
// long options earlier on the command line chose.
struct run_settings {
  input_reader& input;
  std::optional<double> lag_bin_width;  // --bin-width: the lag bins of every later -r
};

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
