// The argument walk: runs the option letters in order and gives the exit status.
#pragma once

namespace quorv {

// Runs the command line `argv` and returns the process exit status. All
// output goes to stdout and stderr; a fatal error is reported here.
int run(int argc, const char* const* argv);

}  // namespace quorv
