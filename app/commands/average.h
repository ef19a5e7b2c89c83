// The evenly spaced series analysis of options -a, -s and -c.
#pragma once

#include "app/line_reader.h"

namespace quorv::detail {

// Reads a column from `input` and prints, by mode: 'l' the long
// summary (-a), 's' the short line (-s), 'c' the autocorrelation table (-c).
void average(input_reader& input, char mode);

}  // namespace quorv::detail
