// The failures of the library: each data error carries the message of the
// program's report for the same input, and arguments that no input of the
// program can give are rejected as invalid.
#include <gtest/gtest.h>

#include <quorv/quorv.hpp>

#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/cli_runner.h"

namespace quorv_test {
namespace {

using values = std::vector<double>;

// Pairs one library call with the run of the program that reads the same data. Both halves are
// checked against the single message, so the two cannot drift apart unnoticed.
struct failure_case {
  std::string name;
  std::function<void()> call;
  // The bare text as what() gives it. The test passes it through report() to get what the program
  // writes to its error stream.
  std::string message;
  std::vector<std::string> args;  // the program run that fails alike
  std::string input;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const failure_case& c, std::ostream* os) { *os << c.name; }

// The weighted cases also fix the order of the checks: one value with error 1 is "not enough
// data", but one value with error 0 must report the zero error, so that check comes first.
// Negative zero counts as zero too.
const failure_case failure_cases[] = {
    {"summary_of_nothing", [] { quorv::summarize_series(values{}); }, "not enough data", {"-a"},
     ""},
    {"summary_of_one_value", [] { quorv::summarize_series(values{1}); }, "not enough data",
     {"-s"}, "1\n"},
    {"autocorrelation_of_one_value", [] { quorv::autocorrelation(values{1}); },
     "not enough data", {"-c"}, "1\n"},
    {"autocorrelation_to_a_lag_of_one_value", [] { quorv::autocorrelation(values{1}, 0); },
     "not enough data", {"-c"}, "1\n"},
    {"uneven_of_one_pair", [] { quorv::summarize_uneven_series(values{1}, values{2}); },
     "not enough data", {"-r"}, "1 2\n"},
    {"uneven_time_going_back",
     [] { quorv::summarize_uneven_series(values{1, 2, 3, 2.5, 4}, values{1, 2, 3, 4, 5}); },
     "data not monotonous", {"-r"}, "1 1\n2 2\n3 3\n2.5 4\n4 5\n"},
    {"uneven_one_pair_going_back", [] { quorv::summarize_uneven_series(values{2, 1}, values{0, 0}); },
     "data not monotonous", {"-r"}, "2 0\n1 0\n"},
    {"plain_histogram_of_one_value", [] { quorv::plain_histogram(values{4}); },
     "not enough data", {"-i"}, "4\n"},
    {"weighted_histogram_of_one_value", [] { quorv::weighted_histogram(values{4}, values{1}); },
     "not enough data", {"-w"}, "4 1\n"},
    {"weighted_histogram_zero_error",
     [] { quorv::weighted_histogram(values{1, 2, 3}, values{1, 0, 1}); },
     "error cannot be zero for weighting!", {"-w"}, "1 1\n2 0\n3 1\n"},
    {"weighted_histogram_negative_zero_error",
     [] { quorv::weighted_histogram(values{1, 2}, values{-0.0, 1}); },
     "error cannot be zero for weighting!", {"-w"}, "1 -0\n2 1\n"},
    {"weighted_histogram_zero_error_of_one_value",
     [] { quorv::weighted_histogram(values{1}, values{0}); },
     "error cannot be zero for weighting!", {"-w"}, "1 0\n"},
};

class library_fails : public testing::TestWithParam<failure_case> {};

TEST_P(library_fails, with_the_message_of_the_program) {
  const failure_case& c = GetParam();
  try {
    c.call();
    // This failure is not fatal, so the program half below still runs. An exception of another
    // type is not caught here and fails the test through GoogleTest.
    ADD_FAILURE() << "no exception";
  } catch (const quorv::data_error& e) {
    EXPECT_EQ(std::string(e.what()), c.message);
  }
  // The program must fail with status 1 and print nothing on standard output, not even partial
  // results.
  const cli_result program = run_quorv(c.args, c.input);
  EXPECT_EQ(program.status, 1);
  EXPECT_EQ(program.err, report(c.message));
  EXPECT_EQ(program.out, "");
}

INSTANTIATE_TEST_SUITE_P(library, library_fails, testing::ValuesIn(failure_cases),
                         [](const testing::TestParamInfo<failure_case>& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names and needs them unique, so a new case must follow the same
                           // style.
                           return info.param.name;
                         });

// A data error is a runtime error, so a caller's generic handler takes it.
TEST(library_errors, data_error_is_a_runtime_error) {
  EXPECT_THROW(quorv::plain_histogram(values{}), std::runtime_error);
}

TEST(library_errors, arguments_no_input_can_give_are_invalid) {
  // Three values have the lags 0 to 2. Lag 3 is the first one rejected, and the last line of this
  // test shows that lag 2 still passes.
  EXPECT_THROW(quorv::autocorrelation(values{1, 2, 3}, 3), std::invalid_argument);
  EXPECT_THROW(quorv::autocorrelation(values{1, 2, 3}, -1), std::invalid_argument);
  EXPECT_THROW(quorv::summarize_uneven_series(values{1, 2, 3}, values{1, 2}),
               std::invalid_argument);
  EXPECT_THROW(quorv::weighted_histogram(values{1, 2}, values{1, 2, 3}), std::invalid_argument);
  // NaN needs its own check in the library, because it compares false with everything and would
  // slip past a plain test for width <= 0.
  for (const double width : {0.0, -1.0, std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()})
    EXPECT_THROW(quorv::summarize_uneven_series(values{1, 2, 3}, values{1, 2, 3}, width),
                 std::invalid_argument)
        << width;
  EXPECT_NO_THROW(quorv::autocorrelation(values{1, 2, 3}, 2));
}

}  // namespace
}  // namespace quorv_test
