// The Γ-method analysis of option --gamma.
#pragma once

#include "series/kernel.h"

namespace quorv {

// Reads a column from standard input as -a does and prints its Γ-method
// line with the ratio S of window to τ_W, summing the lags in `form`; a
// warning goes to standard error when no window was found or N < 50·τ.
void gamma(kernel form, double S);

}  // namespace quorv
