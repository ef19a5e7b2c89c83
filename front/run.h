// The argument walk: runs the option letters in order and gives the exit status.
#pragma once

#include "series/kernel.h"

namespace quorv {

// Runs the command line `argv` and returns the process exit status. All
// output goes to stdout and stderr; a fatal error is reported here. The
// analyses sum their lags in `form` (benchmarks compare the forms).
int run(int argc, const char* const* argv, kernel form = best_kernel());

}  // namespace quorv
