// The fatal error report: the one way any analysis ends a run on bad input.
#pragma once

#include <cstdio>

#include "front/messages.h"

namespace quorv {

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
