// The fatal error report and the unwinding that carries it to the entry point.
#include "app/error.h"

#include <algorithm>

namespace quorv::detail {

void error(const char* message) { error({std::string_view(message)}); }

void error(std::initializer_list<std::string_view> pieces) {
  fatal_error fatal{};
  std::size_t size = 0;
  for (const std::string_view piece : pieces) {
    const std::size_t count = std::min(piece.size(), fatal_error::capacity - size);
    std::copy_n(piece.data(), count, fatal.message + size);
    size += count;
  }
  fatal.message[size] = '\0';
  throw fatal;
}

void write_error_report(std::FILE* to, const char* message) {
  std::fprintf(to, "\nquorv run-time error\n");
  std::fprintf(to, "--%s--\n", message);
  std::fprintf(to, "for general help use option -h\n");
  std::fprintf(to, "...now exiting to system...\n");
  std::fflush(to);
}

}  // namespace quorv::detail
