// Helpers of the command-line case tables, and the one test that every
// table instantiates.
#include "tests/cli_runner.h"

#include <cstdio>

namespace quorv_test {

void PrintTo(const cli_case& c, std::ostream* os) { *os << c.name; }

::testing::AssertionResult ends_cleanly(const cli_result& result) {
  if (result.status == 0 && result.err.empty()) return ::testing::AssertionSuccess();
  if (result.status == 1)
    for (const char* message : {"No valid choice", "too many data points", "not enough data",
                                "data not monotonous", "error cannot be zero for weighting!",
                                "write error on standard output"})
      if (result.err == report(message)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "status " << result.status << ", standard error:\n"
                                       << result.err;
}

std::string repeat(const std::string& line, int count) {
  std::string all;
  all.reserve(line.size() * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) all += line;
  return all;
}

std::string unit_span_rows(const std::map<int, std::string>& filled) {
  std::string rows;
  char line[64];
  for (int b = 0; b < 40; ++b) {
    const auto bin = filled.find(b);
    std::snprintf(line, sizeof line, "%8.6f   %s\n", (2 * b + 1) / 80.0,
                  bin == filled.end() ? "0.000000" : bin->second.c_str());
    rows += line;
  }
  return rows;
}

const std::string help_text =
    "**********************************************************\n"
    "quorv: statistics utility (average, histogram, etc.)\n"
    "Version: 1.4, 06.11.2006 by Kestrovan\n"
    "input:  standardin, 1 column\n"
    "options: -a average\n"
    "         -s average, short output\n"
    "         -c autocorrelation function (used for averaging)\n"
    "         -i histogram\n"
    "         -r average, uneven spacing\n"
    "         -w weighted histogram (input here: y, delta_y)\n"
    "         -h this help\n";

std::string case_name(const ::testing::TestParamInfo<cli_case>& info) { return info.param.name; }

TEST_P(cli, output_matches) {
  const cli_case& c = GetParam();
  const cli_result r = run_quorv(c.args, c.input);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.status, c.status);
}

}  // namespace quorv_test
