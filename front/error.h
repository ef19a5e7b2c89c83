// The fatal error report: the one way any analysis ends a run on bad input.
#pragma once

#include <cstdio>

namespace quorv {

// The complete set of messages a run can end with.
inline constexpr const char* msg_no_valid_choice = "No valid choice";
inline constexpr const char* msg_too_many_points = "too many data points";
inline constexpr const char* msg_not_enough_data = "not enough data";
inline constexpr const char* msg_not_monotonous = "data not monotonous";
inline constexpr const char* msg_zero_error = "error cannot be zero for weighting!";
inline constexpr const char* msg_write_error = "write error on standard output";
inline constexpr const char* msg_read_error = "read error on standard input";
inline constexpr const char* msg_out_of_memory = "out of memory";

// Thrown by error(); only the entry point catches it, so that the report is
// written in one place and an in-process caller (tests, fuzzers) survives it.
struct fatal_error {
  const char* message;
};

// Ends the run: never returns to its caller.
[[noreturn]] void error(const char* message);

// Writes the five-line report for `message` to `to`.
void write_error_report(std::FILE* to, const char* message);

}  // namespace quorv
