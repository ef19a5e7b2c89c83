// Continued lag sums: a block of lags side by side, one vector lane per lag,
// each lane taking its products in increasing i from the sum it had, as the
// plain loop does; where some lags of a block have no pair (the first and
// last few i), those lanes add +0, which leaves any sum that began at +0 as
// it is.
#include "core/continued_lag_sums.h"

#include <algorithm>
#include <cstring>

#include "core/simd/vector_dispatch.h"
#include "core/simd/vector_lanes.h"

namespace quorv::detail {

namespace {

void continued_plain(const double* a, const double* b, std::int64_t h, std::int64_t m,
                     std::int64_t first, std::int64_t last, double* sums) {
  for (std::int64_t t = first; t <= last; ++t) {
    double sum = sums[t - first];
    for (std::int64_t i = std::max<std::int64_t>(0, h - t); i < h + m - t; ++i)
      sum += a[i] * b[i + t];
    sums[t - first] = sum;
  }
}

// Lags t0 … t0 + L·R − 1 (L = Lanes) into sums[0 …]. Chain r (a vector
// of L lanes) holds the lags t0 + L·r …; at step u it takes the pair of
// i = u − L·r, whose partners b[i + t0 + L·r …] are b[u + t0 …] for every
// chain: one unaligned load of partners a step, shared by the R chains.
// A lane takes its pair where the partner is one of the new values, which
// is the same lanes for every chain at a step: all of them in the middle
// steps, a mask at the first and last few, and a chain starts at i = 0.
template <int Lanes, int R>
[[gnu::always_inline]] inline void continue_lag_block(const double* a, const double* b,
                                                      std::int64_t h, std::int64_t m,
                                                      std::int64_t t0, double* sums) {
  lanes<Lanes> acc[R];
  std::memcpy(acc, sums, sizeof acc);
  lane_masks<Lanes> lane;
  for (int k = 0; k < Lanes; ++k) lane[k] = k;
  const auto masked = [&](std::int64_t u) {
    const lane_masks<Lanes> j = lane + (u + t0);
    const lane_masks<Lanes> new_partner = (j >= h) & (j < h + m);
    const lanes<Lanes> partners = load_lanes<Lanes>(b + u + t0);
    for (int r = 0; r < R; ++r) {
      if (u < Lanes * r) continue;
      const lanes<Lanes> product = a[u - Lanes * r] * partners;
      acc[r] += new_partner ? product : lanes<Lanes>{};
    }
  };
  constexpr std::int64_t every_chain = Lanes * (R - 1);  // the first step of the last chain
  const std::int64_t begin = std::max<std::int64_t>(0, h - t0 - (Lanes - 1));
  const std::int64_t main_begin = std::max({every_chain, h - t0, begin});
  const std::int64_t main_end = h + m - t0 - (Lanes - 1);
  const std::int64_t end = h + m - t0;
  std::int64_t u = begin;
  for (; u < std::min(main_begin, end); ++u) masked(u);
  for (; u < main_end; ++u) {
    const lanes<Lanes> partners = load_lanes<Lanes>(b + u + t0);
    for (int r = 0; r < R; ++r) acc[r] += a[u - Lanes * r] * partners;
  }
  for (; u < end; ++u) masked(u);
  std::memcpy(sums, acc, sizeof acc);
}

template <int Lanes, int R>
[[gnu::always_inline]] inline void continue_lag_range(const double* a, const double* b,
                                                      std::int64_t h, std::int64_t m,
                                                      std::int64_t first, std::int64_t last,
                                                      double* sums) {
  for (; first + Lanes * R - 1 <= last; first += Lanes * R, sums += Lanes * R)
    continue_lag_block<Lanes, R>(a, b, h, m, first, sums);
  if constexpr (R >= 4) {
    for (; first + Lanes * (R / 2) - 1 <= last; first += Lanes * (R / 2), sums += Lanes * (R / 2))
      continue_lag_block<Lanes, R / 2>(a, b, h, m, first, sums);
  }
  for (; first + Lanes - 1 <= last; first += Lanes, sums += Lanes)
    continue_lag_block<Lanes, 1>(a, b, h, m, first, sums);
  if (first <= last) continued_plain(a, b, h, m, first, last, sums);
}

struct continued_lag_sum_family {
  template <int Lanes>
  [[gnu::always_inline]] static void run(const double* a, const double* b, std::int64_t h,
                                         std::int64_t m, std::int64_t first, std::int64_t last,
                                         double* sums) {
    if constexpr (Lanes == 1)
      continued_plain(a, b, h, m, first, last, sums);
    else
      continue_lag_range<Lanes, (Lanes == 8 ? 16 : 12)>(a, b, h, m, first, last, sums);
  }
};

}  // namespace

void continued_lag_sums(const double* a, const double* b, std::int64_t h,
                        std::int64_t m, std::int64_t first, std::int64_t last, double* sums) {
  run_in_form<continued_lag_sum_family>(a, b, h, m, first, last, sums);
}

}  // namespace quorv::detail
