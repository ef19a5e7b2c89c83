// Every option run with each of its allocations failed in turn, the k-th
// for every k up to the run's count: the run ends with its normal output,
// or with the out-of-memory report and status 1 (results printed before it
// stay), never with an abort.
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli_runner.h"

namespace quorv_test {
namespace {

struct option_run {
  std::string name;  // names the test
  std::vector<std::string> args;
  std::string input;
};

void PrintTo(const option_run& r, std::ostream* os) { *os << r.name; }

const std::string column = "1\n2\n4\n3\n5\n6\n";
const std::string pairs = "1 1\n2 2\n3 4\n4 3\n5 5\n6 6\n";
const std::string sampler_csv = "# c\nlp__,x\n1,2\n2,4\n4,3\n3,5\n5,6\n6,1\nlp__,x\n1,2\n2,4\n4,3\n3,5\n5,6\n6,1\n";

// Each letter, each long option that --help lists (with and without its
// value where it may take either), and the reports the walk gives.
const option_run option_runs[] = {
    {"a", {"-a"}, column},
    {"s", {"-s"}, column},
    {"c", {"-c"}, column},
    {"r", {"-r"}, pairs},
    {"i", {"-i"}, column},
    {"w", {"-w"}, pairs},
    {"h", {"-h"}, column},
    {"gamma", {"--gamma"}, column},
    {"gamma_S", {"--gamma=2"}, column},
    {"bin_width", {"--bin-width=0.5", "-r"}, pairs},
    {"tau_exp", {"--tau-exp=4", "--gamma"}, column},
    {"n_sigma", {"--tau-exp=4", "--n-sigma=2", "--gamma"}, column},
    {"max_lag", {"--gamma", "--max-lag=4"}, column},
    {"summary", {"--summary"}, sampler_csv},
    {"summary_csv", {"--summary=csv"}, sampler_csv},
    {"help", {"--help"}, column},
    {"version", {"--version"}, column},
    {"two_analyses", {"-s", "-a"}, column},
    {"unknown_letter", {"-x"}, column},
    {"unknown_long_option", {"--bogus"}, column},
    {"bad_value", {"--gamma=x"}, column},
    {"bin_width_too_wide", {"--bin-width=100", "-r"}, pairs},
};

// The run of `r` with allocation k failed (none when k is 0); `count` gets
// how many allocations it made.
cli_result run_failing(const option_run& r, long k, long* count = nullptr) {
  // A file of this run's own: other runs of the suite, in this build or another, count too.
  const std::string count_file = temp_path("allocations");
  ::setenv("QUORV_FAIL_ALLOCATION", std::to_string(k).c_str(), 1);
  ::setenv("QUORV_ALLOCATION_COUNT_FILE", count_file.c_str(), 1);
  cli_result result = run_program(QUORV_FAILING_ALLOCATIONS, r.args, r.input);
  if (count != nullptr) {
    *count = -1;
    std::istringstream(slurp(count_file)) >> *count;
  }
  std::remove(count_file.c_str());
  return result;
}

class failing_allocations : public ::testing::TestWithParam<option_run> {};

TEST_P(failing_allocations, end_in_the_output_or_the_report) {
  const option_run& r = GetParam();
  long count = 0;
  const cli_result normal = run_failing(r, 0, &count);
  ASSERT_GE(count, 0) << "the run left no count";
  const std::string out_of_memory = report("out of memory");
  for (long k = 1; k <= count; ++k) {
    const cli_result failed = run_failing(r, k);
    if (failed.err == out_of_memory) {
      EXPECT_EQ(failed.status, 1) << "allocation " << k << " of " << count;
      EXPECT_TRUE(normal.out.starts_with(failed.out)) << "allocation " << k << " of " << count;
    } else {
      EXPECT_EQ(failed.status, normal.status) << "allocation " << k << " of " << count << ":\n"
                                              << failed.err;
      EXPECT_EQ(failed.out, normal.out) << "allocation " << k << " of " << count;
      EXPECT_EQ(failed.err, normal.err) << "allocation " << k << " of " << count;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(each_option, failing_allocations, ::testing::ValuesIn(option_runs),
                         [](const ::testing::TestParamInfo<option_run>& info) {
                           return info.param.name;
                         });

// The counting allocator is in place: an analysis allocates.
TEST(failing_allocations_setup, the_allocations_are_counted) {
  long count = 0;
  // A name of its own, so that its count file is not that of the run of -a,
  // which ctest may start at the same time.
  run_failing({"counted", option_runs[0].args, option_runs[0].input}, 0, &count);
  EXPECT_GT(count, 0);
}

// A long option added to the program needs its row above.
TEST(failing_allocations_setup, every_long_option_has_a_run) {
  std::set<std::string> covered;
  for (const option_run& r : option_runs)
    for (const std::string& arg : r.args)
      if (arg.starts_with("--")) covered.insert(arg.substr(2, arg.find_first_of("=") - 2));
  std::istringstream help(run_failing({"listed_long_options", {"--help"}, ""}, 0).out);
  for (std::string line; std::getline(help, line);) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos || line.compare(start, 2, "--") != 0) continue;
    const std::string name = line.substr(start + 2, line.find_first_of("=[ ", start) - start - 2);
    EXPECT_TRUE(covered.contains(name)) << "--" << name << " has no run here";
  }
}

}  // namespace
}  // namespace quorv_test
