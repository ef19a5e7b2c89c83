// The Γ-method analysis of option --gamma.
#pragma once

#include "app/line_reader.h"
#include "quorv/quorv.hpp"

namespace quorv::detail {

// Reads a column from `input` as -a does and prints its Γ-method line with
// `options` (S, and τ_exp and n_σ of --tau-exp and --n-sigma); a warning
// goes to standard error when the error bar is not to be trusted.
void gamma_option(input_reader& input, const gamma_options& options);

}  // namespace quorv::detail
