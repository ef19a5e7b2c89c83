// Autocorrelation sums. The lags are independent of each other, so a block
// of consecutive lags is summed side by side, one vector lane per lag; each
// lane still takes its products in increasing j, one rounded multiply and
// one rounded add at a time, so every sum equals the plain loop's bits.
#include "series/autocorrelation.h"

#include <cstddef>
#include <cstring>
#include <memory>

#include "series/vector_dispatch.h"
#include "series/vector_lanes.h"

namespace quorv::detail {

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

// Where a block finds the partners d[q], d[q + 1], … of its first lag
// vector, and how far the next vector's partners lie: straight in d, with
// loads that mostly straddle two cache lines.
template <int Lanes>
struct partners_in_place {
  static constexpr std::int64_t step = Lanes;
  const double* d;
  const double* at(std::int64_t q) const { return d + q; }
};

// The same partners from L = Lanes shifted copies of d, interleaved a
// vector at a time: vector s of group b holds d[L·b + s], …, d[L·b + s + L − 1],
// so that the L partners from q on stand at L·q, on a 64-byte boundary, and
// the next vector's L·L further on. A 512-bit load that straddles two cache lines
// costs two, and without the copies seven loads in eight do.
template <int Lanes>
struct partners_interleaved {
  static constexpr std::int64_t step = Lanes * Lanes;
  const double* copies;
  const double* at(std::int64_t q) const { return copies + Lanes * q; }
};

// The interleaved copies of d in `storage`, zero past its end; gives where
// they start (aligned to a vector).
template <int Lanes>
double* make_interleaved_copies(const double* d, std::int64_t n, std::vector<double>& storage) {
  const std::int64_t groups = (n + Lanes - 1) / Lanes + 1;
  storage.assign(static_cast<std::size_t>(groups * Lanes * Lanes + Lanes), 0.0);
  void* start = storage.data();
  std::size_t room = storage.size() * sizeof(double);
  auto* copies = static_cast<double*>(std::align(Lanes * sizeof(double), 1, start, room));
  for (std::int64_t q = 0; q < n; ++q)
    for (std::int64_t k = 0; k < Lanes && q + k < n; ++k) copies[Lanes * q + k] = d[q + k];
  return copies;
}

// Lags first … first + L·R − 1 into sums[0 …] (L = Lanes); requires
// first + L·R − 1 < n. Up to j = shared_end − 1 every lag of the block has
// its partner d[j + lag], and R vectors of L lanes take one product each per
// j, R independent chains that hide the latency of the add. The L·R − 1 j's
// after that form a triangle: at each, the lags whose last partner is passed
// take a zero instead of their product (an infinite d[j] times a padding
// zero would be not-a-number). Adding +0 leaves every sum as it is, since a
// sum that starts at +0 can never become −0. The partners of the triangle
// come from a zero-padded copy of the end of d, so no read goes past
// d[n − 1].
template <int Lanes, int R, class Partners>
[[gnu::always_inline]] inline void sum_lag_block(const double* d, std::int64_t n,
                                                 std::int64_t first, const Partners& source,
                                                 double* sums) {
  constexpr int lags = Lanes * R;
  lanes<Lanes> acc[R] = {};
  const std::int64_t shared_end = n - first - (lags - 1);
  for (std::int64_t j = 0; j < shared_end; ++j) {
    const double dj = d[j];
    const double* partners = source.at(j + first);
    for (int r = 0; r < R; ++r) acc[r] += dj * load_lanes<Lanes>(partners + r * Partners::step);
  }
  double last[2 * lags] = {};
  std::memcpy(last, d + n - (lags - 1), (lags - 1) * sizeof(double));
  lane_masks<Lanes> lane;
  for (int k = 0; k < Lanes; ++k) lane[k] = k;
  for (int s = 0; s < lags - 1; ++s) {
    const double dj = d[shared_end + s];
    const std::int64_t active = lags - 1 - s;  // lanes 0 … active − 1 go on
    for (int r = 0; r < R; ++r) {
      const lanes<Lanes> product = dj * load_lanes<Lanes>(last + s + r * Lanes);
      acc[r] += lane + r * Lanes < active ? product : lanes<Lanes>{};
    }
  }
  std::memcpy(sums, acc, sizeof acc);
}

// Wide blocks while whole ones fit up to `last`, then half-wide ones (as
// many chains as half a wide block still keeps the adders busy with), then
// one-vector blocks, then the few lags left over on their own.
template <int Lanes, int R, class Partners>
[[gnu::always_inline]] inline void sum_lag_range(const double* d, std::int64_t n,
                                                 std::int64_t first, std::int64_t last,
                                                 const Partners& source, double* sums) {
  for (; first + Lanes * R - 1 <= last; first += Lanes * R, sums += Lanes * R)
    sum_lag_block<Lanes, R>(d, n, first, source, sums);
  if constexpr (R >= 4) {
    for (; first + Lanes * (R / 2) - 1 <= last; first += Lanes * (R / 2), sums += Lanes * (R / 2))
      sum_lag_block<Lanes, R / 2>(d, n, first, source, sums);
  }
  for (; first + Lanes - 1 <= last; first += Lanes, sums += Lanes)
    sum_lag_block<Lanes, 1>(d, n, first, source, sums);
  for (; first <= last; ++first) *sums++ = lag_sum(d, n, first);
}

// Independent chains per block: 16 vector registers with SSE2 and AVX2, 32
// with AVX-512 and NEON; twelve chains cover the latency of the add at
// every width.
constexpr int chains_for(int lanes) { return lanes == 8 ? 16 : 12; }

// The lag sums in every form: the plain loop, or blocks of lags side by
// side, from the interleaved copies when `copies` is not null (512 bits only).
struct lag_sum_family {
  template <int Lanes>
  [[gnu::always_inline]] static void run(const double* d, std::int64_t n, std::int64_t first,
                                         std::int64_t last, const double* copies, double* sums) {
    if constexpr (Lanes == 1) {
      lag_sums_plain(d, n, first, last, sums);
    } else {
      constexpr int chains = chains_for(Lanes);
      if constexpr (Lanes == 8) {
        if (copies != nullptr)
          return sum_lag_range<8, chains>(d, n, first, last, partners_interleaved<8>{copies},
                                          sums);
      }
      sum_lag_range<Lanes, chains>(d, n, first, last, partners_in_place<Lanes>{d}, sums);
    }
  }
};

// The copies pay from about this many lags on: building them costs about
// as much as summing a few blocks in place (measured at n = 100001; at
// small n both are cheap).
constexpr std::int64_t lags_before_copies = 1024;

// Eight copies are eight times the series: beyond 2^20 values (64 MiB of
// copies) the partners are read in place, a run that long being bound by
// its O(n²) sums anyway.
constexpr std::int64_t longest_copied = std::int64_t{1} << 20;

}  // namespace

std::int64_t lag_block(vector_form form) {
  const int lanes = lanes_of(form);
  return lanes == 1 ? 1 : lanes * chains_for(lanes);
}

lag_series::lag_series(vector_form form, const double* d, std::int64_t n)
    : form_(form), d_(d), n_(n) {}

void lag_series::sum(std::int64_t first, std::int64_t last, double* sums) {
  lags_summed_ += last - first + 1;
  if (form_ == vector_form::v512 && copies_.empty() && lags_summed_ >= lags_before_copies &&
      n_ <= longest_copied)
    aligned_ = make_interleaved_copies<8>(d_, n_, copies_);
  run_in_form<lag_sum_family>(form_, d_, n_, first, last, aligned_, sums);
}

void lag_sums(vector_form form, const double* d, std::int64_t n, std::int64_t first,
              std::int64_t last, double* sums) {
  lag_series(form, d, n).sum(first, last, sums);
}

}  // namespace quorv::detail
