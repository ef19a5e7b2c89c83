// The argument walk and the single place where a run's end is reported.
#include "front/run.h"

#include <cstdio>
#include <new>

#include "front/error.h"
#include "front/options.h"
#include "quorv/quorv.hpp"

namespace quorv {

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
bool run_letters(const char* letters, kernel form) {
  for (const char* p = letters; *p != '\0'; ++p) {
    const option* entry = find_option(*p);
    if (entry == nullptr) error(msg_no_valid_choice);
    entry->action(form);
    check_output();
    if (entry->ends_run) return false;
  }
  return true;
}

void walk_arguments(int argc, const char* const* argv, kernel form) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-') return;  // the first operand ends the walk
    if (!run_letters(argv[i] + 1, form)) return;
  }
}

// Results already printed come first when both streams share one file.
int report_fatal(const char* message) {
  std::fflush(stdout);
  write_error_report(stderr, message);
  return 1;
}

}  // namespace

int run(int argc, const char* const* argv, kernel form) {
  try {
    walk_arguments(argc, argv, form);
    finish_output();
    return 0;
  } catch (const fatal_error& fatal) {
    return report_fatal(fatal.message);
  } catch (const data_error& bad_data) {
    return report_fatal(bad_data.what());
  } catch (const std::bad_alloc&) {
    return report_fatal(msg_out_of_memory);
  }
}

}  // namespace quorv
