// The Γ-method analysis of option --gamma.
#pragma once

#include <cstdint>
#include <optional>

#include "app/line_reader.h"
#include "quorv/quorv.hpp"

namespace quorv::detail {

// Reads a column from `input` as -a does and prints its Γ-method line with
// `options` (S, and τ_exp and n_σ of --tau-exp and --n-sigma); a warning
// goes to standard error when the error bar is not to be trusted. It reads
// any number of records; with max_lag they stream through an accumulator of
// lags up to max_lag, in memory O(max_lag), and a window that reaches it is
// reported with the blocking error beside the verdict.
void gamma_option(input_reader& input, const gamma_options& options,
                  std::optional<std::int64_t> max_lag);

}  // namespace quorv::detail
