// Autocorrelation sums. The lags are independent of each other, so a block
// of consecutive lags is summed side by side, one vector lane per lag; each
// lane still takes its products in increasing j, one rounded multiply and
// one rounded add at a time, so every sum equals the plain loop's bits.
#include "core/lag_sums.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "core/simd/vector_dispatch.h"
#include "core/simd/vector_lanes.h"
#include "core/work_threads.h"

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

// Lags first … first + L·R − 1 into sums[0 …] (L = Lanes); requires
// first + L·R − 1 < n. Chain r (a vector of L lanes) holds the lags
// first + L·r …; at step u it takes the product of j = u − L·r, whose
// partners d[j + first + L·r …] are d[u + first …] for every chain: one
// unaligned load of partners a step, shared by the R chains, each of which
// multiplies it by its own d[j]. The R independent chains hide the latency
// of the add, and the one shared load keeps the multipliers busy. Chain r
// starts at step L·r (j = 0). From step n − first − (L − 1) on, the
// partners pass d[n − 1] lane by lane: they come from a zero-padded copy of
// the end of d, so no read goes past it, and a lane whose last partner is
// passed takes a zero instead of its product (an infinite d[j] times a
// padding zero would be not-a-number). Adding +0 leaves every sum as it is,
// since a sum that starts at +0 can never become −0. Each lane takes its
// products in increasing j, so every sum equals the plain loop's bits.
template <int Lanes, int R>
[[gnu::always_inline]] inline void sum_lag_block(const double* d, std::int64_t n,
                                                 std::int64_t first, double* sums) {
  lanes<Lanes> acc[R] = {};
  constexpr std::int64_t every_chain = Lanes * (R - 1);  // the first step of the last chain
  const std::int64_t shared_end = n - first - (Lanes - 1);
  for (std::int64_t u = 0; u < every_chain; ++u) {
    const lanes<Lanes> partners = load_lanes<Lanes>(d + u + first);
    for (int r = 0; r < R; ++r)
      if (u >= Lanes * r) acc[r] += d[u - Lanes * r] * partners;
  }
  for (std::int64_t u = every_chain; u < shared_end; ++u) {
    const lanes<Lanes> partners = load_lanes<Lanes>(d + u + first);
    for (int r = 0; r < R; ++r) acc[r] += d[u - Lanes * r] * partners;
  }
  double last[2 * Lanes] = {};
  std::memcpy(last, d + n - (Lanes - 1), (Lanes - 1) * sizeof(double));
  lane_masks<Lanes> lane;
  for (int k = 0; k < Lanes; ++k) lane[k] = k;
  for (int s = 0; s < Lanes - 1; ++s) {
    const lanes<Lanes> partners = load_lanes<Lanes>(last + s);
    const std::int64_t active = Lanes - 1 - s;  // lanes 0 … active − 1 go on
    for (int r = 0; r < R; ++r) {
      const lanes<Lanes> product = d[shared_end + s - Lanes * r] * partners;
      acc[r] += lane < active ? product : lanes<Lanes>{};
    }
  }
  std::memcpy(sums, acc, sizeof acc);
}

// Wide blocks while whole ones fit up to `last`, then half-wide ones (as
// many chains as half a wide block still keeps the adders busy with), then
// one-vector blocks, then the few lags left over on their own.
template <int Lanes, int R>
[[gnu::always_inline]] inline void sum_lag_range(const double* d, std::int64_t n,
                                                 std::int64_t first, std::int64_t last,
                                                 double* sums) {
  for (; first + Lanes * R - 1 <= last; first += Lanes * R, sums += Lanes * R)
    sum_lag_block<Lanes, R>(d, n, first, sums);
  if constexpr (R >= 4) {
    for (; first + Lanes * (R / 2) - 1 <= last; first += Lanes * (R / 2), sums += Lanes * (R / 2))
      sum_lag_block<Lanes, R / 2>(d, n, first, sums);
  }
  for (; first + Lanes - 1 <= last; first += Lanes, sums += Lanes)
    sum_lag_block<Lanes, 1>(d, n, first, sums);
  for (; first <= last; ++first) *sums++ = lag_sum(d, n, first);
}

// Independent chains per block: 16 vector registers with SSE2 and AVX2, 32
// with AVX-512 and NEON; twelve chains cover the latency of the add at
// every width.
constexpr int chains_for(int lanes) { return lanes == 8 ? 16 : 12; }

// The lag sums in every form: the plain loop, or blocks of lags side by side.
struct lag_sum_family {
  template <int Lanes>
  [[gnu::always_inline]] static void run(const double* d, std::int64_t n, std::int64_t first,
                                         std::int64_t last, double* sums) {
    if constexpr (Lanes == 1)
      lag_sums_plain(d, n, first, last, sums);
    else
      sum_lag_range<Lanes, chains_for(Lanes)>(d, n, first, last, sums);
  }
};

}  // namespace

std::int64_t lag_block() {
  const int lanes = lanes_of(active_vector_form());
  return lanes == 1 ? 1 : lanes * chains_for(lanes);
}

namespace {

// The lags of one thread's item: half a block, which sums about as fast
// per lag as a whole one and gives a round of few blocks twice the threads.
std::int64_t thread_item() { return std::max<std::int64_t>(1, lag_block() / 2); }

// The threads that `lags` lags of `values` values in all pay for, at most
// `threads` and `items`: in double, since the products of a round as wide
// as the longest window of a long series can pass 2^63.
int round_workers(std::int64_t values, std::int64_t lags, std::int64_t items, int threads) {
  const double paying = static_cast<double>(values) * static_cast<double>(lags) /
                        static_cast<double>(thread_products);
  const double workers =
      std::min({static_cast<double>(threads), static_cast<double>(items), paying});
  return workers >= 1 ? static_cast<int>(workers) : 1;
}

}  // namespace

int lag_sum_threads(std::int64_t n, std::int64_t lags, int threads) {
  const std::int64_t block = thread_item();
  return round_workers(n, lags, (lags + block - 1) / block, threads);
}

std::int64_t lags_per_round(std::int64_t n, int threads, std::int64_t width) {
  const std::int64_t block = lag_block();
  const int workers = lag_sum_threads(n, block * threads, threads);
  // No more lags than the values hold, however many threads are asked for.
  return workers > 1 ? std::max(width, std::min(block * workers, n)) : width;
}

namespace {

std::int64_t ceiling_of(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

}  // namespace

std::int64_t lags_filling_threads(std::int64_t values, std::int64_t series, std::int64_t lags,
                                  int threads) {
  const std::int64_t item = thread_item();
  const std::int64_t items = series * ceiling_of(lags, item);
  // The threads that the products pay for, however few items there are.
  const int workers = round_workers(values, lags, std::int64_t{threads}, threads);
  const std::int64_t filled = ceiling_of(items, workers) * workers;
  return ceiling_of(filled, series) * item;
}

void lag_sums(std::span<const lag_series> series, std::int64_t first, std::int64_t last,
              int threads, round_threads* kept) {
  const std::int64_t lags = last - first + 1;
  std::int64_t values = 0;
  for (const lag_series& s : series) values += s.n;
  const std::int64_t block = thread_item();
  const std::int64_t blocks = (lags + block - 1) / block;
  const auto items = static_cast<std::int64_t>(series.size()) * blocks;
  const int workers = round_workers(values, lags, items, threads);
  if (workers == 1) {
    for (const lag_series& s : series) run_in_form<lag_sum_family>(s.d, s.n, first, last, s.sums);
    return;
  }
  const auto sum_item = [&](int, std::int64_t item) {
    const lag_series& s = series[static_cast<std::size_t>(item / blocks)];
    const std::int64_t offset = item % blocks * block;
    run_in_form<lag_sum_family>(s.d, s.n, first + offset, std::min(last, first + offset + block - 1),
                                s.sums + offset);
  };
  if (kept != nullptr)
    kept->run(workers, items, sum_item);
  else
    run_on_call_threads(workers, items, sum_item);
}

void lag_sums(const double* d, std::int64_t n, std::int64_t first, std::int64_t last,
              double* sums, int threads) {
  const std::int64_t lags = last - first + 1;
  const int workers = lag_sum_threads(n, lags, threads);
  if (workers == 1) return run_in_form<lag_sum_family>(d, n, first, last, sums);
  // One item of lags at a time, handed out as the threads come free, so
  // that a thread the system holds back delays the others by one item at most.
  const std::int64_t block = thread_item();
  const std::int64_t blocks = (lags + block - 1) / block;
  run_on_call_threads(workers, blocks, [&](int, std::int64_t k) {
    const std::int64_t from = first + k * block;
    run_in_form<lag_sum_family>(d, n, from, std::min(last, from + block - 1), sums + k * block);
  });
}

}  // namespace quorv::detail
