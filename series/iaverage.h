// The unevenly spaced series analysis of option -r.
#pragma once

#include <optional>

#include "series/kernel.h"

namespace quorv {

// Reads (t, y) records from standard input and prints the smoothed
// lag-binned autocorrelation table and the Neff summary line, running the
// pair loops in `form`, in lag bins of `bin_width` when one is given.
void iaverage(kernel form, std::optional<double> bin_width);

}  // namespace quorv
