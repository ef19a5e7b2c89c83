// Child-process runner: a program on a command line and an input, with its
// standard output, standard error and exit status captured.
#include "tests/program_runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quorv_test {

namespace {

// mkstemp swaps the six X's for a unique suffix inside path's own buffer and creates the file, so
// concurrent runs never share one. Only the name is kept; the caller removes the file.
std::string temp_path(const char* tag) {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir != nullptr ? dir : "/tmp") + "/quorv-" + tag + "-XXXXXX";
  const int fd = ::mkstemp(path.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::close(fd);
  return path;
}

// A file that cannot be opened reads as an empty string, just like an empty one.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Runs in the forked child, so a failure leaves through _exit: an exception or a normal exit would
// carry on the parent's code in a second process. The callers pass no O_CREAT, so a path that does
// not exist ends the child with 126.
void redirect(const char* path, int flags, int target) {
  const int fd = ::open(path, flags, 0600);
  if (fd < 0) ::_exit(126);
  ::dup2(fd, target);
  ::close(fd);
}

}  // namespace

cli_result run_program(const std::string& program_path, const std::vector<std::string>& args,
                       const std::string& input, const char* stdout_path) {
  const std::string in_path = temp_path("in");
  const std::string out_path = temp_path("out");
  const std::string err_path = temp_path("err");
  {
    // The inner scope closes the stream, which flushes the input to disk before the child opens
    // it.
    std::ofstream in(in_path, std::ios::binary);
    in << input;
  }
  // argv holds pointers into program and copies, so neither may change or go away before execv.
  std::vector<char*> argv;
  std::string program = program_path;
  argv.push_back(program.data());
  std::vector<std::string> copies(args);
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
    // With standard output closed, this open gets descriptor 1 itself; redirect copies it to 2 and
    // closes 1 again, so the program still starts without one.
    redirect(err_path.c_str(), O_WRONLY | O_TRUNC, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  cli_result result;
  // An exit with 3 gives 3; the alarm's SIGALRM (14) gives 128 + 14 = 142.
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  // Stays empty when stdout_path was given, as nothing was then written to out_path.
  result.out = slurp(out_path);
  result.err = slurp(err_path);
  std::remove(in_path.c_str());
  std::remove(out_path.c_str());
  std::remove(err_path.c_str());
  return result;
}

cli_result run_quorv(const std::vector<std::string>& args, const std::string& input,
                     const char* stdout_path) {
  return run_program(QUORV_BINARY, args, input, stdout_path);
}

std::string report(const std::string& message) {
  return "\nquorv run-time error\n--" + message +
         "--\nfor general help use option -h\n...now exiting to system...\n";
}

}  // namespace quorv_test
