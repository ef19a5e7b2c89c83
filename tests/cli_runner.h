// Runs the programs of the build on a command line and an input, for the case
// tables of the command line and the tests of the library.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace quorv_test {

struct cli_result {
  std::string out;
  std::string err;
  int status = -1;     // exit status, or 128 + signal number
  long peak_kib = 0;   // the largest resident set of the run
  bool read_everything = true;  // a streamed input was taken to its end
};

// A bound on the program's memory, as ulimit -v (address space) or ulimit -d
// (data segment and private mappings) sets it; none when bytes is 0.
struct resource_limit {
  enum kind { address_space, data } what = address_space;
  rlim_t bytes = 0;
};

// Standard input as a stream written while the program runs, so that it
// need not be stored: `head`, then `filler_bytes` copies of `filler`, then
// `tail`; then the stream ends, or fails as a read of a lost connection
// does when `ends_in_failure`.
struct stream {
  std::string head;
  char filler = ' ';
  std::size_t filler_bytes = 0;
  std::string tail;
  bool ends_in_failure = false;
};

// One row of a case table: the whole observable behaviour of one run.
struct cli_case {
  std::string name;  // letters, digits and underscores: it names the test
  std::vector<std::string> args;
  std::string input;
  std::string out;
  std::string err;
  int status = 0;
};

void PrintTo(const cli_case& c, std::ostream* os);

// Runs the binary with `args` after argument 0 and `input` on standard input.
// `stdout_path`, when given, replaces the captured standard output; "-"
// starts the program with standard output closed.
cli_result run_quorv(const std::vector<std::string>& args, const std::string& input,
                     const char* stdout_path = nullptr);

// The same with standard input opened from `stdin_path` with `stdin_flags`,
// which may make every read fail (a directory, a descriptor not open for
// reading).
cli_result run_quorv_from(const std::vector<std::string>& args, const char* stdin_path,
                          int stdin_flags, const char* stdout_path = nullptr,
                          resource_limit limit = {});

// The same with standard input a socket that is fed `input`.
cli_result run_quorv_streamed(const std::vector<std::string>& args, const stream& input,
                              resource_limit limit = {});

// Starts the binary on standard input from `stdin_path`, waits until it has
// read `bytes` in all, as /proc counts them, and kills it. The result's
// status is 128 + SIGKILL when the program was still reading, or how it
// ended before; -1 when /proc cannot tell how much it has read.
cli_result run_quorv_until_read(const std::vector<std::string>& args, const char* stdin_path,
                                unsigned long long bytes, resource_limit limit = {});

// The whole content of the file at `path`, bytes as they are.
std::string slurp(const std::string& path);

// A new empty file in TMPDIR (or /tmp) named quorv-<tag>-…, unique to this call.
std::string temp_path(const char* tag);

// Runs another program of the build, as run_quorv runs quorv.
cli_result run_program(const char* program, const std::vector<std::string>& args,
                       const std::string& input);

// The five-line error report for `message`, as standard error shows it.
std::string report(const std::string& message);

// `line` repeated `count` times.
std::string repeat(const std::string& line, int count);

// A run that ended as quorv may end: status 0 with nothing on standard
// error, or status 1 with one of the error reports. Never a signal, a
// sanitizer report or any other status.
::testing::AssertionResult ends_cleanly(const cli_result& result);

// The forty rows of a histogram of values spanning 0 … 1, whose bin b is
// centred on (2b + 1)/80: `filled` gives the density text of the bins that
// are not empty, every other bin prints 0.
std::string unit_span_rows(const std::map<int, std::string>& filled);

// The help text of option -h. Inline here, so that it is initialised before
// the case tables of every file that includes this header.
inline const std::string help_text =
    "**********************************************************\n"
    "quorv: statistics utility (average, histogram, etc.)\n"
    "Version: 1.4, 06.11.2006 by Kestrovan\n"
    "input:  standardin, 1 column\n"
    "options: -a average\n"
    "         -s average, short output\n"
    "         -c autocorrelation function (used for averaging)\n"
    "         -i histogram\n"
    "         -r average, uneven spacing\n"
    "         -w weighted histogram (input here: y, delta_y)\n"
    "         -h this help\n";


class cli : public ::testing::TestWithParam<cli_case> {};

std::string case_name(const ::testing::TestParamInfo<cli_case>& info);

}  // namespace quorv_test
