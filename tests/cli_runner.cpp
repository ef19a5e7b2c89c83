// Child-process runner for the command-line case tables, and the one test
// that every table instantiates.
#include "tests/cli_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace quorv_test {

std::string temp_path(const char* tag) {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir != nullptr ? dir : "/tmp") + "/quorv-" + tag + "-XXXXXX";
  const int fd = ::mkstemp(path.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::close(fd);
  return path;
}

namespace {


void redirect(const char* path, int flags, int target) {
  const int fd = ::open(path, flags, 0600);
  if (fd < 0) ::_exit(126);
  ::dup2(fd, target);
  ::close(fd);
}

}  // namespace

void PrintTo(const cli_case& c, std::ostream* os) { *os << c.name; }

namespace {

// The files that catch one run's standard output and standard error.
struct output_files {
  std::string out = temp_path("out");
  std::string err = temp_path("err");
  output_files() = default;
  output_files(const output_files&) = delete;
  output_files& operator=(const output_files&) = delete;
  ~output_files() {
    std::remove(out.c_str());
    std::remove(err.c_str());
  }
};

// Starts `program` (the quorv binary unless told otherwise) with `stdin_fd`
// as its standard input and returns its process id.
pid_t start_quorv(const std::vector<std::string>& args, int stdin_fd, const char* stdout_path,
                  const output_files& files, const resource_limit& limit,
                  const char* program = QUORV_BINARY) {
  std::vector<char*> argv;
  // A cross build runs the program under the same emulator as the tests.
  std::istringstream emulator(QUORV_EMULATOR);
  std::vector<std::string> copies;
  for (std::string word; emulator >> word;) copies.push_back(word);
  copies.emplace_back(program);
  copies.insert(copies.end(), args.begin(), args.end());
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    // A hang ends as a signal, which no table accepts. The alarm survives
    // the exec; the bound is far above the slowest case under sanitizers.
    ::alarm(120);
    if (limit.bytes != 0) {
      const rlimit bound{limit.bytes, limit.bytes};
      const int failed = limit.what == resource_limit::data ? ::setrlimit(RLIMIT_DATA, &bound)
                                                            : ::setrlimit(RLIMIT_AS, &bound);
      if (failed != 0) ::_exit(125);
    }
    if (::dup2(stdin_fd, 0) < 0) ::_exit(126);
    if (stdout_path != nullptr && std::string(stdout_path) == "-")
      ::close(1);
    else
      redirect(stdout_path != nullptr ? stdout_path : files.out.c_str(), O_WRONLY | O_TRUNC, 1);
    redirect(files.err.c_str(), O_WRONLY | O_TRUNC, 2);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

cli_result wait_for_quorv(pid_t pid, const output_files& files) {
  int wstatus = 0;
  rusage usage{};
  ::wait4(pid, &wstatus, 0, &usage);
  cli_result result;
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  result.peak_kib = usage.ru_maxrss;
  result.out = slurp(files.out);
  result.err = slurp(files.err);
  return result;
}

// Writes all of `bytes`; false once the reader has gone.
bool send_all(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t sent = ::send(fd, bytes, count, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes += sent;
    count -= static_cast<std::size_t>(sent);
  }
  return true;
}

// The bytes process `pid` has read so far, or -1 when /proc cannot tell.
long long bytes_read(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string field;
  long long count = -1;
  while (io >> field >> count)
    if (field == "rchar:") return count;
  return -1;
}

}  // namespace

cli_result run_quorv(const std::vector<std::string>& args, const std::string& input,
                     const char* stdout_path) {
  const std::string in_path = temp_path("in");
  {
    std::ofstream in(in_path, std::ios::binary);
    in << input;
  }
  const cli_result result = run_quorv_from(args, in_path.c_str(), O_RDONLY, stdout_path);
  std::remove(in_path.c_str());
  return result;
}

cli_result run_program(const char* program, const std::vector<std::string>& args,
                       const std::string& input) {
  const std::string in_path = temp_path("in");
  {
    std::ofstream in(in_path, std::ios::binary);
    in << input;
  }
  const int fd = ::open(in_path.c_str(), O_RDONLY);
  if (fd < 0) throw std::runtime_error("cannot open " + in_path);
  const output_files files;
  const pid_t pid = start_quorv(args, fd, nullptr, files, {}, program);
  ::close(fd);
  std::remove(in_path.c_str());
  return wait_for_quorv(pid, files);
}

cli_result run_quorv_from(const std::vector<std::string>& args, const char* stdin_path,
                          int stdin_flags, const char* stdout_path, resource_limit limit) {
  const int fd = ::open(stdin_path, stdin_flags);
  if (fd < 0) throw std::runtime_error(std::string("cannot open ") + stdin_path);
  const output_files files;
  const pid_t pid = start_quorv(args, fd, stdout_path, files, limit);
  ::close(fd);
  return wait_for_quorv(pid, files);
}

cli_result run_quorv_until_read(const std::vector<std::string>& args, const char* stdin_path,
                                unsigned long long bytes, resource_limit limit) {
  const int fd = ::open(stdin_path, O_RDONLY);
  if (fd < 0) throw std::runtime_error(std::string("cannot open ") + stdin_path);
  const output_files files;
  const pid_t pid = start_quorv(args, fd, nullptr, files, limit);
  ::close(fd);
  bool unknown = false;
  // Polled until the count is reached or the program ends; a program that
  // stops reading without ending is stopped by its alarm.
  for (;;) {
    siginfo_t ended{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        ended.si_pid == pid)
      break;
    const long long count = bytes_read(pid);
    if (count < 0) unknown = true;
    if (unknown || static_cast<unsigned long long>(count) >= bytes) {
      ::kill(pid, SIGKILL);
      break;
    }
    ::usleep(10000);
  }
  cli_result result = wait_for_quorv(pid, files);
  if (unknown) result.status = -1;
  return result;
}

cli_result run_quorv_streamed(const std::vector<std::string>& args, const stream& input,
                              resource_limit limit) {
  // ends[0] becomes the program's standard input, ends[1] is written here.
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    throw std::runtime_error("socketpair failed");
  // A byte that no one reads: closing ends[1] with it still queued resets
  // the connection, and the program's next read fails instead of ending.
  if (input.ends_in_failure && !send_all(ends[0], "x", 1))
    throw std::runtime_error("send failed");
  // A large send buffer takes a gigabyte across in far fewer switches.
  const int send_buffer = 1 << 22;
  ::setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
  const output_files files;
  const pid_t pid = start_quorv(args, ends[0], nullptr, files, limit);
  ::close(ends[0]);
  bool fed = send_all(ends[1], input.head.data(), input.head.size());
  const std::string filler(std::size_t{1} << 20, input.filler);
  for (std::size_t left = input.filler_bytes; fed && left > 0;) {
    const std::size_t count = left < filler.size() ? left : filler.size();
    fed = send_all(ends[1], filler.data(), count);
    left -= count;
  }
  fed = fed && send_all(ends[1], input.tail.data(), input.tail.size());
  ::close(ends[1]);
  cli_result result = wait_for_quorv(pid, files);
  result.read_everything = fed;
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
                                "write error on standard output",
                                "read error on standard input", "out of memory"})
      if (result.err == report(message)) return ::testing::AssertionSuccess();
  // A long option's value that it does not take, or a name it does not know.
  const std::string empty_report = report("");
  const std::size_t head = empty_report.find("--") + 2;
  if (result.status == 1 && result.err.ends_with(empty_report.substr(head)))
    for (const char* start : {"option --", "unknown option --"})
      if (result.err.starts_with(empty_report.substr(0, head) + start))
        return ::testing::AssertionSuccess();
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

std::string case_name(const ::testing::TestParamInfo<cli_case>& info) { return info.param.name; }

// The tests of the library run programs too, without any table.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(cli);

std::string as_printed_here(std::string text) {
#if !defined(__x86_64__)
  // The tables hold what x86-64 prints: an invalid operation (0/0, inf − inf)
  // makes a negative not-a-number value there and a positive one on other
  // processors, so the sign of "nan" is the one byte allowed to differ.
  for (const char* negative : {"-nan", "-NAN"})
    for (std::size_t at = text.find(negative); at != std::string::npos; at = text.find(negative, at))
      text[at] = ' ';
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

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

}  // namespace quorv_test
