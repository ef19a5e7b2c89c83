// The fatal error report and the unwinding that carries it to the entry point.
#include "app/error.h"

namespace quorv::detail {

void error(const char* message) { throw fatal_error{message}; }

void write_error_report(std::FILE* to, const char* message) {
  std::fprintf(to, "\nquorv run-time error\n");
  std::fprintf(to, "--%s--\n", message);
  std::fprintf(to, "for general help use option -h\n");
  std::fprintf(to, "...now exiting to system...\n");
  std::fflush(to);
}

}  // namespace quorv::detail
