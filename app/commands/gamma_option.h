// The Γ-method analysis of option --gamma.
#pragma once

#include "app/line_reader.h"

namespace quorv::detail {

// Reads a column from `input` as -a does and prints its Γ-method line with
// the ratio S of window to τ_W; a warning goes
// to standard error when the error bar is not to be trusted.
void gamma(input_reader& input, double S);

}  // namespace quorv::detail
