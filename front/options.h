// The option table: which action each command-line letter runs.
#pragma once

#include "series/kernel.h"

namespace quorv {

struct option {
  char letter;
  void (*action)(kernel form);  // form: the lag sums' form, for the analyses that have them
  bool ends_run;  // the run stops with status 0 once the action is done
};

// The entry for `letter`, or nullptr when the letter is not a valid choice.
const option* find_option(char letter);

}  // namespace quorv
