// Hostile inputs: every run must end with results or with one of the error
// reports, never with a crash, a hang or a sanitizer finding. Where the
// output follows from the formulas it is checked to the byte; where the
// formulas leave it open (a bin index or lag bin that cannot be formed) only
// the way the run ends is checked.
#include <fcntl.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <random>

#include "tests/cli_runner.h"

namespace quorv_test {
namespace {

// The bytes of a literal, NULs included.
template <std::size_t N>
std::string bytes(const char (&text)[N]) {
  // The length is given because a string made from the bare pointer would end at the first NUL. N
  // counts the literal's own closing NUL, hence − 1: "0\0x\n1\n" has N = 7 and yields 6 bytes. In
  // a literal, keep an octal digit from following \0 directly, or it joins the escape; the blank
  // in "2\0 5" does that.
  return std::string(text, N - 1);
}

// Bytes of every value, newlines included, from a fixed seed.
std::string random_bytes(unsigned seed, std::size_t count) {
  // The generator's numbers are fixed by the C++ standard, but how the distribution maps them to 0
  // … 255 is left to the library, so the bytes repeat only with the same library. Expected output
  // must therefore not depend on them.
  std::mt19937 generator(seed);
  // The distribution is over int because the standard does not allow it over character types.
  std::uniform_int_distribution<int> byte(0, 255);
  std::string text(count, '\0');
  for (char& c : text) c = static_cast<char>(byte(generator));
  return text;
}

// Strings like this one stand before the table that uses them: objects of one file are initialised
// from top to bottom, and the rows copy the text at that moment.
const std::string too_many = report("too many data points");

// Option -r on the pairs (1, 3) and (2, 5): no lag bin in use, both weights 1.
const std::string uneven_two_pairs =
    "  0.000000   1.000000\n"
    "# N: 2, Neff: 2.000000, corrected error: 1.000000, transient: 2.000000\n";

// A NaN read from the input keeps its sign, while one formed from infinities or from 0 / 0 is
// expected as -nan, the sign x86 processors give it. -s prints these words in capitals, the other
// options in small letters. The weighted rows follow from 1 / error²: an infinite error, or 1e308
// whose square overflows, weighs 0, so the other value at 1 gets the whole density, 40; the square
// of 4.9e-324 is 0, its weight infinite, and inf / inf is -nan. A NUL ends the line's text, and a
// carriage return counts as a blank.
const cli_case defined_cases[] = {
    {"nan_first_long", {"-a"}, "nan\n1\n2\n3\n",
     "Average:        nan   variance:        nan   error:        nan\n"
     "Korrelation time:          1   corrected error:        nan   transient:        nan\n", "", 0},
    {"nan_first_short", {"-s"}, "nan\n1\n2\n3\n4\n5\n",
     "       NAN         NAN         NAN\n", "", 0},
    {"nan_middle_short", {"-s"}, "1\n2\nnan\n3\n4\n5\n",
     "       NAN         NAN         NAN\n", "", 0},
    {"nan_last_short", {"-s"}, "1\n2\n3\n4\n5\nNaN\n",
     "       NAN         NAN         NAN\n", "", 0},
    {"nan_middle_autocorrelation", {"-c"}, "1\n2\nnan\n3\n4\n5\n",
     "# Autocorrelation function: (i,c(i))\n"
     "   0   1.000000\n"
     "   1        nan\n"
     "   2        nan\n", "", 0},
    {"negative_nan_short", {"-s"}, "1\n-nan\n3\n",
     "      -NAN        -NAN        -NAN\n", "", 0},
    {"inf_first_short", {"-s"}, "inf\n1\n2\n",
     "       INF        -NAN        -NAN\n", "", 0},
    {"inf_middle_short", {"-s"}, "1\ninfinity\n2\n",
     "       INF        -NAN        -NAN\n", "", 0},
    {"inf_last_short", {"-s"}, "1\n2\n-INF\n",
     "      -INF        -NAN        -NAN\n", "", 0},
    {"inf_long", {"-a"}, "1\ninf\n3\n",
     "Average:        inf   variance:       -nan   error:       -nan\n"
     "Korrelation time:          1   corrected error:       -nan   transient:       -nan\n", "", 0},
    {"inf_autocorrelation", {"-c"}, "1\n2\n-inf\n4\n5\n6\n",
     "# Autocorrelation function: (i,c(i))\n"
     "   0   1.000000\n"
     "   1       -nan\n"
     "   2       -nan\n", "", 0},
    {"nan_error_first_weighted", {"-w"}, "0 nan\n1 2\n0.5 1\n",
     unit_span_rows({{0, "     nan"}, {19, "     nan"}, {39, "     nan"}}), "", 0},
    {"nan_error_last_weighted", {"-w"}, "0 1\n1 2\n0.5 nan\n",
     unit_span_rows({{0, "     nan"}, {19, "     nan"}, {39, "     nan"}}), "", 0},
    {"inf_error_weighted", {"-w"}, "0 1\n1 inf\n0.5 2\n",
     unit_span_rows({{0, "32.000000"}, {19, "8.000000"}}), "", 0},
    {"all_errors_inf_weighted", {"-w"}, "0 inf\n1 -inf\n",
     unit_span_rows({{0, "    -nan"}, {39, "    -nan"}}), "", 0},
    {"largest_values_long", {"-a"}, "1e308\n1e308\n1e308\n",
     "Average:        inf   variance:       -nan   error:       -nan\n"
     "Korrelation time:          1   corrected error:       -nan   transient:       -nan\n", "", 0},
    {"largest_values_opposite_short", {"-s"}, "1e308\n-1e308\n",
     "         0         INF        -INF\n", "", 0},
    {"largest_error_weighted", {"-w"}, "0 1e308\n1 1\n",
     unit_span_rows({{39, "40.000000"}}), "", 0},
    {"smallest_values_long", {"-a"}, "4.9e-324\n0\n4.9e-324\n",
     "Average: 4.9406565e-324   variance:          0   error:          0\n"
     "Korrelation time:          1   corrected error:          0   transient: -4.9406565e-324\n", "", 0},
    {"smallest_values_autocorrelation", {"-c"}, "4.9e-324\n0\n4.9e-324\n0\n4.9e-324\n0\n",
     "# Autocorrelation function: (i,c(i))\n"
     "   0   1.000000\n"
     "   1       -nan\n"
     "   2       -nan\n", "", 0},
    {"smallest_error_weighted", {"-w"}, "0 4.9e-324\n1 1\n",
     unit_span_rows({{0, "    -nan"}}), "", 0},
    {"nul_ends_a_line_text", {"-s"}, bytes("3\0 junk\n5\n"),
     "         4           1           2\n", "", 0},
    {"nul_only_lines", {"-s"}, bytes("\0\n\0\n"),
     "       NAN         NAN         NAN\n", "", 0},
    {"nul_after_value_weighted", {"-w"}, bytes("0 1\0 9\n1 2\n"),
     unit_span_rows({{0, "32.000000"}, {39, "8.000000"}}), "", 0},
    {"carriage_return_inside_line", {"-s"}, "3\r5\n7\r\n",
     "         5           2           4\n", "", 0},
    {"carriage_returns_autocorrelation", {"-c"}, "1\r\n2\r\n3\r\n4\r\n5\r\n6\r",
     "# Autocorrelation function: (i,c(i))\n"
     "   0   1.000000\n"
     "   1   0.960000\n"
     "   2   0.342857\n", "", 0},
    {"carriage_return_between_columns", {"-w"}, "0\r1\n1\r2\n",
     unit_span_rows({{0, "32.000000"}, {39, "8.000000"}}), "", 0},
    {"carriage_returns_histogram", {"-i"}, "0\r\n1\r\n",
     unit_span_rows({{0, "20.000000"}, {39, "20.000000"}}), "", 0},
    {"mebibyte_number_overflows", {"-s"}, "1" + std::string((1 << 20) - 1, '0') + "\n5\n",
     "       INF        -NAN        -NAN\n", "", 0},
    {"mebibyte_of_fraction_digits", {"-s"}, "3." + std::string((1 << 20) - 2, '0') + "\n5\n",
     "         4           1           2\n", "", 0},
    {"mebibyte_between_columns", {"-w"}, "0" + std::string(1 << 20, ' ') + "1\n1 2\n",
     unit_span_rows({{0, "32.000000"}, {39, "8.000000"}}), "", 0},
    {"mebibyte_of_blanks_histogram", {"-i"}, std::string(1 << 20, ' ') + "0\n1\n",
     unit_span_rows({{0, "20.000000"}, {39, "20.000000"}}), "", 0},
    {"nul_ends_a_value_histogram", {"-i"}, bytes("0\0x\n1\n"),
     unit_span_rows({{0, "20.000000"}, {39, "20.000000"}}), "", 0},
    {"nul_ends_a_pair", {"-r"}, bytes("1 3\0 9\n2 5\0\n"), uneven_two_pairs, "", 0},
    {"carriage_returns_uneven", {"-r"}, "1\r3\r\n2\r5\r", uneven_two_pairs, "", 0},
    {"mebibyte_between_times_and_values", {"-r"}, "1" + std::string(1 << 20, '\t') + "3\n2 5\n",
     uneven_two_pairs, "", 0},
    {"time_decreases_only_at_the_last_of_many", {"-r"},
     repeat("1 1\n", 5000) + "2 2\n1.5 3\n", "", report("data not monotonous"), 1},

    // The record limit holds for every analysis, whatever the lines hold.
    {"empty_lines_past_the_limit_uneven", {"-r"}, repeat("\n", 100002), "", too_many, 1},
    {"empty_lines_past_the_limit_autocorrelation", {"-c"}, repeat("\n", 100002), "", too_many, 1},
    {"empty_lines_past_the_limit_histogram", {"-i"}, repeat("\n", 100002), "", too_many, 1},
    {"empty_lines_past_the_limit_weighted", {"-w"}, repeat("\n", 100002), "", too_many, 1},
};

// Only the pair of prefix and fixture has to be unique, so the prefix hostile can serve all the
// fixtures of this file.
INSTANTIATE_TEST_SUITE_P(hostile, cli, ::testing::ValuesIn(defined_cases), case_name);

// Runs whose output the formulas leave open.
struct open_case {
  // Also the last part of the test's name, so it must be unique in its table and hold only
  // letters, digits and underscores.
  std::string name;
  std::vector<std::string> args;
  // There is no expected output beside it: a case that has one belongs in defined_cases.
  std::string input;
};

// GoogleTest finds this by the argument's type, so it has to stay in the namespace of open_case.
// Without it a parameter would be shown as raw bytes; the name is enough to find the row. The
// other case types below have one for the same reason.
void PrintTo(const open_case& c, std::ostream* os) { *os << c.name; }

// A fixture is tied to one parameter type, so each kind of case has its own, empty as it is.
class cli_open : public ::testing::TestWithParam<open_case> {};

TEST_P(cli_open, ends_with_results_or_a_report) {
  const open_case& c = GetParam();
  // The whole result is handed over, since a good end may be either results or a report, and both
  // are accepted here.
  EXPECT_TRUE(ends_cleanly(run_quorv(c.args, c.input)));
}

// Built once and shared by the rows below. Of 65536 bytes about one in 256 is a newline, so the
// input splits into some 256 lines, enough for an analysis to start instead of stopping for lack
// of data.
const std::string binary = random_bytes(20061106, std::size_t{1} << 16);

// Most rows move one bad value through first, middle and last place, because the first record may
// set the starting point of a minimum, a maximum or a time difference while later ones are only
// compared with it. The last row puts random bytes into the option letters as well.
const open_case open_cases[] = {
    // Values that are not numbers or infinite, where they make a bin index.
    {"nan_value_first_weighted", {"-w"}, "nan 1\n0 1\n1 1\n"},
    {"nan_value_last_weighted", {"-w"}, "0 1\n1 1\nnan 2\n"},
    {"negative_inf_value_histogram", {"-i"}, "-inf\n0\n1\n"},
    {"inf_value_weighted", {"-w"}, "0 1\ninf 1\n"},
    {"only_empty_lines_histogram", {"-i"}, repeat("\n", 100001)},
    {"only_empty_lines_weighted", {"-w"}, repeat("\n", 1000)},
    {"largest_values_span_overflows_histogram", {"-i"}, "1e308\n-1e308\n0\n"},
    {"smallest_span_histogram", {"-i"}, "0\n4.9e-324\n"},
    {"all_values_equal_histogram", {"-i"}, "7\n7\n7\n"},
    {"all_values_equal_weighted", {"-w"}, "7 1\n7 2\n7 0.5\n"},
    {"all_values_zero_histogram", {"-i"}, "0\n-0\n0\n"},

    // Uneven spacing: times that make a lag bin meaningless.
    {"nan_time_first", {"-r"}, "nan 1\n1 2\n2 3\n3 4\n"},
    {"nan_time_middle", {"-r"}, "1 1\n2 2\nnan 3\n4 4\n"},
    {"nan_time_last", {"-r"}, "1 1\n2 2\n3 3\nnan 4\n"},
    {"nan_value_first_uneven", {"-r"}, "1 nan\n2 2\n3 3\n4 4\n"},
    {"nan_value_middle_uneven", {"-r"}, "1 1\n2 nan\n3 3\n4 4\n"},
    {"nan_value_last_uneven", {"-r"}, "1 1\n2 2\n3 3\n4 nan\n"},
    {"missing_value_uneven", {"-r"}, "1 1\n2\n3 3\n4 4\n"},
    {"inf_time_last", {"-r"}, "1 1\n2 2\ninf 3\n"},
    {"negative_inf_time_first", {"-r"}, "-inf 1\n1 2\n2 3\n"},
    {"inf_value_uneven", {"-r"}, "1 1\n2 inf\n3 3\n"},
    {"equal_consecutive_times", {"-r"}, "1 1\n1 2\n2 3\n3 4\n"},
    {"all_times_equal", {"-r"}, "5 1\n5 2\n5 3\n5 4\n"},
    {"equal_times_in_pairs", {"-r"}, repeat("1 1\n1 2\n2 3\n2 4\n", 250)},
    {"all_values_equal_uneven", {"-r"}, "1 7\n2 7\n3.5 7\n4 7\n6 7\n7 7\n"},
    {"smallest_spacing", {"-r"}, "0 1\n4.9e-324 2\n1 3\n"},
    {"span_of_many_bin_widths", {"-r"}, "0 1\n1 2\n1e300 3\n"},
    {"largest_times", {"-r"}, "-1e308 1\n1e308 2\n"},
    {"largest_values_uneven", {"-r"}, "1 1e308\n2 -1e308\n3 1e308\n"},
    {"smallest_values_uneven", {"-r"}, "1 4.9e-324\n2 0\n3 4.9e-324\n"},
    {"nul_in_a_pair", {"-r"}, bytes("1 3\0 junk\n2\0 5\n3 4\n")},
    {"only_empty_lines_uneven", {"-r"}, repeat("\n", 1000)},

    // Random binary data through every analysis.
    {"binary_long", {"-a"}, binary},
    {"binary_short", {"-s"}, binary},
    {"binary_autocorrelation", {"-c"}, binary},
    {"binary_uneven", {"-r"}, binary},
    {"binary_histogram", {"-i"}, binary},
    {"binary_weighted", {"-w"}, binary},
    {"binary_as_options", {"-" + random_bytes(7, 16)}, binary},
};

// The name comes from the row instead of its index, so adding a row in the middle does not rename
// the tests after it.
INSTANTIATE_TEST_SUITE_P(hostile, cli_open, ::testing::ValuesIn(open_cases),
                         [](const auto& info) { return info.param.name; });

// Runs whose standard output cannot be written.
struct unwritable_case {
  std::string name;
  std::vector<std::string> args;
  std::string input;
  const char* stdout_path;  // "-" closes standard output
  // Standard error stays readable when standard output is not, so it and the status are all a case
  // can state.
  std::string err;
  int status;
};

void PrintTo(const unwritable_case& c, std::ostream* os) { *os << c.name; }

class cli_unwritable : public ::testing::TestWithParam<unwritable_case> {};

TEST_P(cli_unwritable, reports_the_failure) {
  const unwritable_case& c = GetParam();
  // Nothing of r.out is checked, because the output goes to the given path or nowhere.
  const cli_result r = run_quorv(c.args, c.input, c.stdout_path);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.status, c.status);
}

// The same report is expected whether the device is full or the descriptor closed, although the
// system gives different reasons for the two.
const std::string write_error = report("write error on standard output");
const std::string one_to_six = "1\n2\n3\n4\n5\n6\n";

// A write to /dev/full fails for lack of space. Short results fit in the output buffer, so their
// failure only shows when it is flushed, and a program that ignored that would end with status 0.
// The row -ax needs the flush of one letter's results to be checked before the next letter is
// looked at, or the report would be the one for x. Rows that print nothing must not report a write
// error even on the full device.
const unwritable_case unwritable_cases[] = {
    {"help_to_full_device", {"-h"}, "", "/dev/full", write_error, 1},
    {"help_to_closed_output", {"-h"}, "", "-", write_error, 1},
    {"short_to_full_device", {"-s"}, one_to_six, "/dev/full", write_error, 1},
    {"long_to_closed_output", {"-a"}, one_to_six, "-", write_error, 1},
    // Far more than one buffer: the failure shows while the rows are printed.
    {"long_table_to_full_device", {"-c"}, repeat("1\n2\n", 30000), "/dev/full", write_error, 1},
    {"histogram_to_full_device", {"-i"}, "0\n1\n", "/dev/full", write_error, 1},
    // The first failure is the one reported; the letter after it never runs.
    {"write_error_before_invalid_letter", {"-ax"}, one_to_six, "/dev/full", write_error, 1},
    {"invalid_letter_prints_nothing", {"-x"}, one_to_six, "/dev/full",
     report("No valid choice"), 1},
    {"input_error_prints_nothing", {"-s"}, "1\n", "/dev/full", report("not enough data"), 1},
    {"nothing_to_write", {}, one_to_six, "/dev/full", "", 0},
};

INSTANTIATE_TEST_SUITE_P(hostile, cli_unwritable, ::testing::ValuesIn(unwritable_cases),
                         [](const auto& info) { return info.param.name; });

// Runs whose standard input cannot be read: a failed read is not the end of
// the input, and the records before it are not the data.
struct unreadable_case {
  std::string name;
  std::vector<std::string> args;
  const char* stdin_path;
  // The flags for opening stdin_path; they decide whether the opening or only the later reading
  // goes wrong.
  int stdin_flags;
  std::string out;
  std::string err;
  int status;
};

void PrintTo(const unreadable_case& c, std::ostream* os) { *os << c.name; }

class cli_unreadable : public ::testing::TestWithParam<unreadable_case> {};

TEST_P(cli_unreadable, reports_the_failure) {
  const unreadable_case& c = GetParam();
  // The output is compared too: results computed from a part of the input would show here even if
  // the report were right.
  const cli_result r = run_quorv_from(c.args, c.stdin_path, c.stdin_flags);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.status, c.status);
}

const std::string read_error = report("read error on standard input");

// Both ways let the program start with an open descriptor and fail at its first read: a directory
// can be opened for reading but not read as a file, and a descriptor opened only for writing
// refuses reads. /dev/null opened for reading would be plain empty input instead, which is a
// different report. The last three rows succeed or fail for their own reasons, which shows that no
// read was tried.
const unreadable_case unreadable_cases[] = {
    {"directory_long", {"-a"}, "/", O_RDONLY, "", read_error, 1},
    {"directory_uneven", {"-r"}, "/", O_RDONLY, "", read_error, 1},
    {"directory_weighted", {"-w"}, "/", O_RDONLY, "", read_error, 1},
    {"descriptor_open_for_writing_short", {"-s"}, "/dev/null", O_WRONLY, "", read_error, 1},
    {"descriptor_open_for_writing_histogram", {"-i"}, "/dev/null", O_WRONLY, "", read_error, 1},
    // Only an analysis reads.
    {"help_reads_nothing", {"-h"}, "/", O_RDONLY, help_text, "", 0},
    {"invalid_letter_reads_nothing", {"-x"}, "/", O_RDONLY, "", report("No valid choice"), 1},
    {"no_arguments_read_nothing", {}, "/", O_RDONLY, "", "", 0},
};

INSTANTIATE_TEST_SUITE_P(hostile, cli_unreadable, ::testing::ValuesIn(unreadable_cases),
                         [](const auto& info) { return info.param.name; });

// Runs whose standard input is a stream written while they read it.
struct streamed_case {
  std::string name;
  std::vector<std::string> args;
  // Written in order: a first text, one character repeated a given number of times, a last text.
  // The flag after them makes the stream end in a failed read instead of a normal end.
  stream input;
  std::string out;
  std::string err;
  int status;
};

void PrintTo(const streamed_case& c, std::ostream* os) { *os << c.name; }

class cli_streamed : public ::testing::TestWithParam<streamed_case> {};

TEST_P(cli_streamed, output_matches) {
  const streamed_case& c = GetParam();
  // The input is made while the program runs, so a case can describe far more bytes than the test
  // itself could hold.
  const cli_result r = run_quorv_streamed(c.args, c.input);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.status, c.status);
}

// For 3 and 5: mean 4, variance 2, error sqrt(2 / 2) = 1, and a slope of 2 per record.
const std::string short_three_five = "         4           1           2\n";
// 50000 records, below the limit of the letter options. Every deviation is 0.5, so the variance is
// 50000·0.25 / 49999 = 0.250005.
const std::string many_records = repeat("1\n2\n", 25000);

// The repeat count is 0, so the blank is only a placeholder and never sent.
stream ends_after(const std::string& bytes) { return {bytes, ' ', 0, "", false}; }
// Differs from ends_after in the flag alone, so a pair of rows with the same bytes shows that only
// the way the input stops changes the outcome.
stream fails_after(const std::string& bytes) { return {bytes, ' ', 0, "", true}; }

// The pairs (k, k) for k = 1 … count.
std::string rising_pairs(int count) {
  // Times rise by 1 each, so no row made from this can end with the report on data that are not
  // monotonous.
  std::string pairs;
  for (int k = 1; k <= count; ++k) pairs += std::to_string(k) + " " + std::to_string(k) + "\n";
  return pairs;
}

// The failing rows expect empty output however many records came before, so results may only be
// printed once the end of the input is known to be real. The row that fails inside a line has a
// usable 5 in hand, and it must still not count.
const streamed_case streamed_cases[] = {
    {"stream_that_ends", {"-s"}, ends_after("3\n5\n"), short_three_five, "", 0},
    {"stream_that_fails", {"-s"}, fails_after("3\n5\n"), "", read_error, 1},
    {"stream_that_fails_inside_a_line", {"-s"}, fails_after("3\n5"), "", read_error, 1},
    {"many_records_then_the_end", {"-a"}, ends_after(many_records),
     "Average:        1.5   variance:   0.250005   error: 0.0022360903\n"
     "Korrelation time:          1   corrected error: 0.0022361127   transient:    1.2e-09\n",
     "", 0},
    {"many_records_then_a_failure", {"-a"}, fails_after(many_records), "", read_error, 1},
    {"many_pairs_then_a_failure", {"-r"}, fails_after(rising_pairs(50000)), "", read_error, 1},
};

INSTANTIATE_TEST_SUITE_P(hostile, cli_streamed, ::testing::ValuesIn(streamed_cases),
                         [](const auto& info) { return info.param.name; });

// Lines of a gigabyte, never stored on either side: the program must read
// each to its end in a small, fixed amount of memory, whatever it holds.
constexpr std::size_t gigabyte = std::size_t{1} << 30;
// 67108864 bytes, a sixteenth of the gigabyte in a line, so a program that stored the line would
// run out of memory. The cast comes before the shift to do it in the type of the limit.
constexpr resource_limit address_space_64_mib{resource_limit::address_space, rlim_t{64} << 20};
// 32 MiB, half of the address space allowed: that limit counts what is reserved, this one what was
// in memory at the peak, so growth well short of the limit is caught as well.
constexpr long peak_bound_kib = 32 * 1024;

// Takes the same cases as cli_streamed but a fixture of its own, because its runs are limited and
// measured.
class cli_bounded : public ::testing::TestWithParam<streamed_case> {};

TEST_P(cli_bounded, reads_in_bounded_memory) {
#if defined(QUORV_SANITIZED_BINARY)
  // Leaves the test at once, so the run below is not started.
  GTEST_SKIP() << "sanitizers and emulators reserve more address space than the bound";
#endif
  const streamed_case& c = GetParam();
  // The limit applies to this run alone; the runs of cli_streamed are given none.
  const cli_result r = run_quorv_streamed(c.args, c.input, address_space_64_mib);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.status, c.status);
  // The output cannot show this. A number of 1s is beyond the range of double after some 310
  // digits, so a program could print INF correctly and leave the rest of the gigabyte unread.
  EXPECT_TRUE(r.read_everything) << "the program stopped reading";
  EXPECT_LT(r.peak_kib, peak_bound_kib);
}

// One infinite value makes the mean infinite; the deviations from it hold inf − inf, so the other
// two figures are not numbers.
const std::string short_overflow = "       INF        -NAN        -NAN\n";

// The gigabyte stands in turn before a number, inside it, after a NUL and between two columns, as
// each place may be read by a different loop. The zeros after "3." leave the value at 3, so the
// output is that of 3 and 5. Without a closing newline the last number still counts as a record
// and overflows; the same bytes followed by a failed read give no results.
const streamed_case bounded_cases[] = {
    {"gigabyte_of_blanks_before_a_number", {"-s"}, {"", ' ', gigabyte, "3\n5\n", false},
     short_three_five, "", 0},
    {"gigabyte_of_digits", {"-s"}, {"", '1', gigabyte, "\n5\n", false}, short_overflow, "", 0},
    {"gigabyte_of_fraction_digits", {"-s"}, {"3.", '0', gigabyte, "\n5\n", false},
     short_three_five, "", 0},
    {"gigabyte_after_a_nul", {"-s"}, {"3", '\0', gigabyte, "9\n5\n", false}, short_three_five,
     "", 0},
    {"gigabyte_between_columns", {"-w"}, {"0", '\t', gigabyte, "1\n1 2\n", false},
     unit_span_rows({{0, "32.000000"}, {39, "8.000000"}}), "", 0},
    {"gigabyte_of_digits_without_a_newline", {"-s"}, {"3\n5\n", '1', gigabyte, "", false},
     short_overflow, "", 0},
    {"gigabyte_of_digits_then_a_failed_read", {"-s"}, {"3\n5\n", '1', gigabyte, "", true}, "",
     read_error, 1},
};

INSTANTIATE_TEST_SUITE_P(hostile, cli_bounded, ::testing::ValuesIn(bounded_cases),
                         [](const auto& info) { return info.param.name; });

// A line that never ends is read on, in the same small memory, until the
// program is stopped.
TEST(hostile_endless, line_of_zero_bytes_is_read_in_bounded_memory) {
#if defined(QUORV_SANITIZED_BINARY)
  GTEST_SKIP() << "sanitizers and emulators reserve more address space than the bound";
#endif
  // Eight gigabytes, counted in 64 bits, is far beyond both memory bounds, so reading that much
  // proves that the line is not kept.
  const cli_result r =
      run_quorv_until_read({"-s"}, "/dev/zero", 8 * std::uint64_t{gigabyte}, address_space_64_mib);
  // Has to come before the checks: −1 means that the amount read could not be followed, which says
  // nothing about the program.
  if (r.status == -1) GTEST_SKIP() << "/proc does not tell how much a process has read";
  // 128 + 9 = 137, the end by the signal. Any other status means the program gave up on its own,
  // for instance with 1 after a report.
  EXPECT_EQ(r.status, 128 + SIGKILL) << "standard error:\n" << r.err;
  EXPECT_LT(r.peak_kib, peak_bound_kib);
}

// An allocation that fails ends the run with a report, not an abort. Every
// analysis needs a column of 0.8 MB, more than this bound on data leaves.
class cli_starved : public ::testing::TestWithParam<streamed_case> {};

TEST_P(cli_starved, reports_the_failure) {
#if defined(QUORV_SANITIZED_BINARY)
  GTEST_SKIP() << "a sanitized program maps more memory than the bound";
#endif
  const streamed_case& c = GetParam();
  // The limit is 524288 bytes, less than one column of 0.8 MB. It is set on data and not on
  // address space, which the program's code and shared libraries take up as well.
  const cli_result r =
      run_quorv_streamed(c.args, c.input, {resource_limit::data, rlim_t{512} << 10});
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.status, c.status);
}

// The exact text matters: an exception that nobody caught would end the run by a signal and with
// another message.
const std::string out_of_memory = report("out of memory");

// Two records are enough to fail, because the column is needed at its full size whatever the input
// holds. The row -h runs under the same limit and succeeds, which shows that the program can start
// within it and that the other rows fail at their column, not before.
const streamed_case starved_cases[] = {
    {"no_memory_for_the_long_average", {"-a"}, ends_after("1\n2\n"), "", out_of_memory, 1},
    {"no_memory_for_the_autocorrelation", {"-c"}, ends_after("1\n2\n"), "", out_of_memory, 1},
    {"no_memory_for_uneven_spacing", {"-r"}, ends_after("1 1\n2 2\n"), "", out_of_memory, 1},
    {"no_memory_for_the_histogram", {"-i"}, ends_after("1\n2\n"), "", out_of_memory, 1},
    {"no_memory_for_the_weighted_histogram", {"-w"}, ends_after("1 1\n2 2\n"), "",
     out_of_memory, 1},
    {"help_needs_no_memory", {"-h"}, ends_after(""), help_text, "", 0},
};

INSTANTIATE_TEST_SUITE_P(hostile, cli_starved, ::testing::ValuesIn(starved_cases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorv_test
