// The fatal error report: the one way any analysis ends a run on bad input.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string_view>

#include "app/messages.h"

namespace quorv::detail {

// A run ended by the program itself rather than by its data: a choice it
// does not know, its record limit, a failed read or write. (The data's own
// faults are quorv::data_error, as the library raises them.) Thrown by
// error(); only the entry point catches it, so that every report is written
// in one place and an in-process caller (tests, fuzzers) survives it. The
// text is held in place, so that reporting allocates nothing.
struct fatal_error {
  static constexpr std::size_t capacity = 240;
  char message[capacity + 1];
};

// Ends the run: never returns to its caller.
[[noreturn]] void error(const char* message);

// The same with a message made of `pieces` in turn (a name from the command
// line among them), cut at fatal_error::capacity bytes.
[[noreturn]] void error(std::initializer_list<std::string_view> pieces);

// Writes the five-line report for `message` to `to`.
void write_error_report(std::FILE* to, const char* message);

}  // namespace quorv::detail
