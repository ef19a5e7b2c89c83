// The evenly spaced series analysis of options -a, -s and -c.
#pragma once

#include "series/kernel.h"

namespace quorv {

// Reads a column from standard input and prints, by mode: 'l' the long
// summary (-a), 's' the short line (-s), 'c' the autocorrelation table (-c),
// summing the lags in `form`.
void average(char mode, kernel form);

}  // namespace quorv
