// The case tables of the command line: their rows, helpers and texts.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/program_runner.h"

namespace quorv_test {

// One row of a case table: the whole observable behaviour of one run.
struct cli_case {
  std::string name;  // letters, digits and underscores: it names the test
  std::vector<std::string> args;
  std::string input;
  std::string out;
  std::string err;
  int status = 0;
};

void PrintTo(const cli_case& c, std::ostream* os);

// `line` repeated `count` times.
std::string repeat(const std::string& line, int count);

// A run that ended as quorv may end: status 0 with nothing on standard
// error, or status 1 with one of the error reports. Never a signal, a
// sanitizer report or any other status.
::testing::AssertionResult ends_cleanly(const cli_result& result);

// The forty rows of a histogram of values spanning 0 … 1, whose bin b is
// centred on (2b + 1)/80: `filled` gives the density text of the bins that
// are not empty, every other bin prints 0.
std::string unit_span_rows(const std::map<int, std::string>& filled);

// The help text of option -h.
extern const std::string help_text;

class cli : public ::testing::TestWithParam<cli_case> {};

std::string case_name(const ::testing::TestParamInfo<cli_case>& info);

}  // namespace quorv_test
