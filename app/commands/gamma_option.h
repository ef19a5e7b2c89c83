// The Γ-method analysis of option --gamma.
#pragma once

#include <cstdint>
#include <optional>

#include "app/line_reader.h"

namespace quorv::detail {

// Reads a column from `input` as -a does, but of any number of records, and
// prints its Γ-method line with the ratio S of window to τ_W; a warning goes
// to standard error when the error bar is not to be trusted. With max_lag,
// the records stream through an accumulator of lags up to max_lag, in
// memory O(max_lag), and a window that reaches it is reported with the
// blocking error.
void gamma(input_reader& input, double S, std::optional<std::int64_t> max_lag);

}  // namespace quorv::detail
