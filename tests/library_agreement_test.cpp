// The library and the program agree to the bit: each analysis of the
// library, its fields printed in the program's formats, against what the
// program prints from the same values, on the example files and on random
// series.
#include <gtest/gtest.h>

#include <quorv/quorv.hpp>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/ar1_series.h"
#include "tests/cli_runner.h"
#include "tests/oracles.h"
#include "tests/output_formats.h"

namespace quorv_test {
namespace {

// The analyses, by the option letter that runs them in the program.
enum class analysis { long_average, short_average, autocorrelation, uneven, plain, weighted };

const char* option_of(analysis kind) {
  switch (kind) {
    case analysis::long_average: return "-a";
    case analysis::short_average: return "-s";
    case analysis::autocorrelation: return "-c";
    case analysis::uneven: return "-r";
    case analysis::plain: return "-i";
    case analysis::weighted: return "-w";
  }
  return "";
}

bool reads_pairs(analysis kind) { return kind == analysis::uneven || kind == analysis::weighted; }

// The values of a run: one column, or two for -r and -w.
struct columns {
  std::vector<double> first, second;
};

template <class... Args>
std::string format(const char* format, Args... args) {
  char line[256];
  std::snprintf(line, sizeof line, format, args...);
  return line;
}

// The program's output, from the library's fields.
std::string long_average(const columns& in) {
  const quorv::series_summary s = quorv::summarize_series(in.first);
  return format(output_format::long_average_first, s.mean, s.variance, s.plain_error) +
         format(output_format::long_average_second, s.correlation_time, s.corrected_error,
                s.transient);
}

std::string short_average(const columns& in) {
  const quorv::series_summary s = quorv::summarize_series(in.first);
  return format(output_format::short_average, s.mean, s.corrected_error_divisor_n, s.transient);
}

std::string autocorrelation_table(const columns& in) {
  const std::vector<double> c = quorv::autocorrelation(in.first);
  std::string text = output_format::autocorrelation_heading;
  for (std::size_t i = 0; i < c.size(); ++i)
    text += format(output_format::autocorrelation_row, static_cast<int>(i), c[i]);
  return text;
}

std::string uneven(const columns& in, std::optional<double> bin_width) {
  const quorv::uneven_summary s = quorv::summarize_uneven_series(in.first, in.second, bin_width);
  std::string text = format(output_format::uneven_zero_lag, 0.0, 1.0);
  for (std::size_t b = 0; b < s.smoothed.size(); ++b)
    text += format(output_format::uneven_row, s.bin_centres[b], s.smoothed[b]);
  return text + format(output_format::uneven_summary, static_cast<int>(s.count),
                       s.effective_points, s.corrected_error, s.transient);
}

std::string histogram_rows(const quorv::density_histogram& h) {
  std::string text;
  for (std::size_t b = 0; b < h.densities.size(); ++b)
    text += format(output_format::histogram_row, h.centres[b], h.densities[b]);
  return text;
}

std::string library_output(analysis kind, const columns& in, std::optional<double> bin_width) {
  switch (kind) {
    case analysis::long_average: return long_average(in);
    case analysis::short_average: return short_average(in);
    case analysis::autocorrelation: return autocorrelation_table(in);
    case analysis::uneven: return uneven(in, bin_width);
    case analysis::plain: return histogram_rows(quorv::plain_histogram(in.first));
    case analysis::weighted: return histogram_rows(quorv::weighted_histogram(in.first, in.second));
  }
  return "";
}

// Every value printed so that the program reads back the same double.
std::string input_text(analysis kind, const columns& in) {
  std::string text;
  for (std::size_t k = 0; k < in.first.size(); ++k)
    text += reads_pairs(kind) ? format("%.17g %.17g\n", in.first[k], in.second[k])
                              : format("%.17g\n", in.first[k]);
  return text;
}


// The numbers of each line of an example file, read as the program's scan
// reads plain decimals.
columns parse(const std::string& text, bool pairs) {
  columns in;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    char* rest = nullptr;
    in.first.push_back(std::strtod(line.c_str(), &rest));
    if (pairs) in.second.push_back(std::strtod(rest, nullptr));
  }
  return in;
}

struct agreement_case {
  std::string name;
  analysis kind;
  std::string example;                 // a file of examples/, or empty
  std::function<columns()> make = {};  // the values when there is no file
  std::optional<double> bin_width = {};  // --bin-width for -r
};

void PrintTo(const agreement_case& c, std::ostream* os) { *os << c.name; }


// Times from `start` on, each gap drawn from `low` … `high` (equal bounds: even spacing).
std::vector<double> times(std::uint64_t seed, std::size_t n, double low, double high) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> gap(low, high);
  std::vector<double> t(n);
  double now = 3.25;
  for (double& v : t) {
    v = now;
    now += low == high ? low : gap(rng);
  }
  return t;
}

std::vector<double> errors(std::uint64_t seed, std::size_t n) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> size(0.2, 2);
  std::vector<double> e(n);
  for (std::size_t k = 0; k < n; ++k) e[k] = k % 7 == 3 ? -size(rng) : size(rng);
  return e;
}

std::vector<double> constant(std::size_t n, double value) { return std::vector<double>(n, value); }

columns one_column(std::vector<double> x) { return {std::move(x), {}}; }

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// 3000 times at gaps of 0.5 … 1.5, one of them moved to 0.001 after the
// time before it, with an AR(1) series.
columns near_duplicate(std::uint64_t seed) {
  columns in{times(seed, 3000, 0.5, 1.5), ar1(seed, 3000, 0.9)};
  in.first[1500] = in.first[1499] + 0.001;
  return in;
}

const agreement_case agreement_cases[] = {
    {"long_ar1_example", analysis::long_average, "ar1_rho09.txt"},
    {"short_ar1_example", analysis::short_average, "ar1_rho09.txt"},
    {"table_ar1_example", analysis::autocorrelation, "ar1_rho09.txt"},
    {"uneven_ou_example", analysis::uneven, "ou_tau10.txt"},
    {"plain_ar1_example", analysis::plain, "ar1_rho09.txt"},
    {"weighted_measurements_example", analysis::weighted, "measurements.txt"},
    {"long_ar1_rho_0_99", analysis::long_average, "", [] { return one_column(ar1(1, 30000, 0.99)); }},
    {"short_ar1_rho_0_9_at_the_record_limit", analysis::short_average, "",
     [] { return one_column(ar1(2, 100001, 0.9)); }},
    {"short_negative_correlation", analysis::short_average, "",
     [] { return one_column(ar1(3, 5000, -0.6)); }},
    {"long_two_values", analysis::long_average, "", [] { return one_column({3.5, -1e-3}); }},
    {"long_constant", analysis::long_average, "", [] { return one_column(constant(50, 0.1)); }},
    {"long_with_a_value_that_is_not_a_number", analysis::long_average, "", [] {
       columns in = one_column(ar1(4, 300, 0.5));
       in.first[100] = not_a_number;
       return in;
     }},
    {"table_ar1_rho_0_5", analysis::autocorrelation, "", [] { return one_column(ar1(5, 4000, 0.5)); }},
    {"table_three_values", analysis::autocorrelation, "", [] { return one_column({1, 4, 2}); }},
    {"uneven_random_gaps", analysis::uneven, "",
     [] { return columns{times(6, 3000, 0.1, 2.9), ar1(6, 3000, 0.95)}; }},
    {"uneven_even_spacing", analysis::uneven, "",
     [] { return columns{times(7, 2000, 0.5, 0.5), ar1(7, 2000, 0.8)}; }},
    {"uneven_a_thousand_bins", analysis::uneven, "",
     [] { return columns{times(8, 2500, 1, 1e3), ar1(8, 2500, 0.99)}; }},
    {"uneven_equal_times", analysis::uneven, "", [] {
       columns in{times(9, 400, 0.5, 1.5), ar1(9, 400, 0.7)};
       in.first[200] = in.first[199];
       return in;
     }},
    {"uneven_two_pairs", analysis::uneven, "", [] { return columns{{1, 2}, {3, 5}}; }},
    {"uneven_near_duplicate_time", analysis::uneven, "", [] { return near_duplicate(14); }},
    {"uneven_chosen_width_on_the_ou_example", analysis::uneven, "ou_tau10.txt", {}, 1.0},
    {"uneven_chosen_width_random_gaps", analysis::uneven, "",
     [] { return columns{times(6, 3000, 0.1, 2.9), ar1(6, 3000, 0.95)}; }, 0.37},
    {"uneven_chosen_width_near_duplicate_time", analysis::uneven, "",
     [] { return near_duplicate(15); }, 1.0},
    {"uneven_chosen_width_equal_times", analysis::uneven, "", [] {
       columns in{times(9, 400, 0.5, 1.5), ar1(9, 400, 0.7)};
       in.first[200] = in.first[199];
       return in;
     }, 0.25},
    {"plain_normal_values", analysis::plain, "", [] { return one_column(ar1(10, 20000, 0)); }},
    {"plain_equal_values", analysis::plain, "", [] { return one_column(constant(10, -2.5)); }},
    {"weighted_with_negative_errors", analysis::weighted, "",
     [] { return columns{ar1(11, 8000, 0.3), errors(11, 8000)}; }},
    {"weighted_error_not_a_number", analysis::weighted, "",
     [] { return columns{{0, 1, 2}, {1, not_a_number, 2}}; }},
};

class library_agrees : public testing::TestWithParam<agreement_case> {};

TEST_P(library_agrees, with_the_program_to_the_last_digit) {
  const agreement_case& c = GetParam();
  const bool pairs = reads_pairs(c.kind);
  std::string text;
  columns in;
  if (c.example.empty()) {
    in = c.make();
    text = input_text(c.kind, in);
  } else {
    text = slurp(std::string(QUORV_EXAMPLES) + "/" + c.example);
    in = parse(text, pairs);
  }
  ASSERT_GE(in.first.size(), 2U);
  std::vector<std::string> args = {option_of(c.kind)};
  if (c.bin_width) args.insert(args.begin(), format("--bin-width=%.17g", *c.bin_width));
  const cli_result program = run_quorv(args, text);
  ASSERT_EQ(program.status, 0) << program.err;
  EXPECT_EQ(library_output(c.kind, in, c.bin_width), program.out);
}

INSTANTIATE_TEST_SUITE_P(library, library_agrees, testing::ValuesIn(agreement_cases),
                         [](const testing::TestParamInfo<agreement_case>& info) {
                           return info.param.name;
                         });

// The autocorrelation to a lag of the caller's choice is the start of the
// program's table, and the summary's run of positive values is where the
// table's first value that is not positive stands.
TEST(library_autocorrelation, shorter_tables_and_the_positive_run_match_the_full_table) {
  const std::vector<double> x = ar1(12, 3000, 0.9);
  const std::vector<double> full = quorv::autocorrelation(x);
  ASSERT_EQ(full.size(), 1001U);
  for (const std::int64_t lag : {0, 1, 37, 1000, 2999}) {
    const std::vector<double> part = quorv::autocorrelation(x, lag);
    ASSERT_EQ(part.size(), static_cast<std::size_t>(lag) + 1);
    for (std::size_t i = 0; i < part.size() && i < full.size(); ++i)
      EXPECT_EQ(std::bit_cast<std::uint64_t>(part[i]), std::bit_cast<std::uint64_t>(full[i]))
          << "lag " << i;
  }
  const quorv::series_summary s = quorv::summarize_series(x);
  const correlation_by_definition expected = correlation_time_of_table(full);
  ASSERT_LT(expected.run + 1, static_cast<std::int64_t>(full.size()));
  EXPECT_EQ(s.positive_run, expected.run);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(s.correlation_time),
            std::bit_cast<std::uint64_t>(expected.tau));
}

// One near-duplicate time in the example series: dtmin = 0.001 makes the
// bins 1/1500 wide, the 1000 of them reach a lag of 0.67 and hold the one
// close pair. The run of S ends at an empty kernel: unresolved, Neff and the
// error a positive NaN (the program printed Neff 3999.0 and an error of
// 0.0149 before, against 241.8 and 0.0609 for the series as it is). Bins as
// wide as the typical spacing give back the figures of the series as it is.
TEST(library_uneven, a_near_duplicate_time_is_unresolved_and_a_bin_width_mends_it) {
  columns in = parse(slurp(std::string(QUORV_EXAMPLES) + "/ou_tau10.txt"), true);
  const quorv::uneven_summary as_it_is = quorv::summarize_uneven_series(in.first, in.second);
  EXPECT_TRUE(as_it_is.resolved);
  EXPECT_NEAR(as_it_is.effective_points, 241.826, 1e-3);

  in.first[2000] = in.first[1999] + 0.001;
  const quorv::uneven_summary moved = quorv::summarize_uneven_series(in.first, in.second);
  EXPECT_FALSE(moved.resolved);
  EXPECT_EQ(moved.lag_bin_count, 1000);
  EXPECT_TRUE(std::isnan(moved.effective_points) && !std::signbit(moved.effective_points));
  EXPECT_TRUE(std::isnan(moved.corrected_error) && !std::signbit(moved.corrected_error));
  EXPECT_EQ(moved.smoothed.size(), 999U);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(moved.transient),
            std::bit_cast<std::uint64_t>(as_it_is.transient));

  const quorv::uneven_summary chosen = quorv::summarize_uneven_series(in.first, in.second, 1.0);
  EXPECT_TRUE(chosen.resolved);
  EXPECT_EQ(chosen.lag_bin_width, 1.0);
  EXPECT_NEAR(chosen.effective_points, 241.107, 1e-3);
  EXPECT_NEAR(chosen.corrected_error, 0.06098, 1e-5);
}

// Beyond the program's record limit the summary keeps its definition: the
// sums in order, tau over the leading run of positive c(i), every lag
// summed one product after another.
TEST(library_summary, has_no_record_limit) {
  const std::vector<double> x = ar1(13, 250000, 0.97);
  const auto n = static_cast<std::int64_t>(x.size());
  double sum = 0, squares = 0, kx = 0;
  for (std::int64_t k = 1; k <= n; ++k) {
    const double v = x[static_cast<std::size_t>(k - 1)];
    sum += v;
    squares += v * v;
    kx += k * v;
  }
  const double mean = sum / n;
  const double var = (squares - n * mean * mean) / (n - 1);
  // Lag by lag, only as far as the leading run goes.
  const auto [tau, run] = correlation_time_by_definition(
      [&](std::int64_t i) { return autocorrelation_by_definition(x, mean, var, i); }, n / 3);
  const quorv::series_summary s = quorv::summarize_series(x);
  EXPECT_EQ(s.count, n);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(s.mean), std::bit_cast<std::uint64_t>(mean));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(s.variance), std::bit_cast<std::uint64_t>(var));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(s.correlation_time), std::bit_cast<std::uint64_t>(tau));
  EXPECT_EQ(s.positive_run, run);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(s.corrected_error),
            std::bit_cast<std::uint64_t>(std::sqrt(tau) * std::sqrt(var / (n - 1))));
  const double drift = (kx / n - (n + 1) * 0.5 * mean) /
                       ((n + 0.5) * (n + 1) / 3 - 0.25 * (n + 1) * (n + 1));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(s.transient), std::bit_cast<std::uint64_t>(drift));
}

}  // namespace
}  // namespace quorv_test
