// The raw autocorrelation sums: for each lag, the sum of d(j)·d(j + lag)
// over the deviations d from the mean, accumulated in increasing j.
#pragma once

#include <cstdint>
#include <span>

#include "core/work_threads.h"

namespace quorv::detail {

// sums[i − first] = d[0]·d[i] + d[1]·d[1 + i] + … + d[n − 1 − i]·d[n − 1],
// added one rounded product after another in that order, for every lag
// i = first … last (1 ≤ first ≤ last < n), in the active vector form
// (active_vector_form), on up to `threads` threads (≥ 1; lag_sum_threads of
// them), each taking half blocks of consecutive lags. Every form and every
// number of threads gives the same bits: each lag's sum stays one
// sequence, summed by one thread.
void lag_sums(const double* d, std::int64_t n, std::int64_t first, std::int64_t last,
              double* sums, int threads = 1);

// One series of several whose lags are summed together: its n deviations
// and where its sums go.
struct lag_series {
  const double* d;
  std::int64_t n;
  double* sums;
};

// lag_sums of every series for the lags first … last (last < n of each),
// their blocks of lags handed out together to up to `threads` threads, as
// many as the products of all of them pay for: the walkers or replicas of
// one analysis, none of which alone may pay for a thread. The same bits as
// one series at a time. A caller that sums in rounds passes the threads it
// keeps for them (`kept`); otherwise the threads start and end here.
void lag_sums(std::span<const lag_series> series, std::int64_t first, std::int64_t last,
              int threads, round_threads* kept = nullptr);

// The threads worth starting for `lags` lags of n values: at most
// `threads`, one per half block (lag_block() / 2 lags), and each given at least
// thread_products products (below that, starting a thread costs more than
// it saves).
int lag_sum_threads(std::int64_t n, std::int64_t lags, int threads);

// The products a thread must be given to pay for its start: with 2^23
// (8·10^6, about 0.2 ms at 512 bits) each, 2 to 15 threads started for the
// call sum 1.05 to 1.6 times faster than one, with twice that 1.2 to 2.8
// times; with half of it they are slower (0.7 to 0.9 times).
inline constexpr std::int64_t thread_products = std::int64_t{1} << 23;

// How many consecutive lags one block of the active form sums side by side: a
// caller that stops early loses the least work when it asks for this many at
// a time.
std::int64_t lag_block();

// The widest round of lags that a caller that stops partway (at a window,
// at the end of a run) sums at once: `width`, its round on one thread, or a
// block for each thread worth starting when that is more. Such a caller
// sums its first round of `width` lags on one thread, since most runs end
// within it, and each later round twice as wide as the one before, up to
// this: a long run's wall time falls with the threads, while a short one
// sums at most about twice the lags it needs. A caller that can foresee a
// lag it will need goes that far at once instead, in whole waves
// (lags_filling_threads below), when this is wider than `width`.
std::int64_t lags_per_round(std::int64_t n, int threads, std::int64_t width);

// The lags, `lags` or more, whose items fill every thread that lag_sums
// starts for them over `series` series of `values` values in all: whole
// waves of half blocks, so that a round known to need many lags leaves no
// thread idle in its last wave.
std::int64_t lags_filling_threads(std::int64_t values, std::int64_t series, std::int64_t lags,
                                  int threads);

}  // namespace quorv::detail
