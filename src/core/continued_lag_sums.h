// Lag sums continued over values that arrive after earlier ones: the sums of
// a stream, each lag's products added in the order of the stream, however
// it is cut into pieces.
#pragma once

#include <cstdint>

#include "core/simd/vector_form.h"

namespace quorv::detail {

// For every lag t = first … last (0 ≤ first ≤ last):
//   sums[t − first] += a[i]·b[i + t] for i = max(0, h − t) … h + m − 1 − t,
// one rounded product after another onto the sum's previous value, in
// increasing i: the pairs whose later value b[i + t] is one of the m new
// values b[h … h + m − 1], the h values before them being the history. a
// and b hold h + m values each and must be readable (any values) for
// lag_block(form) − 1 more. The same bits in every form (which must be
// supported), and the same as when the new values come in several calls.
void continued_lag_sums(vector_form form, const double* a, const double* b, std::int64_t h,
                        std::int64_t m, std::int64_t first, std::int64_t last, double* sums);

}  // namespace quorv::detail
