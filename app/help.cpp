// The help text of option -h, one formatted print per line.
#include "app/help.h"

#include <cstdio>

namespace quorv::detail {

// Returns normally without flushing standard output or ending the run; both are left to the
// caller. Each line is itself a printf format, so a literal percent sign added here must be
// doubled.
void printhelp() {
  std::printf("**********************************************************\n");
  std::printf("%s: statistics utility (average, histogram, etc.)\n", "quorv");
  std::printf("Version: %s, %s by %s\n", "1.4", "06.11.2006", "Kestrovan");
  std::printf("input:  standardin, 1 column\n");
  std::printf("options: -a average\n");
  std::printf("         -s average, short output\n");
  std::printf("         -c autocorrelation function (used for averaging)\n");
  std::printf("         -i histogram\n");
  std::printf("         -r average, uneven spacing\n");
  // Needs a second column because whistogram weights each value by its error; a delta_y of zero
  // ends the run.
  std::printf("         -w weighted histogram (input here: y, delta_y)\n");
  std::printf("         -h this help\n");
}

}  // namespace quorv::detail
