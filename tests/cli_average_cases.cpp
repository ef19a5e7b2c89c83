// Command-line cases of options -a, -s and -c: every figure to the last digit.
#include "tests/cli_runner.h"

namespace quorv_test {
namespace {

// Six values with mean 3.5, variance 17.5 / 5 = 3.5 and plain error sqrt(3.5 / 6) = 0.7638. The
// rows of -c give c(1) = 0.96 and c(2) = 0.342857, and 1 + 2·(0.96 + 0.342857) = 3.6057 is the
// correlation time in the row of -a, so these figures change together.
const std::string one_to_six = "1\n2\n3\n4\n5\n6\n";
// Every deviation is 1 in size, so the variance is 6 / 5 = 1.2. The transient equals the
// least-squares slope of value against record number, −3 / 17.5 = −0.1714.
const std::string alternating = "1\n-1\n1\n-1\n1\n-1\n";
const std::string acf_header = "# Autocorrelation function: (i,c(i))\n";

const cli_case average_cases[] = {
    {"long_one_to_six", {"-a"}, one_to_six,
     "Average:        3.5   variance:        3.5   error: 0.76376262\n"
     "Korrelation time:  3.6057143   corrected error:  1.5887102   transient:          1\n",
     "", 0},
    {"short_one_to_six", {"-s"}, one_to_six, "       3.5   1.4502873           1\n", "", 0},
    {"acf_one_to_six", {"-c"}, one_to_six,
     acf_header + "   0   1.000000\n   1   0.960000\n   2   0.342857\n", "", 0},
    {"long_two_values", {"-a"}, "3\n5\n",
     "Average:          4   variance:          2   error:          1\n"
     "Korrelation time:          1   corrected error:  1.4142136   transient:          2\n",
     "", 0},
    {"acf_two_values_has_lag_zero_only", {"-c"}, "3\n5\n", acf_header + "   0   1.000000\n", "",
     0},
    {"long_constant", {"-a"}, "2\n2\n2\n2\n",
     "Average:          2   variance:          0   error:          0\n"
     "Korrelation time:          1   corrected error:          0   transient:          0\n",
     "", 0},
    {"acf_constant_is_not_a_number", {"-c"}, "2\n2\n2\n2\n",
     acf_header + "   0   1.000000\n   1       -nan\n", "", 0},
    {"long_alternating_stops_at_first_negative", {"-a"}, alternating,
     "Average:          0   variance:        1.2   error:  0.4472136\n"
     "Korrelation time:          1   corrected error: 0.48989795   transient: -0.17142857\n",
     "", 0},
    {"short_alternating", {"-s"}, alternating, "         0   0.4472136  -0.17142857\n", "", 0},
    {"acf_alternating", {"-c"}, alternating,
     acf_header + "   0   1.000000\n   1  -0.960000\n   2   1.440000\n", "", 0},
    {"long_rising_by_one", {"-a"}, "10\n11\n12\n13\n",
     "Average:       11.5   variance:  1.6666667   error: 0.64549722\n"
     "Korrelation time:  2.7777778   corrected error:    1.24226   transient:          1\n",
     "", 0},
    {"short_rising_by_one", {"-s"}, "10\n11\n12\n13\n", "      11.5   1.0758287           1\n", "",
     0},
    {"short_infinite_value", {"-s"}, "inf\n1\n", "       INF        -NAN        -NAN\n", "", 0},
};

INSTANTIATE_TEST_SUITE_P(average, cli, ::testing::ValuesIn(average_cases), case_name);

}  // namespace
}  // namespace quorv_test
