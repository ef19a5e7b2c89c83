// The argument walk: runs the option letters in order and gives the exit status.
#pragma once

#include "app/line_reader.h"

namespace quorv::detail {

// Runs the command line `argv` on `input` and returns the process exit
// status. All output goes to stdout and stderr; a fatal error is reported
// here.
int run(int argc, const char* const* argv, input_reader& input);

}  // namespace quorv::detail
