// The forty-bin density histograms of options -i (plain) and -w (weighted
// by the inverse square of each value's error).
#pragma once

namespace quorv {

// Reads one column and prints its histogram.
void histogram();

// Reads (value, error) pairs and prints their weighted histogram; an error
// of zero ends the run as soon as its record is read.
void whistogram();

}  // namespace quorv
