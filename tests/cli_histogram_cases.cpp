// Command-line cases of options -i and -w: every bin of every histogram.
#include "tests/cli_runner.h"

namespace quorv_test {
namespace {

// The error is pasted in as text, so it reaches the program exactly as spelled. Both ends are
// included: 1, 2 and "1" give the lines "1 1" and "2 1"; from > to gives no line at all.
std::string numbered_pairs(int from, int to, const char* error) {
  std::string lines;
  for (int k = from; k <= to; ++k) lines += std::to_string(k) + " " + error + "\n";
  return lines;
}

// With every value 2 the span is 0, so all 40 rows show the same position. The one filled bin has
// an infinite density, its share over a width of 0, and the other 39 stay at zero.
const std::string all_twos_rows = "2.000000        inf\n" + repeat("2.000000   0.000000\n", 39);

// Forty rows of a histogram spanning 0 … 1 in which no density is a number.
std::string unit_span_without_densities() {
  // Bins are numbered 0 … 39 and densities handed over as finished text. The five blanks make nan
  // eight characters wide, like 0.000000.
  std::map<int, std::string> bins;
  for (int b = 0; b < 40; ++b) bins[b] = "     nan";
  return unit_span_rows(bins);
}

// A density is a bin's share of the total weight over its width, here 1 / 40. Plain: one of two
// values gives 0.5·40 = 20. Weighted: errors 1 and 2 weigh 1 / 1² = 1 and 1 / 2² = 0.25, so the
// densities are 1 / 1.25·40 = 32 and 0.25 / 1.25·40 = 8. The zero-error rows also fix the order of
// the checks: the record limit comes before the error, and the error before the count of too few
// records.
const cli_case histogram_cases[] = {
    {"plain_two_values", {"-i"}, "0\n1\n", unit_span_rows({{0, "20.000000"}, {39, "20.000000"}}),
     "", 0},
    {"plain_boundary_value_falls_in_lower_bin", {"-i"}, "0\n0.5\n1\n1\n",
     unit_span_rows({{0, "10.000000"}, {19, "10.000000"}, {39, "20.000000"}}), "", 0},
    {"plain_all_values_equal_fill_bin_zero", {"-i"}, "2\n2\n2\n", all_twos_rows, "", 0},
    {"plain_too_few", {"-i"}, "1\n", "", report("not enough data"), 1},
    // A value that is not a finite number (a comment line, a blank line, an
    // overflow) would land in an edge bin and bias it: no density is formed.
    {"plain_comment_line_in_the_middle", {"-i"}, "0\n# calibration\n0.5\n1\n",
     unit_span_without_densities(), "", 0},
    {"plain_blank_line_first", {"-i"}, "\n0\n1\n",
     repeat("     nan        nan\n", 40), "", 0},
    {"plain_negative_nan_last", {"-i"}, "0\n1\n-nan\n", unit_span_without_densities(), "", 0},
    {"plain_infinite_value", {"-i"}, "0\n1\n1e999\n", repeat("     inf        nan\n", 40), "",
     0},

    {"weighted_pair", {"-w"}, "0 1\n1 2\n", unit_span_rows({{0, "32.000000"}, {39, "8.000000"}}),
     "", 0},
    {"weighted_negative_errors", {"-w"}, "0 -1\n1 -2\n",
     unit_span_rows({{0, "32.000000"}, {39, "8.000000"}}), "", 0},
    {"weighted_error_not_a_number", {"-w"}, "0 1\n1 nan\n",
     unit_span_rows({{0, "     nan"}, {39, "     nan"}}), "", 0},
    {"weighted_missing_error_is_not_a_number", {"-w"}, "0 1\n1\n",
     unit_span_rows({{0, "     nan"}, {39, "     nan"}}), "", 0},
    {"weighted_zero_error", {"-w"}, "0 1\n1 0\n", "", report("error cannot be zero for weighting!"),
     1},
    {"weighted_minus_zero_error", {"-w"}, "0 1\n1 -0.0\n", "",
     report("error cannot be zero for weighting!"), 1},
    {"weighted_zero_error_stops_a_long_input", {"-w"},
     numbered_pairs(1, 2, "1") + "3 0\n" + numbered_pairs(4, 20000, "1"), "",
     report("error cannot be zero for weighting!"), 1},
    {"weighted_zero_error_on_first_of_too_few", {"-w"}, "1 0\n", "",
     report("error cannot be zero for weighting!"), 1},
    {"weighted_limit_is_checked_before_the_error", {"-w"},
     numbered_pairs(1, 100001, "1") + "7 0\n", "", report("too many data points"), 1},
    {"weighted_comment_line_in_the_middle", {"-w"}, "0 1\n# calibration\n1 2\n",
     unit_span_without_densities(), "", 0},
    {"weighted_infinite_value", {"-w"}, "0 1\ninf 1\n1 1\n",
     repeat("     inf        nan\n", 40), "", 0},
    {"weighted_all_values_equal_fill_bin_zero", {"-w"}, "2 1\n2 3\n2 0.5\n", all_twos_rows, "", 0},
};

// The same fixture cli is instantiated in other files too, so the prefix has to differ from
// theirs.
INSTANTIATE_TEST_SUITE_P(histogram, cli, ::testing::ValuesIn(histogram_cases), case_name);

}  // namespace
}  // namespace quorv_test
