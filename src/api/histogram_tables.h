// The histogram analyses as the program and the library both run them: the
// forty-bin densities with their centres.
#pragma once

#include <span>

#include "quorv/quorv.hpp"

namespace quorv::detail {

// Throws data_error("not enough data") for n < 2.
density_histogram histogram_of(std::span<const double> values);

// Throws data_error("error cannot be zero for weighting!") for an error of
// 0, then data_error("not enough data") for n < 2; std::invalid_argument
// when the spans differ in length.
density_histogram weighted_histogram_of(std::span<const double> values,
                                        std::span<const double> errors);

}  // namespace quorv::detail
