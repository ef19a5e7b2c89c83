// Autocorrelation sums. The lags are independent of each other, so a block
// of consecutive lags is summed side by side, one vector lane per lag; each
// lane still takes its products in increasing j, one rounded multiply and
// one rounded add at a time, so every sum equals the plain loop's bits.
#include "series/autocorrelation.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "series/vector_width.h"

namespace quorv {

double lag_sum_plain(const double* d, int n, int lag) {
  double sum = 0;
  for (int j = 0; j + lag < n; ++j) sum += d[j] * d[j + lag];
  return sum;
}

void lag_sums_plain(const double* d, int n, int m, double* sums) {
  for (int lag = 1; lag <= m; ++lag) sums[lag] = lag_sum_plain(d, n, lag);
}

namespace {

template <int W>
using lanes [[gnu::vector_size(W * sizeof(double))]] = double;

template <int W>
using lane_masks [[gnu::vector_size(W * sizeof(double))]] = long long;

// Where a block finds the W partners d[q] … d[q + W − 1] of its first lag
// vector: straight in d, with loads that mostly straddle two cache lines.
struct partners_in_place {
  const double* d;
  const double* at(int q) const { return d + q; }
};

// The same partners from W copies of d, copy s shifted left by s and
// starting on a 64-byte boundary: for any q, the copy q mod W holds them at
// a multiple of W, so every load of a vector is aligned. A 512-bit load
// that straddles two cache lines costs two, and without the copies seven
// loads in eight do; with them the loads no longer outnumber the
// multiplies. W·n doubles, 6.4 MB at the largest n, built once per call.
template <int W>
class shifted_copies {
 public:
  shifted_copies(const double* d, int n)
      : stride_(round_up_to_page(n) + W), buffer_(static_cast<std::size_t>(W) * stride_ + W) {
    void* start = buffer_.data();
    std::size_t room = buffer_.size() * sizeof(double);
    copies_ = static_cast<double*>(std::align(W * sizeof(double), 1, start, room));
    for (int s = 0; s < W; ++s)
      std::memcpy(copies_ + s * stride_, d + s, static_cast<std::size_t>(n - s) * sizeof(double));
  }
  const double* at(int q) const {
    const int s = q & (W - 1);
    return copies_ + s * stride_ + (q - s);
  }

 private:
  // Whole 4 KiB pages and one vector more: copy s starts s vectors into a
  // page, so the eight streams of loads fall into different cache sets.
  static std::ptrdiff_t round_up_to_page(int n) {
    constexpr int page = 4096 / sizeof(double);
    return (n + page - 1) / page * page;
  }
  std::ptrdiff_t stride_;
  std::vector<double> buffer_;
  double* copies_ = nullptr;
};

// Lags first … first + W·R − 1 into sums[first …]; requires
// first + W·R − 1 < n. Up to j = shared_end − 1 every lag of the block has
// its partner d[j + lag], and R vectors of W lanes take one product each per
// j, R independent chains that hide the latency of the add. The W·R − 1 j's
// after that form a triangle: at each, the lags whose last partner is passed
// take a zero instead of their product (an infinite d[j] times a padding
// zero would be not-a-number). Adding +0 leaves every sum as it is, since a
// sum that starts at +0 can never become −0. The partners of the triangle
// come from a zero-padded copy of the end of d, so no read goes past
// d[n − 1].
template <int W, int R, class Partners>
[[gnu::always_inline]] inline void sum_lag_block(const double* d, int n, int first,
                                                 const Partners& source, double* sums) {
  constexpr int lags = W * R;
  lanes<W> acc[R] = {};
  const int shared_end = n - first - (lags - 1);
  for (int j = 0; j < shared_end; ++j) {
    const double dj = d[j];
    const double* partners = source.at(j + first);
    for (int r = 0; r < R; ++r) {
      lanes<W> partner;
      std::memcpy(&partner, partners + r * W, sizeof partner);
      acc[r] += dj * partner;
    }
  }
  double last[2 * lags] = {};
  std::memcpy(last, d + n - (lags - 1), (lags - 1) * sizeof(double));
  lane_masks<W> lane;
  for (int k = 0; k < W; ++k) lane[k] = k;
  for (int s = 0; s < lags - 1; ++s) {
    const double dj = d[shared_end + s];
    const long long active = lags - 1 - s;  // lanes 0 … active − 1 go on
    for (int r = 0; r < R; ++r) {
      lanes<W> partner;
      std::memcpy(&partner, last + s + r * W, sizeof partner);
      const lanes<W> product = dj * partner;
      acc[r] += lane + r * W < active ? product : lanes<W>{};
    }
  }
  std::memcpy(sums + first, acc, sizeof acc);
}

// Wide blocks while whole ones fit below m, then one-vector blocks, then
// the few lags left over on their own.
template <int W, int R, class Partners>
[[gnu::always_inline]] inline void sum_all_lags(const double* d, int n, int m,
                                                const Partners& source, double* sums) {
  int first = 1;
  for (; first + W * R - 1 <= m; first += W * R) sum_lag_block<W, R>(d, n, first, source, sums);
  for (; first + W - 1 <= m; first += W) sum_lag_block<W, 1>(d, n, first, source, sums);
  for (; first <= m; ++first) sums[first] = lag_sum_plain(d, n, first);
}

}  // namespace

// 16 registers each in SSE2 and AVX2; 32 with AVX-512.
void lag_sums_sse2(const double* d, int n, int m, double* sums) {
  sum_all_lags<2, 12>(d, n, m, partners_in_place{d}, sums);
}

[[gnu::target("avx2")]] void lag_sums_avx2(const double* d, int n, int m, double* sums) {
  sum_all_lags<4, 12>(d, n, m, partners_in_place{d}, sums);
}

[[gnu::target("avx512f")]] void lag_sums_avx512(const double* d, int n, int m, double* sums) {
  if (m < 8) return lag_sums_plain(d, n, m, sums);  // no vector block at all
  sum_all_lags<8, 16>(d, n, m, shifted_copies<8>(d, n), sums);
}

bool lag_kernel_supported(lag_kernel kernel) {
  switch (kernel) {
    case lag_kernel::avx512: return vector_width_supported(vector_width::avx512);
    case lag_kernel::avx2: return vector_width_supported(vector_width::avx2);
    case lag_kernel::sse2:
    case lag_kernel::plain: return true;
  }
  return false;
}

namespace {

lag_kernel widest_lag_kernel() {
#if defined(QUORV_PLAIN_KERNELS)
  return lag_kernel::plain;
#else
  switch (widest_vector_width()) {
    case vector_width::avx512: return lag_kernel::avx512;
    case vector_width::avx2: return lag_kernel::avx2;
    case vector_width::sse2: return lag_kernel::sse2;
  }
  return lag_kernel::sse2;
#endif
}

}  // namespace

lag_kernel chosen_lag_kernel() {
  static const lag_kernel chosen = widest_lag_kernel();
  return chosen;
}

void lag_sums(const double* d, int n, int m, double* sums) {
  switch (chosen_lag_kernel()) {
    case lag_kernel::avx512: return lag_sums_avx512(d, n, m, sums);
    case lag_kernel::avx2: return lag_sums_avx2(d, n, m, sums);
    case lag_kernel::sse2: return lag_sums_sse2(d, n, m, sums);
    case lag_kernel::plain: return lag_sums_plain(d, n, m, sums);
  }
}

}  // namespace quorv
