// Command-line cases of option --summary: a sampler's CSV of several chains
// read as Stan writes it (comments, a header per chain, CR line ends), and
// every fault of the input refused with the line it is on.
#include <string>

#include "tests/cli_runner.h"

namespace quorv_test {
namespace {

const std::string header = "lp__,theta[1]\n";
const std::string rows = "1,0.5\n2,0.25\n3,0.75\n4,0.125\n5,0.5\n6,1\n";
const std::string chain = "# a comment\n" + header + "# Adaptation terminated\n" + rows + "#  Elapsed Time: 0.1 seconds\n";

const std::string table_header =
    "variable         mean       median           sd          mad           q5          q95         rhat"
    "     ess_bulk     ess_tail    mcse_mean  mcse_median      mcse_sd      mcse_q5     mcse_q95      hdi_low"
    "     hdi_high\n";

std::string csv_report(const std::string& message) { return report(message); }

const cli_case summary_cases[] = {
    // The output's shape (the figures themselves: python/tests/test_summary_option.py).
    {"an_unknown_format_is_refused", {"--summary=json"}, chain, "",
     report("option --summary[=FORMAT]: FORMAT must be csv"), 1},

    // Faults of the input, each with its line.
    {"a_field_that_is_not_a_number", {"--summary"}, header + "1,0.5\n2,x\n", "",
     csv_report("CSV line 3: field 2 is not a number: \"x\""), 1},
    {"a_first_field_that_is_not_a_number", {"--summary"}, header + "1,0.5\n2x,0.25\n", "",
     csv_report("CSV line 3: field 1 is not a number: \"2x\""), 1},
    {"an_empty_field", {"--summary"}, header + "1,\n", "",
     csv_report("CSV line 2: field 2 is not a number: \"\""), 1},
    {"a_row_with_too_few_values", {"--summary"}, header + "1,0.5\n2\n", "",
     csv_report("CSV line 3: has 1 values where the header names 2 columns"), 1},
    {"a_row_with_too_many_values", {"--summary"}, chain + header + "1,0.5,3\n", "",
     csv_report("CSV line 12: has 3 values where the header names 2 columns"), 1},
    {"numbers_before_any_header", {"--summary"}, "# c\n1,0.5\n" + header + rows, "",
     csv_report("CSV line 2: a row of numbers before the first header line"), 1},
    {"a_chain_without_draws", {"--summary"}, chain + header + chain, "",
     csv_report("CSV line 11: chain 2 has no draws"), 1},
    {"a_last_chain_without_draws", {"--summary"}, chain + header, "",
     csv_report("CSV line 11: chain 2 has no draws"), 1},
    {"chains_of_different_lengths", {"--summary"}, chain + header + "1,0.5\n", "",
     csv_report("CSV line 11: chain 2 has 1 draws, chain 1 has 6"), 1},
    {"chains_of_other_columns", {"--summary"}, chain + "lp__,theta.1\n" + rows, "",
     csv_report("CSV line 11: the header of chain 2 names other columns than that of chain 1 (line 2)"), 1},
    {"no_header_at_all", {"--summary"}, "# only comments\n\n", "",
     csv_report("CSV input without a header line of column names"), 1},
    {"empty_input", {"--summary"}, "", "", csv_report("CSV input without a header line of column names"), 1},
};

INSTANTIATE_TEST_SUITE_P(summary, cli, ::testing::ValuesIn(summary_cases), case_name);

TEST(cli_summary, the_table_and_the_csv_have_a_line_per_column_and_the_same_figures) {
  const std::string crlf_chain = [] {
    std::string text;
    for (const char c : chain) {
      if (c == '\n') text += '\r';
      text += c;
    }
    return text;
  }();
  const cli_result table = run_quorv({"--summary"}, chain + crlf_chain);
  EXPECT_EQ(table.status, 0);
  EXPECT_EQ(table.err, "");
  ASSERT_EQ(table.out.substr(0, table_header.size()), table_header);
  EXPECT_EQ(table.out.substr(table_header.size()).find("lp__ "), 0u);
  EXPECT_NE(table.out.find("\ntheta[1] "), std::string::npos);
  const cli_result csv = run_quorv({"--summary=csv"}, chain + chain);
  EXPECT_EQ(csv.status, 0);
  EXPECT_EQ(csv.out.substr(0, csv.out.find('\n')),
            "variable,mean,median,sd,mad,q5,q95,rhat,ess_bulk,ess_tail,mcse_mean,mcse_median,mcse_sd,"
            "mcse_q5,mcse_q95,hdi_low,hdi_high");
  EXPECT_NE(csv.out.find("\nlp__,3.5,3.5,"), std::string::npos);
  // A line of blanks is a blank line, not a header.
  const cli_result with_blanks = run_quorv({"--summary=csv"}, chain + " \t \n" + chain + "  \n");
  EXPECT_EQ(with_blanks.status, 0);
  EXPECT_EQ(with_blanks.out, csv.out);
  // Numbers beyond the doubles' range or below their normal one, rounded.
  const cli_result rounded = run_quorv({"--summary=csv"}, "x,y\n1e-400,1e309\n0,1e-310\n-0,1\n0,2\n");
  EXPECT_EQ(rounded.status, 0);
  EXPECT_NE(rounded.out.find("\nx,0,0,"), std::string::npos);
  EXPECT_NE(rounded.out.find("\ny,inf,"), std::string::npos);
}

// Stan's warmup draws, saved with save_warmup (0 and 1, or false and true
// from Stan 2.33 on), are the first ceil(num_warmup/thin) rows of each chain:
// left out, as the sampler's own readers leave them.
TEST(cli_summary, saved_warmup_draws_are_left_out) {
  const std::string draws_alone = run_quorv({"--summary=csv"}, chain + chain).out;
  const auto configured = [](const std::string& save_warmup) {
    return "# method = sample (Default)\n#   sample\n#     num_samples = 6\n#     num_warmup = 3\n"
           "#     save_warmup = " + save_warmup + "\n#     thin = 2\n" + header +
           "100,7\n200,8\n# Adaptation terminated\n# Step size = 0.8\n" + rows;
  };
  for (const std::string saved : {"1", "true"}) {
    const cli_result run = run_quorv({"--summary=csv"}, configured(saved) + configured(saved));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, draws_alone) << saved;
  }
  // Without save_warmup the rows are all draws (here 8 of them).
  const cli_result unsaved = run_quorv({"--summary=csv"}, configured("0") + configured("false"));
  EXPECT_EQ(unsaved.status, 0);
  EXPECT_NE(unsaved.out, draws_alone);
  EXPECT_NE(unsaved.out.find("\nlp__,40.125,"), std::string::npos);
}

}  // namespace
}  // namespace quorv_test
