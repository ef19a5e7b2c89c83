// Autocorrelation sums. The lags are independent of each other, so a block
// of consecutive lags is summed side by side, one vector lane per lag; each
// lane still takes its products in increasing j, one rounded multiply and
// one rounded add at a time, so every sum equals the plain loop's bits.
#include "series/autocorrelation.h"

#include <cstring>

#include "series/vector_lanes.h"

namespace quorv {

namespace {

double lag_sum(const double* d, std::int64_t n, std::int64_t lag) {
  double sum = 0;
  for (std::int64_t j = 0; j + lag < n; ++j) sum += d[j] * d[j + lag];
  return sum;
}

void lag_sums_plain(const double* d, std::int64_t n, std::int64_t first, std::int64_t last,
                    double* sums) {
  for (std::int64_t lag = first; lag <= last; ++lag) *sums++ = lag_sum(d, n, lag);
}

// Lags first … first + W·R − 1 into sums[0 …]; requires
// first + W·R − 1 < n. Up to j = shared_end − 1 every lag of the block has
// its partner d[j + lag], and R vectors of W lanes take one product each per
// j, R independent chains that hide the latency of the add. The W·R − 1 j's
// after that form a triangle: at each, the lags whose last partner is passed
// take a zero instead of their product (an infinite d[j] times a padding
// zero would be not-a-number). Adding +0 leaves every sum as it is, since a
// sum that starts at +0 can never become −0. The partners of the triangle
// come from a zero-padded copy of the end of d, so no read goes past
// d[n − 1].
template <int W, int R>
[[gnu::always_inline]] inline void sum_lag_block(const double* d, std::int64_t n,
                                                 std::int64_t first, double* sums) {
  constexpr int lags = W * R;
  lanes<W> acc[R] = {};
  const std::int64_t shared_end = n - first - (lags - 1);
  for (std::int64_t j = 0; j < shared_end; ++j) {
    const double dj = d[j];
    const double* partners = d + j + first;
    for (int r = 0; r < R; ++r) acc[r] += dj * load_lanes<W>(partners + r * W);
  }
  double last[2 * lags] = {};
  std::memcpy(last, d + n - (lags - 1), (lags - 1) * sizeof(double));
  lane_masks<W> lane;
  for (int k = 0; k < W; ++k) lane[k] = k;
  for (int s = 0; s < lags - 1; ++s) {
    const double dj = d[shared_end + s];
    const std::int64_t active = lags - 1 - s;  // lanes 0 … active − 1 go on
    for (int r = 0; r < R; ++r) {
      const lanes<W> product = dj * load_lanes<W>(last + s + r * W);
      acc[r] += lane + r * W < active ? product : lanes<W>{};
    }
  }
  std::memcpy(sums, acc, sizeof acc);
}

// Wide blocks while whole ones fit up to `last`, then one-vector blocks,
// then the few lags left over on their own.
template <int W, int R>
[[gnu::always_inline]] inline void sum_lag_range(const double* d, std::int64_t n,
                                                 std::int64_t first, std::int64_t last,
                                                 double* sums) {
  for (; first + W * R - 1 <= last; first += W * R, sums += W * R)
    sum_lag_block<W, R>(d, n, first, sums);
  for (; first + W - 1 <= last; first += W, sums += W) sum_lag_block<W, 1>(d, n, first, sums);
  for (; first <= last; ++first) *sums++ = lag_sum(d, n, first);
}

// Register counts: 16 vector registers with SSE2 and AVX2, 32 with AVX-512
// and NEON; twelve chains cover the latency of the add at every width.
constexpr int chains_128 = 12;
constexpr int chains_256 = 12;
constexpr int chains_512 = 16;

void lag_sums_128(const double* d, std::int64_t n, std::int64_t first, std::int64_t last,
                  double* sums) {
  sum_lag_range<2, chains_128>(d, n, first, last, sums);
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void lag_sums_256(const double* d, std::int64_t n, std::int64_t first,
                                          std::int64_t last, double* sums) {
  sum_lag_range<4, chains_256>(d, n, first, last, sums);
}

[[gnu::target("avx512f,avx512dq")]] void lag_sums_512(const double* d, std::int64_t n,
                                             std::int64_t first, std::int64_t last,
                                             double* sums) {
  sum_lag_range<8, chains_512>(d, n, first, last, sums);
}
#else
// Never chosen off x86-64 (kernel_supported is false there).
void lag_sums_256(const double* d, std::int64_t n, std::int64_t first, std::int64_t last,
                  double* sums) {
  lag_sums_plain(d, n, first, last, sums);
}

void lag_sums_512(const double* d, std::int64_t n, std::int64_t first, std::int64_t last,
                  double* sums) {
  lag_sums_plain(d, n, first, last, sums);
}
#endif

}  // namespace

std::int64_t lag_block(kernel form) {
  switch (form) {
    case kernel::plain: return 1;
    case kernel::v128: return 2 * chains_128;
    case kernel::v256: return 4 * chains_256;
    case kernel::v512: return 8 * chains_512;
  }
  return 1;
}

void lag_sums(kernel form, const double* d, std::int64_t n, std::int64_t first,
              std::int64_t last, double* sums) {
  switch (form) {
    case kernel::plain: return lag_sums_plain(d, n, first, last, sums);
    case kernel::v128: return lag_sums_128(d, n, first, last, sums);
    case kernel::v256: return lag_sums_256(d, n, first, last, sums);
    case kernel::v512: return lag_sums_512(d, n, first, last, sums);
  }
}

}  // namespace quorv
