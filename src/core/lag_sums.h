// The raw autocorrelation sums: for each lag, the sum of d(j)·d(j + lag)
// over the deviations d from the mean, accumulated in increasing j.
#pragma once

#include <cstdint>

#include "core/simd/vector_form.h"

namespace quorv::detail {

// sums[i − first] = d[0]·d[i] + d[1]·d[1 + i] + … + d[n − 1 − i]·d[n − 1],
// added one rounded product after another in that order, for every lag
// i = first … last (1 ≤ first ≤ last < n), in `form` (which must be
// supported: vector_form_supported). Every form gives the same bits.
void lag_sums(vector_form form, const double* d, std::int64_t n, std::int64_t first,
              std::int64_t last, double* sums);

// How many consecutive lags one block of `form` sums side by side: a caller
// that stops early loses the least work when it asks for this many at a time.
std::int64_t lag_block(vector_form form);

}  // namespace quorv::detail
