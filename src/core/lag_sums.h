// The raw autocorrelation sums: for each lag, the sum of d(j)·d(j + lag)
// over the deviations d from the mean, accumulated in increasing j.
#pragma once

#include <cstdint>

namespace quorv::detail {

// sums[i − first] = d[0]·d[i] + d[1]·d[1 + i] + … + d[n − 1 − i]·d[n − 1],
// added one rounded product after another in that order, for every lag
// i = first … last (1 ≤ first ≤ last < n), in the active vector form
// (active_vector_form). Every form gives the same bits.
void lag_sums(const double* d, std::int64_t n, std::int64_t first, std::int64_t last,
              double* sums);

// How many consecutive lags one block of the active form sums side by side: a
// caller that stops early loses the least work when it asks for this many at
// a time.
std::int64_t lag_block();

}  // namespace quorv::detail
