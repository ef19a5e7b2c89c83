// Command-line cases of the argument walk, the help text, the error report
// and the record rules of the sample reader.
#include "tests/cli_runner.h"

namespace quorv_test {
namespace {

// These strings must stand above run_cases, which reads them while the globals of this file are
// initialised in order of definition.
const std::string one_to_six = "1\n2\n3\n4\n5\n6\n";
const std::string long_one_to_six =
    "Average:        3.5   variance:        3.5   error: 0.76376262\n"
    "Korrelation time:  3.6057143   corrected error:  1.5887102   transient:          1\n";
// The middle figure is not the corrected error of the long form: 3.5·3.6057143/6 = 2.10333 has the
// root 1.4502873, while the same product over 5 gives 1.5887102. Both strings have to change if
// the correlation time does.
const std::string short_one_to_six = "       3.5   1.4502873           1\n";
// Equal values have no spread, so the mean stands beside two zeros, however many records there
// are.
const std::string short_all_ones = "         1           0           0\n";
// Many rows spell the records 3 and 5 in different ways and expect this one line, so a misread
// number or an extra record shows up as a different result.
const std::string short_three_five = "         4           1           2\n";

// `name` comes without its hyphens and without a value: --x=1 is reported as x. An empty name, as
// in --=1, gets the "No valid choice" report instead.
std::string unknown(const std::string& name) {
  return report("unknown option --" + name + " (--help lists the long options)");
}

// Each row gives name, arguments, standard input, then the expected output, error text and exit
// status. An error does not take back what was already printed, so a row can expect both results
// and status 1. The record limit is pinned from both sides: 100001 lines pass, 100002 fail. With
// 97 blanks before 3.000, the point is character 99 and the zeros follow it, so a reader that cut
// lines there would find a third record.
const cli_case run_cases[] = {
    // The walk over the arguments.
    {"no_arguments_reads_nothing", {}, one_to_six, "", "", 0},
    {"operand_first_runs_nothing", {"data.txt", "-a"}, one_to_six, "", "", 0},
    {"lone_hyphen_is_skipped", {"-", "-s"}, one_to_six, short_one_to_six, "", 0},
    {"operand_stops_the_walk", {"-a", "foo", "-s"}, one_to_six, long_one_to_six, "", 0},
    {"unknown_letter", {"-x"}, one_to_six, "", report("No valid choice"), 1},
    {"letters_are_case_sensitive", {"-A"}, one_to_six, "", report("No valid choice"), 1},
    {"digit_is_not_an_option", {"-1"}, one_to_six, "", report("No valid choice"), 1},
    {"double_hyphen_is_a_letter", {"--"}, one_to_six, "", report("No valid choice"), 1},
    {"unknown_long_option", {"--average"}, one_to_six, "", unknown("average"), 1},
    {"long_option_names_are_whole", {"--bin"}, one_to_six, "", unknown("bin"), 1},
    {"results_before_unknown_long_option_stay", {"-s", "--x=1"}, one_to_six, short_one_to_six,
     unknown("x"), 1},
    {"empty_long_option_name", {"--=1"}, one_to_six, "", report("No valid choice"), 1},
    {"help_takes_no_value", {"--help=all"}, one_to_six, "",
     report("option --help takes no value"), 1},
    {"bin_width_needs_its_value", {"--bin-width", "-r"}, one_to_six, "",
     report("option --bin-width=DT: DT must be a finite number > 0"), 1},
    {"results_before_invalid_letter_stay", {"-ax"}, one_to_six, long_one_to_six,
     report("No valid choice"), 1},
    {"grouped_average_then_help", {"-ah"}, one_to_six, long_one_to_six + help_text, "", 0},
    {"separate_average_then_help", {"-a", "-h"}, one_to_six, long_one_to_six + help_text, "", 0},
    {"help_ends_the_run", {"-ha"}, one_to_six, help_text, "", 0},
    {"help_alone", {"-h"}, "", help_text, "", 0},
    {"second_analysis_finds_no_records", {"-aa"}, one_to_six, long_one_to_six,
     report("not enough data"), 1},
    {"invalid_letter_after_operand_is_ignored", {"-s", "x", "-q"}, one_to_six,
     short_one_to_six, "", 0},

    // Record counts.
    {"empty_input", {"-s"}, "", "", report("not enough data"), 1},
    {"one_record", {"-s"}, "3\n", "", report("not enough data"), 1},
    {"two_records", {"-s"}, "3\n5\n", short_three_five, "", 0},
    {"last_line_without_newline", {"-s"}, "3\n5", short_three_five, "", 0},
    {"records_at_the_limit", {"-s"}, repeat("1\n", 100001), short_all_ones, "", 0},
    {"records_past_the_limit", {"-s"}, repeat("1\n", 100002), "",
     report("too many data points"), 1},
    {"limit_counts_empty_lines", {"-a"}, repeat("\n", 100002), "",
     report("too many data points"), 1},
    {"lines_past_the_limit_do_not_matter", {"-s"}, repeat("1\n", 100001) + "x\ny\nz",
     "", report("too many data points"), 1},

    // What a line holds.
    {"trailing_word_is_ignored", {"-s"}, "3 apples\n5 pears\n", short_three_five, "", 0},
    {"leading_blanks_and_tabs", {"-s"}, "  3\n\t \t5\n", short_three_five, "", 0},
    {"carriage_returns", {"-s"}, "3\r\n5\r\n", short_three_five, "", 0},
    {"exponents_and_signs", {"-s"}, "+0.3e1\n500E-2\n", short_three_five, "", 0},
    {"hexadecimal", {"-s"}, "0x1.8p1\n0x5\n", short_three_five, "", 0},
    {"empty_line_is_a_record", {"-s"}, "3\n5\n\n", "       NAN         NAN         NAN\n", "", 0},
    {"comment_line_is_a_record", {"-s"}, "# header\n3\n5\n", "       NAN         NAN         NAN\n",
     "", 0},
    {"long_line_is_one_record", {"-s"}, std::string(149, ' ') + "3\n5\n", short_three_five, "", 0},
    {"number_across_ninety_nine_characters", {"-s"}, std::string(97, ' ') + "3.000\n5\n",
     short_three_five, "", 0},
    {"line_of_a_mebibyte", {"-s"}, std::string(1 << 20, ' ') + "3\n5\n", short_three_five, "",
     0},
};

// The names become parts of the test names, so they must be unique within the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(run, cli, ::testing::ValuesIn(run_cases), case_name);

// --help: the help text of -h, then one line for each long option, its
// value's rule among them; the run ends there, as with -h.
TEST(long_options, help_lists_them_after_the_letters) {
  const cli_result result = run_quorv({"--help", "-a"}, one_to_six);
  // This has to be fatal: on output shorter than help_text the substr below would throw.
  ASSERT_EQ(result.out.substr(0, help_text.size()), help_text);
  const std::string long_lines = result.out.substr(help_text.size());
  // Each leading newline ties an entry to the start of a line. Where an option has two entries,
  // the wording between them is left free. The order of the lines is not checked.
  for (const char* line : {"\n         --bin-width=DT      lag bins of width DT for every later -r; "
                           "DT: a finite number > 0\n",
                           "\n         --gamma[=S]         ", "; S: a finite number >= 0\n",
                           "\n         --summary[=FORMAT]  ", "; FORMAT: csv\n",
                           "\n         --help              this help, with the long options\n",
                           "\n         --version           the version of quorv\n"})
    EXPECT_NE(("\n" + long_lines).find(line), std::string::npos) << line;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

TEST(long_options, version_prints_the_version_and_ends_the_run) {
  const cli_result result = run_quorv({"--version", "-a"}, one_to_six);
  // Comparing the whole output also shows that the -a after --version printed nothing.
  // QUORV_VERSION must be a string literal, since it is joined to its neighbours at compile time.
  EXPECT_EQ(result.out, "quorv " QUORV_VERSION "\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

}  // namespace
}  // namespace quorv_test
