// Command-line cases of option --gamma: the line, the verdict and its
// warning, the values S takes, and the record rules it reads under.
#include <cmath>
#include <cstdio>
#include <string>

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

// 3000 values of an AR(1) series with rho = 0.9 from the minimal standard
// generator, each step of which is exact in double precision.
std::string ar1_text() {
  std::string text;
  double x = 7, y = 0;
  for (int i = 0; i < 3000; ++i) {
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
    {"records_past_the_limit", {"--gamma"}, repeat("1\n", 100002), "",
     report("too many data points"), 1},
};

INSTANTIATE_TEST_SUITE_P(gamma, cli, ::testing::ValuesIn(gamma_cases), case_name);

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
