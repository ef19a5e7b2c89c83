// Command-line cases of option --gamma: the line, the verdict and its
// warning, the values S takes, and the record rules it reads under.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/cli_runner.h"

namespace quorv_test {
namespace {

const std::string one_to_six = "1\n2\n3\n4\n5\n6\n";
// Γ(0) = 17.5/6 and Γ(1) = 8.75/5 − … give τ_int(1) = 1.083, whose g(1) < 0.
const std::string gamma_one_to_six =
    "value: 3.5  error: 1.266557 +- 0.63  tau: 2.4146341 +- 1.1  window: 1  N/tau: 2.485  "
    "verdict: too few values, too short\n";
const std::string short_warning =
    "quorv: warning: 6 values are fewer than 20 and N/(tau + 2 dtau) = 1.319 is not 5 or more: "
    "the error bar is not to be trusted\n";

// n values of an AR(1) series with rho = 0.9 from the minimal standard
// generator, each step of which is exact in double precision.
std::string ar1_text(int n = 3000) {
  std::string text;
  double x = 7, y = 0;
  for (int i = 0; i < n; ++i) {
    x = std::fmod(x * 16807, 2147483647);
    y = 0.9 * y + 1.7320508 * (2 * x / 2147483647 - 1);
    char line[32];
    std::snprintf(line, sizeof line, "%.6f\n", y);
    text += line;
  }
  return text;
}

const std::string bad_S = report("option --gamma[=S]: S must be a finite number >= 0");
const std::string bad_tau_exp = report("option --tau-exp=T: T must be a finite number > 0");
const std::string bad_n_sigma = report("option --n-sigma=K: K must be a finite number >= 0");
const std::string bad_max_lag =
    report("option --max-lag=L: L must be a whole number from 1 to 16777215");

const cli_case gamma_cases[] = {
    {"ar1_series", {"--gamma"}, ar1_text(),
     "value: 0.1809782  error: 0.1862322 +- 0.022  tau: 17.426698 +- 3.8  window: 43  "
     "N/tau: 172.1  verdict: ok\n",
     "", 0},
    {"tau_exp_adds_the_tail", {"--tau-exp=30", "--gamma"}, ar1_text(),
     "value: 0.1809782  error: 0.20692654 +- 0.019  tau: 21.510635 +- 5.7  window: 26  "
     "N/tau: 139.5  verdict: ok\n",
     "", 0},
    {"n_sigma_in_either_order", {"--n-sigma=2", "--tau-exp=30", "--gamma"}, ar1_text(),
     "value: 0.1809782  error: 0.21798839 +- 0.017  tau: 23.88697 +- 4.8  window: 17  "
     "N/tau: 125.6  verdict: ok\n",
     "", 0},
    {"too_short_warns_with_status_zero", {"--gamma"}, one_to_six, gamma_one_to_six,
     short_warning, 0},
    {"S_given", {"--gamma=1.5"}, one_to_six, gamma_one_to_six, short_warning, 0},
    {"S_in_hexadecimal", {"--gamma=0x1.8p0"}, one_to_six, gamma_one_to_six, short_warning, 0},
    {"S_zero_sums_no_lag", {"--gamma=0"}, one_to_six,
     "value: 3.5  error: 0.7530801 +- 0.22  tau: 1 +- 0  window: 0  N/tau: 6  verdict: too few "
     "values, window given\n",
     "quorv: warning: 6 values are fewer than 20 and the window was not searched (S = 0): the "
     "error bar is not to be trusted\n",
     0},
    {"constant_has_no_error", {"--gamma"}, repeat("2\n", 100),
     "value: 2  error: 0 +- 0  tau: 1 +- 0  window: 0  N/tau: 100  verdict: ok\n", "", 0},
    {"value_not_a_number", {"--gamma"}, "1\n2\nx\n4\n",
     "value: nan  error: nan +- nan  tau: nan +- nan  window: 0  N/tau: nan  verdict: too few "
     "values, no window found, too short, tau not positive, error not a number\n",
     "quorv: warning: 4 values are fewer than 20 and no window was found and N/(tau + 2 dtau) = "
     "nan is not 5 or more and tau is not positive and the error is not a number: the error bar "
     "is not to be trusted\n",
     0},
    {"then_help", {"--gamma", "-h"}, one_to_six, gamma_one_to_six + help_text, short_warning, 0},
    {"second_analysis_finds_no_records", {"-s", "--gamma"}, one_to_six,
     "       3.5   1.4502873           1\n", report("not enough data"), 1},
    {"after_an_operand_is_ignored", {"data", "--gamma"}, one_to_six, "", "", 0},

    // What S may be.
    // A bad S is refused, with the option and what it takes named.
    {"S_negative", {"--gamma=-1"}, one_to_six, "", bad_S, 1},
    {"S_infinite", {"--gamma=inf"}, one_to_six, "", bad_S, 1},
    {"S_not_a_number", {"--gamma=nan"}, one_to_six, "", bad_S, 1},
    {"S_empty", {"--gamma="}, one_to_six, "", bad_S, 1},
    {"S_text", {"--gamma=fast"}, one_to_six, "", bad_S, 1},
    {"S_with_trailing_text", {"--gamma=1.5x"}, one_to_six, "", bad_S, 1},
    {"name_is_case_sensitive", {"--Gamma"}, one_to_six, "",
     report("unknown option --Gamma (--help lists the long options)"), 1},

    // What tau_exp and n_sigma may be.
    {"tau_exp_zero", {"--tau-exp=0", "--gamma"}, one_to_six, "", bad_tau_exp, 1},
    {"tau_exp_negative", {"--tau-exp=-3"}, one_to_six, "", bad_tau_exp, 1},
    {"tau_exp_infinite", {"--tau-exp=inf"}, one_to_six, "", bad_tau_exp, 1},
    {"n_sigma_negative", {"--n-sigma=-1"}, one_to_six, "", bad_n_sigma, 1},
    {"n_sigma_not_a_number", {"--n-sigma=nan"}, one_to_six, "", bad_n_sigma, 1},

    // The record rules of -a.
    {"empty_input", {"--gamma"}, "", "", report("not enough data"), 1},
    {"one_record", {"--gamma"}, "3\n", "", report("not enough data"), 1},

    // No limit on the records, in memory or streamed.
    {"records_past_the_letters_limit", {"--gamma"}, repeat("1\n", 100002),
     "value: 1  error: 0 +- 0  tau: 1 +- 0  window: 0  N/tau: 1e+05  verdict: ok\n", "", 0},
    {"max_lag_before_gamma", {"--max-lag=300", "--gamma"}, ar1_text(),
     "value: 0.1809782  error: 0.1862322 +- 0.022  tau: 17.426698 +- 3.8  window: 43  "
     "N/tau: 172.1  verdict: ok\n",
     "", 0},
    {"window_at_the_largest_lag", {"--gamma", "--max-lag=5"}, ar1_text(),
     "value: 0.1809782  error: 0.12975826 +- 0.0056  tau: 8.4841586 +- 0.35  window: 5  "
     "N/tau: 353.6  verdict: slow mode, window reached the largest lag (blocking error: "
     "0.16582517)\n",
     "quorv: warning: blocks of the series show correlation beyond the window (a slow mode: try "
     "--tau-exp) and the window reached the largest lag, 5 (raise --max-lag): the error bar is "
     "not to be trusted\n",
     0},
    {"streamed_constant", {"--gamma", "--max-lag=8"}, repeat("2\n", 100),
     "value: 2  error: 0 +- 0  tau: 1 +- 0  window: 0  N/tau: 100  verdict: ok\n", "", 0},
    {"streamed_one_record", {"--max-lag=8", "--gamma"}, "3\n", "", report("not enough data"), 1},
    {"letters_keep_their_limit", {"--max-lag=8", "-s"}, repeat("1\n", 100002), "",
     report("too many data points"), 1},

    // What L may be: a whole number 1 ... 2^24 - 1 (the accumulator's most), wherever it stands.
    {"max_lag_zero", {"--gamma", "--max-lag=0"}, one_to_six, "", bad_max_lag, 1},
    {"max_lag_fraction", {"--gamma", "--max-lag=3.5"}, one_to_six, "", bad_max_lag, 1},
    {"max_lag_too_large", {"--gamma", "--max-lag=16777216"}, one_to_six, "", bad_max_lag, 1},
    {"max_lag_without_value", {"--gamma", "--max-lag"}, one_to_six, "", bad_max_lag, 1},
    {"max_lag_checked_before_any_analysis", {"-s", "--max-lag=x"}, one_to_six, "", bad_max_lag,
     1},
};

INSTANTIATE_TEST_SUITE_P(gamma, cli, ::testing::ValuesIn(gamma_cases), case_name);

// 120000 records, more than the letters take, in memory and streamed (built
// here, not in the table, so that the other cases' processes stay small).
TEST(cli_gamma, a_long_series_gives_one_line_in_memory_and_streamed) {
  const std::string input = ar1_text(120000);
  const std::string line =
      "value: -0.043308836  error: 0.02840484 +- 0.00072  tau: 18.77468 +- 0.89  window: 76  "
      "N/tau: 6392  verdict: ok\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--gamma"}, std::vector<std::string>{"--gamma", "--max-lag=200"}}) {
    const cli_result r = run_quorv(args, input);
    EXPECT_EQ(r.out, line);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

// δ = ±1: the first pair Γ(1) + Γ(2) is 0, so the window is 0 and the error
// the plain one, where a window at lag 1 gave a negative C.
TEST(cli_gamma, alternating_values_keep_the_plain_error) {
  std::string alternating;
  for (int i = 0; i < 100; ++i) alternating += i % 2 == 0 ? "1\n" : "-1\n";
  const cli_result r = run_quorv({"--gamma"}, alternating);
  EXPECT_EQ(r.out,
            "value: 0  error: 0.10049876 +- 0.0071  tau: 1 +- 0  window: 0  N/tau: 100  "
            "verdict: ok\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

}  // namespace
}  // namespace quorv_test
