// Turns fuzz bytes into a command line and an input, and runs them in-process.
#include "fuzz/fuzz_entry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "app/line_reader.h"
#include "app/run.h"

namespace quorv_fuzz {

void silence_stdout() {
  const int fd = ::open("/dev/null", O_WRONLY);
  if (fd < 0 || ::dup2(fd, 1) < 0) std::abort();
  ::close(fd);
}

namespace {

// A long option: the name as it is, with one of a few values picked by
// byte 0 (one of them not a valid choice).
std::string long_option_argument(const char* name, const std::uint8_t* data, std::size_t size,
                                 std::size_t& used) {
  static constexpr const char* values[] = {"", "=0", "=0.5", "=1.5", "=4", "=-1"};
  std::string argument = name;
  if (size > 0) {
    argument += values[data[0] % std::size(values)];
    used = 1;
  }
  return argument;
}

// 1 + byte 0 % 4 letters, each picked by one byte from `alphabet`.
std::string letter_argument(const char* alphabet, const std::uint8_t* data, std::size_t size,
                            std::size_t& used) {
  const std::size_t choices = std::strlen(alphabet);
  std::string letters = "-";
  if (size > 0) {
    const std::size_t count = 1 + data[0] % 4;
    used = 1;
    while (used < size && letters.size() <= count) letters += alphabet[data[used++] % choices];
  }
  if (letters.size() == 1) letters += alphabet[0];
  return letters;
}

}  // namespace

void run_input(const char* alphabet, const std::uint8_t* data, std::size_t size) {
  std::size_t used = 0;
  const std::string letters = std::strncmp(alphabet, "--", 2) == 0
                                  ? long_option_argument(alphabet, data, size, used)
                                  : letter_argument(alphabet, data, size, used);

  // The input is copied so that reading past its end is caught by the
  // address checker instead of landing in the fuzzer's own buffer.
  const std::string input(reinterpret_cast<const char*>(data) + used, size - used);
  quorv::detail::input_reader reader(input);
  const char* argv[] = {"quorv", letters.c_str(), nullptr};
  const int status = quorv::detail::run(2, argv, reader);
  std::clearerr(stdout);
  if (status != 0 && status != 1) std::abort();
}

}  // namespace quorv_fuzz
