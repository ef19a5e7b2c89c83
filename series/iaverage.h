// The unevenly spaced series analysis of option -r.
#pragma once

#include "series/kernel.h"

namespace quorv {

// Reads (t, y) records from standard input and prints the smoothed
// lag-binned autocorrelation table and the Neff summary line, running the
// pair loops in `form`.
void iaverage(kernel form);

}  // namespace quorv
