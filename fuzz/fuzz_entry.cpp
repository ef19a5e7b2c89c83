// Turns fuzz bytes into a command line and an input, and runs them in-process.
#include "fuzz/fuzz_entry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "front/line_reader.h"
#include "front/run.h"

namespace quorv_fuzz {

void silence_stdout() {
  const int fd = ::open("/dev/null", O_WRONLY);
  if (fd < 0 || ::dup2(fd, 1) < 0) std::abort();
  ::close(fd);
}

void run_input(const char* alphabet, const std::uint8_t* data, std::size_t size) {
  const std::size_t choices = std::strlen(alphabet);
  std::string letters = "-";
  std::size_t used = 0;
  if (size > 0) {
    const std::size_t count = 1 + data[0] % 4;
    used = 1;
    while (used < size && letters.size() <= count) letters += alphabet[data[used++] % choices];
  }
  if (letters.size() == 1) letters += alphabet[0];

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
