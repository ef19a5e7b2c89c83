// Command-line cases of option -r: every table row and the summary line.
#include <string>
#include <vector>

#include "tests/cli_runner.h"

namespace quorv_test {
namespace {

const std::string first_row = "  0.000000   1.000000\n";

// Equal consecutive times or times that are not numbers give K = 1000: rows
// for the bins 0 … 998, of which only S(0) = S(1) = 1 have any pairs under
// the kernel; the rest are 0/0. `centre` is how every bin centre prints.
std::string thousand_bin_table(const std::string& centre) {
  return first_row + repeat(centre + "   1.000000 \n", 2) + repeat(centre + "       -nan \n", 997);
}

const std::string too_wide = report(
    "option --bin-width=DT: too wide, fewer than 3 lag bins fit in a third of the time span");

const cli_case iaverage_cases[] = {
    // K = 0: no bin is filled, the one pair lies in bin 1, beyond J = 0.
    {"two_records", {"-r"}, "1 3\n2 5\n",
     first_row + "# N: 2, Neff: 2.000000, corrected error: 1.000000, transient: 2.000000\n", "",
     0},
    // K = 2, dt = 2/3: the neighbour pairs fill bin 1; S(0) = 6/7, S(1) = 5/7,
    // Neff = 287/102.
    {"six_records", {"-r"}, "1 1\n2 2\n3 3\n4 4\n5 5\n6 6\n",
     first_row + "  0.333333   0.857143 \n"
                 "# N: 6, Neff: 2.813725, corrected error: 1.268112, transient: 1.000000\n",
     "", 0},
    {"tabs_and_trailing_text", {"-r"}, "\t1  1 first\n2\t2\n 3 3 x\n4 4\n5 5\n6 6",
     first_row + "  0.333333   0.857143 \n"
                 "# N: 6, Neff: 2.813725, corrected error: 1.268112, transient: 1.000000\n",
     "", 0},
    // var = 0: every binned product is 0/0, so J = 0 and no weight changes.
    {"constant_values", {"-r"}, "1 2\n2 2\n3 2\n4 2\n5 2\n6 2\n",
     first_row + "  0.333333       -nan \n"
                 "# N: 6, Neff: 6.000000, corrected error: 0.000000, transient: 0.000000\n",
     "", 0},
    // S(1) < 0 gives J = 0: the weights stay 1 and Neff = n.
    {"alternating_values", {"-r"}, "1 1\n2 -1\n3 1\n4 -1\n5 1\n6 -1\n",
     first_row + "  0.333333   0.285714 \n"
                 "# N: 6, Neff: 6.000000, corrected error: 0.447214, transient: -0.171429\n",
     "", 0},
    // t = k: the lag of k records falls in bin floor(1.5·k); K = 5.
    {"evenly_spaced", {"-r"},
     "1 1\n2 2\n3 3\n4 4\n5 5\n6 6\n7 6\n8 5\n9 4\n10 3\n11 2\n12 1\n",
     first_row + "  0.333333   0.901478 \n"
                 "  1.000000   0.721558 \n"
                 "  1.666667   0.415126 \n"
                 "  2.333333   0.248426 \n"
                 "# N: 12, Neff: 4.479422, corrected error: 0.915566, transient: 0.000000\n",
     "", 0},
    {"uneven_spacing", {"-r"},
     "0 0.3\n1 0.9\n2.5 1.4\n3 1.1\n5 0.2\n5.5 -0.5\n7 -1.2\n8 -0.8\n8.5 -0.1\n10 0.6\n"
     "11.5 1.3\n12 0.7\n13 -0.4\n",
     first_row + "  0.166667   0.953227 \n"
                 "  0.500000   0.848745 \n"
                 "  0.833333   0.647966 \n"
                 "  1.166667   0.606152 \n"
                 "  1.500000   0.475487 \n"
                 "  1.833333   0.326930 \n"
                 "  2.166667   0.178373 \n"
                 "  2.500000  -0.024044 \n"
                 "  2.833333  -0.197826 \n"
                 "  3.166667  -0.360395 \n"
                 "  3.500000  -0.522680 \n"
                 "  3.833333  -0.624806 \n"
                 "# N: 13, Neff: 5.585560, corrected error: 0.371059, transient: -0.043956\n",
     "", 0},
    {"decreasing_first_time", {"-r"}, "2 1\n1 2\n3 3\n4 4\n", "", report("data not monotonous"),
     1},
    {"decreasing_time_in_the_middle", {"-r"}, "1 1\n2 2\n1.5 3\n4 4\n5 5\n", "",
     report("data not monotonous"), 1},
    {"decreasing_time_only_at_the_last_record", {"-r"}, "1 1\n2 2\n3 3\n4 4\n3.999 5\n", "",
     report("data not monotonous"), 1},
    {"one_record", {"-r"}, "1 1\n", "", report("not enough data"), 1},
    // dtmin = 0: dt = 0 and nothing is binned; the pair of equal times has
    // the quotient 0/0, so Neff cannot be formed (a duplicated line in a
    // file would otherwise pass for a series of independent points).
    {"equal_consecutive_times", {"-r"}, "1 1\n1 2\n2 3\n",
     thousand_bin_table("  0.000000") +
         "# N: 3, Neff: nan, corrected error: nan, transient: 1.000000\n",
     "", 0},
    // A first time that is not a number makes the span and dt not numbers.
    {"first_time_not_a_number", {"-r"}, "nan 1\n1 2\n2 3\n",
     thousand_bin_table("       nan") +
         "# N: 3, Neff: nan, corrected error: nan, transient: 1.000000\n",
     "", 0},
    // A spacing that is not a number becomes dtmin and hides the decrease
    // that follows: the last pair's bin is about −1000 and is never touched;
    // the time that is not a number leaves no weight a number.
    {"time_not_a_number_hides_a_decrease", {"-r"}, "0 1\nnan 2\n1e-9 3\n0.5e-9 4\n",
     thousand_bin_table("  0.000000") +
         "# N: 4, Neff: nan, corrected error: nan, transient: 1.000000\n",
     "", 0},
    // A time that is not a number in the middle: every point pairs with it
    // at a lag that is not a number, so no weight is a number.
    {"time_not_a_number_in_the_middle", {"-r"}, "0 1\n1 2\nnan 3\n2 4\n3 5\n",
     first_row + "# N: 5, Neff: nan, corrected error: nan, transient: 1.000000\n", "",
     0},
    // A header line holds not-a-number in both columns: as the first time it
    // makes dt not a number, as a value the mean and everything after it.
    {"header_line_first", {"-r"}, "time value\n1 1\n2 2\n",
     thousand_bin_table("       nan") +
         "# N: 3, Neff: nan, corrected error: nan, transient: nan\n",
     "", 0},

    // --bin-width=0.5 on t = 1 … 6: bins as for a smallest spacing of 0.75,
    // K = 3, dt = 0.5; the neighbours' lag 1 falls in bin 2 (A(2) = 3), so
    // S(0) = 21/23 and S(1) = 12/16, and no pair lies within bins 0 … J = 1.
    {"chosen_bin_width", {"--bin-width=0.5", "-r"}, "1 1\n2 2\n3 3\n4 4\n5 5\n6 6\n",
     first_row + "  0.250000   0.913043 \n"
                 "  0.750000   0.750000 \n"
                 "# N: 6, Neff: 6.000000, corrected error: 0.763763, transient: 1.000000\n",
     "", 0},
    // Width 1: K = 1 (and K = 2 for 5/6): fewer than three bins leave no
    // table to smooth and cut, so the width is refused before anything prints.
    {"bin_width_of_one_bin", {"--bin-width=0x1p0", "-r"}, "1 1\n2 2\n3 3\n4 4\n5 5\n6 6\n",
     "", too_wide, 1},
    {"bin_width_of_two_bins", {"--bin-width=0.8", "-r"}, "1 1\n2 2\n3 3\n4 4\n5 5\n6 6\n",
     "", too_wide, 1},
    {"bin_width_far_past_the_span", {"--bin-width=1e300", "-r"}, "1 1\n2 2\n3 3\n", "",
     too_wide, 1},
    // The width holds for the -r after it, not for one before it.
    {"bin_width_after_the_analysis", {"-r", "--bin-width=0.5"},
     "1 1\n2 2\n3 3\n4 4\n5 5\n6 6\n",
     first_row + "  0.333333   0.857143 \n"
                 "# N: 6, Neff: 2.813725, corrected error: 1.268112, transient: 1.000000\n",
     "", 0},
    // Decreasing times are still found from the real spacings.
    {"bin_width_keeps_the_order_check", {"--bin-width=1", "-r"}, "2 1\n1 2\n3 3\n", "",
     report("data not monotonous"), 1},
    {"bin_width_alone_reads_nothing", {"--bin-width=2"}, "1 1\n", "", "", 0},

    // t = 1 … 12 and var = 0, K = 5: S(1) is 0/0 with pairs under its
    // kernel, so the run ends at once, resolved: Neff = n, the error 0.
    {"constant_values_with_more_bins", {"-r"},
     "1 2\n2 2\n3 2\n4 2\n5 2\n6 2\n7 2\n8 2\n9 2\n10 2\n11 2\n12 2\n",
     first_row + "  0.333333       -nan \n"
                 "  1.000000       -nan \n"
                 "  1.666667       -nan \n"
                 "  2.333333       -nan \n"
                 "# N: 12, Neff: 12.000000, corrected error: 0.000000, transient: 0.000000\n",
     "", 0},
    // Two clusters 17 apart, K = 11, dt = 2/3: the lags 1 … 3 fill bins 1, 3
    // and 4, so the kernels of bins 7 … 9 hold no pair. S stays positive up
    // to bin 6 and its run ends at the empty bin 7: the weights would see
    // only the pairs within each cluster (the program printed Neff 2.008448
    // before), so Neff and the error are nan; the table is as it was.
    {"run_ends_at_a_bin_with_no_pairs", {"-r"},
     "0 1\n1 1.1\n2 0.9\n3 1\n20 -1\n21 -1.1\n22 -0.9\n23 -1\n",
     first_row + "  0.333333   0.997236 \n"
                 "  1.000000   0.994362 \n"
                 "  1.666667   0.993216 \n"
                 "  2.333333   0.994120 \n"
                 "  3.000000   0.995025 \n"
                 "  3.666667   0.995025 \n"
                 "  4.333333   0.995025 \n"
                 "  5.000000       -nan \n"
                 "  5.666667       -nan \n"
                 "  6.333333       -nan \n"
                 "# N: 8, Neff: nan, corrected error: nan, transient: -0.380952\n",
     "", 0},
};

// The lines of an output, each without its newline.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// (t, y) records t = 0 … n − 1, y = t: a trend whose S stays positive to
// lags of about 0.37 of the span, past the table's third.
std::string linear_trend(int n) {
  std::string text;
  for (int k = 0; k < n; ++k) text += std::to_string(k) + " " + std::to_string(k) + "\n";
  return text;
}

// One pair of times 0.001 apart among spacings of 1: dtmin = 0.001, so K
// is capped at 1000 and dt = 0.001/1.5; the close pair, with y above the
// mean at both, fills bin 1 alone, S(1 … 3) are positive and the kernel of
// bin 4 is empty. Before, the weights saw that one pair: Neff 3.914286.
const std::string near_duplicate = "0 1\n0.001 1\n1 0\n2 0\n3 0\n";

TEST(iaverage_cutoff, a_near_duplicate_time_leaves_neff_and_the_error_not_a_number) {
  const cli_result result = run_quorv({"-r"}, near_duplicate);
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> lines = lines_of(result.out);
  ASSERT_EQ(lines.size(), 1 + 999 + 1U);
  const std::vector<std::string> head(lines.begin(), lines.begin() + 5);
  EXPECT_EQ(head, (std::vector<std::string>{"  0.000000   1.000000", "  0.000333   1.058824 ",
                                            "  0.001000   1.187500 ", "  0.001667   1.500000 ",
                                            "  0.002333   1.500000 "}));
  EXPECT_EQ(lines.back(), "# N: 5, Neff: nan, corrected error: nan, transient: -0.300000");
}

TEST(iaverage_cutoff, constant_values_keep_neff_n_on_a_capped_table) {
  // var = 0: S(1) is 0/0 with the close pair under its kernel.
  const cli_result result = run_quorv({"-r"}, "0 2\n0.001 2\n1 2\n2 2\n3 2\n");
  EXPECT_EQ(lines_of(result.out).back(),
            "# N: 5, Neff: 5.000000, corrected error: 0.000000, transient: 0.000000");
}

// n = 2000: K = 999, not capped, and the run reaches bin 997 = K − 2, the
// end of the table: the correlation over a third of the span keeps the
// figures it had. n = 2001: K = 1000 is the cap, and the same run to bin
// 998 would end only because the bins ran out: nan.
TEST(iaverage_cutoff, a_run_to_the_end_of_the_table_is_unresolved_only_when_it_is_capped) {
  const cli_result uncapped = run_quorv({"-r"}, linear_trend(2000));
  const std::vector<std::string> lines = lines_of(uncapped.out);
  ASSERT_EQ(lines.size(), 1 + 998 + 1U);
  EXPECT_EQ(lines[998], "665.000000   0.114553 ");
  EXPECT_EQ(lines.back(),
            "# N: 2000, Neff: 3.003342, corrected error: 407.907601, transient: 1.000000");

  const cli_result capped = run_quorv({"-r"}, linear_trend(2001));
  const std::vector<std::string> capped_lines = lines_of(capped.out);
  ASSERT_EQ(capped_lines.size(), 1 + 999 + 1U);
  EXPECT_EQ(capped_lines[999], "665.666667   0.114108 ");
  EXPECT_EQ(capped_lines.back(), "# N: 2001, Neff: nan, corrected error: nan, transient: 1.000000");
}

// Widths that are not a positive finite number, as a whole argument.
const char* const invalid_widths[] = {"--bin-width", "--bin-width=", "--bin-width=0",
                                      "--bin-width=-1", "--bin-width=inf", "--bin-width=nan",
                                      "--bin-width=1x", "--bin-width= 1", "--bin-width=1e999",
                                      "--bin-width=-0"};

TEST(iaverage_bin_width, anything_but_a_positive_finite_width_is_refused) {
  for (const char* argument : invalid_widths) {
    const cli_result result = run_quorv({argument, "-r"}, "1 1\n2 2\n3 3\n");
    EXPECT_EQ(result.out, "") << argument;
    EXPECT_EQ(result.err, report("option --bin-width=DT: DT must be a finite number > 0"))
        << argument;
    EXPECT_EQ(result.status, 1) << argument;
  }
}

INSTANTIATE_TEST_SUITE_P(iaverage, cli, ::testing::ValuesIn(iaverage_cases), case_name);

}  // namespace
}  // namespace quorv_test
