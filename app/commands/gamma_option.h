// The Γ-method analysis of option --gamma.
#pragma once

#include "app/line_reader.h"
#include "core/simd/vector_form.h"

namespace quorv::detail {

// Reads a column from `input` as -a does and prints its Γ-method line with
// the ratio S of window to τ_W, summing the lags in `form`; a warning goes
// to standard error when the error bar is not to be trusted.
void gamma(input_reader& input, vector_form form, double S);

}  // namespace quorv::detail
