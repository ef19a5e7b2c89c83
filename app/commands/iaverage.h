// The unevenly spaced series analysis of option -r.
#pragma once

#include <optional>

#include "app/line_reader.h"

namespace quorv::detail {

// Reads (t, y) records from `input` and prints the smoothed
// lag-binned autocorrelation table and the Neff summary line, in lag bins
// of `bin_width` when one is given.
void iaverage(input_reader& input, std::optional<double> bin_width);

}  // namespace quorv::detail
