// Lag sums continued over values that arrive after earlier ones: the sums of
// a stream, each lag's products added in the order of the stream, however
// it is cut into pieces.
#pragma once

#include <cstdint>


namespace quorv::detail {

// The most values a block of lags reads past the last new one: a block of
// the widest form, less one.
inline constexpr std::int64_t continued_lag_padding = 8 * 16 - 1;

// For every lag t = first … last (0 ≤ first ≤ last):
//   sums[t − first] += a[i]·b[i + t] for i = max(0, h − t) … h + m − 1 − t,
// one rounded product after another onto the sum's previous value, in
// increasing i: the pairs whose later value b[i + t] is one of the m new
// values b[h … h + m − 1], the h values before them being the history. a
// and b hold h + m values each and b must be readable (any values) for
// continued_lag_padding more. The same bits in every vector form (the
// active one runs), and the same as when the new values come in several
// calls.
void continued_lag_sums(const double* a, const double* b, std::int64_t h,
                        std::int64_t m, std::int64_t first, std::int64_t last, double* sums);

}  // namespace quorv::detail
