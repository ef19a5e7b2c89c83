// The argument walk and the single place where a run's end is reported.
#include "app/run.h"

#include <cstdio>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "app/error.h"
#include "app/options.h"
#include "quorv/quorv.hpp"

namespace quorv::detail {

namespace {

// A run that could not write its results must not end as a success.
void check_output() {
  if (std::ferror(stdout)) error(msg_write_error);
}

void finish_output() {
  if (std::fflush(stdout) != 0) error(msg_write_error);
  check_output();
}

// Runs the letters of one argument; false once an action ends the run.
bool run_letters(const char* letters, run_settings& settings) {
  for (const char* p = letters; *p != '\0'; ++p) {
    const option* entry = find_option(*p);
    if (entry == nullptr) error(msg_no_valid_choice);
    entry->action(settings);
    check_output();
    if (entry->ends_run) return false;
  }
  return true;
}

// Runs --name or --name=value; false once the option ends the run. A lone
// "--" is an option letter '-', which is not a valid choice.
bool run_long_option(std::string_view argument, run_settings& settings) {
  const std::size_t equals = argument.find('=');
  const std::string_view name = argument.substr(0, equals);
  if (name.empty()) error(msg_no_valid_choice);
  const long_option* entry = find_long_option(name);
  if (entry == nullptr) error({"unknown option --", name, " (--help lists the long options)"});
  std::optional<std::string_view> value;
  if (equals != std::string_view::npos) value = argument.substr(equals + 1);
  if (!takes_value(*entry, value)) refuse_value(*entry);
  entry->action(settings, value);
  check_output();
  return !entry->ends_run;
}

// Whether the argument is a known long option that holds for the whole run.
bool sets_whole_run(std::string_view argument) {
  if (!argument.starts_with("--")) return false;
  const std::string_view rest = argument.substr(2);
  const long_option* entry = find_long_option(rest.substr(0, rest.find('=')));
  return entry != nullptr && entry->whole_run;
}

void walk_arguments(int argc, const char* const* argv, input_reader& input) {
  run_settings settings{input, std::nullopt};
  // The whole run's settings first, then everything else in its order.
  for (const bool whole_run : {true, false}) {
    for (int i = 1; i < argc; ++i) {
      const std::string_view argument = argv[i];
      if (!argument.starts_with('-')) break;  // the first operand ends the walk
      if (sets_whole_run(argument) != whole_run) continue;
      const bool goes_on = argument.starts_with("--")
                               ? run_long_option(argument.substr(2), settings)
                               : run_letters(argv[i] + 1, settings);
      if (!goes_on) return;
    }
  }
}

// Results already printed come first when both streams share one file.
int report_fatal(const char* message) {
  std::fflush(stdout);
  write_error_report(stderr, message);
  return 1;
}

}  // namespace

int run(int argc, const char* const* argv, input_reader& input) {
  try {
    walk_arguments(argc, argv, input);
    finish_output();
    return 0;
  } catch (const fatal_error& fatal) {
    return report_fatal(fatal.message);
  } catch (const data_error& bad_data) {
    return report_fatal(bad_data.what());
  } catch (const std::bad_alloc&) {
    return report_fatal(msg_out_of_memory);
  } catch (const std::invalid_argument& bad_setting) {
    // QUORV_NUM_THREADS that is not a positive integer.
    return report_fatal(bad_setting.what());
  }
}

}  // namespace quorv::detail
