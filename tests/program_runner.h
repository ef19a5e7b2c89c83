// Runs a built program in a child process on a command line and an input.
#pragma once

#include <string>
#include <vector>

namespace quorv_test {

struct cli_result {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128 + signal number
};

// Runs `program` with `args` after argument 0 and `input` on standard input.
// `stdout_path`, when given, replaces the captured standard output; "-"
// starts the program with standard output closed.
cli_result run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::string& input, const char* stdout_path = nullptr);

// run_program for the quorv binary.
cli_result run_quorv(const std::vector<std::string>& args, const std::string& input,
                     const char* stdout_path = nullptr);

// The five-line error report for `message`, as standard error shows it.
std::string report(const std::string& message);

}  // namespace quorv_test
