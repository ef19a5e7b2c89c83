// Child-process runner for the command-line case tables, and the one test
// that every table instantiates.
#include "tests/cli_runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace quorv_test {

namespace {

std::string temp_path(const char* tag) {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir != nullptr ? dir : "/tmp") + "/quorv-" + tag + "-XXXXXX";
  const int fd = ::mkstemp(path.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::close(fd);
  return path;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

void redirect(const char* path, int flags, int target) {
  const int fd = ::open(path, flags, 0600);
  if (fd < 0) ::_exit(126);
  ::dup2(fd, target);
  ::close(fd);
}

}  // namespace

void PrintTo(const cli_case& c, std::ostream* os) { *os << c.name; }

cli_result run_quorv(const std::vector<std::string>& args, const std::string& input,
                     const char* stdout_path) {
  const std::string in_path = temp_path("in");
  const std::string out_path = temp_path("out");
  const std::string err_path = temp_path("err");
  {
    std::ofstream in(in_path, std::ios::binary);
    in << input;
  }
  std::vector<char*> argv;
  // A cross build runs the program under the same emulator as the tests.
  std::istringstream emulator(QUORV_EMULATOR);
  std::vector<std::string> copies;
  for (std::string word; emulator >> word;) copies.push_back(word);
  copies.emplace_back(QUORV_BINARY);
  copies.insert(copies.end(), args.begin(), args.end());
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    // A hang ends as a signal, which no table accepts. The alarm survives
    // the exec; the bound is far above the slowest case under sanitizers.
    ::alarm(120);
    redirect(in_path.c_str(), O_RDONLY, 0);
    if (stdout_path != nullptr && std::string(stdout_path) == "-")
      ::close(1);
    else
      redirect(stdout_path != nullptr ? stdout_path : out_path.c_str(), O_WRONLY | O_TRUNC, 1);
    redirect(err_path.c_str(), O_WRONLY | O_TRUNC, 2);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  cli_result result;
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  result.out = slurp(out_path);
  result.err = slurp(err_path);
  std::remove(in_path.c_str());
  std::remove(out_path.c_str());
  std::remove(err_path.c_str());
  return result;
}

std::string report(const std::string& message) {
  return "\nquorv run-time error\n--" + message +
         "--\nfor general help use option -h\n...now exiting to system...\n";
}

::testing::AssertionResult ends_cleanly(const cli_result& result) {
  if (result.status == 0 && result.err.empty()) return ::testing::AssertionSuccess();
  if (result.status == 1)
    for (const char* message : {"No valid choice", "too many data points", "not enough data",
                                "data not monotonous", "error cannot be zero for weighting!",
                                "write error on standard output"})
      if (result.err == report(message)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "status " << result.status << ", standard error:\n"
                                       << result.err;
}

std::string repeat(const std::string& line, int count) {
  std::string all;
  all.reserve(line.size() * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) all += line;
  return all;
}

std::string unit_span_rows(const std::map<int, std::string>& filled) {
  std::string rows;
  char line[64];
  for (int b = 0; b < 40; ++b) {
    const auto bin = filled.find(b);
    std::snprintf(line, sizeof line, "%8.6f   %s\n", (2 * b + 1) / 80.0,
                  bin == filled.end() ? "0.000000" : bin->second.c_str());
    rows += line;
  }
  return rows;
}

const std::string help_text =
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

std::string case_name(const ::testing::TestParamInfo<cli_case>& info) { return info.param.name; }

std::string as_printed_here(std::string text) {
#if !defined(__x86_64__)
  // The tables hold what x86-64 prints: an invalid operation (0/0, inf − inf)
  // makes a negative not-a-number value there and a positive one on other
  // processors, so the sign of "nan" is the one byte allowed to differ.
  for (const char* negative : {"-nan", "-NAN"})
    for (std::size_t at = text.find(negative); at != std::string::npos; at = text.find(negative, at))
      text.replace(at, 4, " " + std::string(negative + 1));
#endif
  return text;
}

TEST_P(cli, output_matches) {
  const cli_case& c = GetParam();
  const cli_result r = run_quorv(c.args, c.input);
  EXPECT_EQ(as_printed_here(r.out), as_printed_here(c.out));
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.status, c.status);
}

}  // namespace quorv_test
