// The Γ-method of accumulated series: Γ(t) from the exact centred lag sums
// of lag accumulators, the figures from the same code as for values in
// memory.
#pragma once

#include <span>

#include "core/gamma_method.h"
#include "core/lag_accumulator.h"

namespace quorv::detail {

// replicas[r] holds replica r of every observable (all of the same number
// of observables and the same largest lag L); F as for gamma_analysis. The
// window is searched up to W_max = min(L, min N_r / 2). Throws
// std::invalid_argument for no replica, replicas that differ in their
// observables or lags, a replica of fewer than 2 values, and what
// gamma_analysis throws for the quantity and the options.
gamma_result accumulated_gamma_analysis(std::span<const lag_accumulator* const> replicas,
                                        const derived_quantity& quantity,
                                        const gamma_options& options);

}  // namespace quorv::detail
