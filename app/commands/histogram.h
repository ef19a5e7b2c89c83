// The forty-bin density histograms of options -i (plain) and -w (weighted
// by the inverse square of each value's error).
#pragma once

#include "app/line_reader.h"

namespace quorv::detail {

// Reads one column and prints its histogram.
void histogram(input_reader& input);

// Reads (value, error) pairs and prints their weighted histogram; an error
// of zero ends the run as soon as its record is read.
void whistogram(input_reader& input);

}  // namespace quorv::detail
