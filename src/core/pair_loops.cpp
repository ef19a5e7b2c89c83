// The pair loops of the unevenly spaced series: binning the close pairs and
// summing the per-point weights. The vector forms compute a block of
// partners' lags, quotients and products side by side and then make the
// block's additions one partner after another, so every sum keeps the
// order of the plain loops.
#include <cmath>
#include <limits>

#include "core/uneven_series.h"
#include "core/simd/vector_dispatch.h"
#include "core/simd/vector_lanes.h"

namespace quorv::detail {

namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// floor(q) lies in 0 … B exactly when 0 ≤ q < B + 1; both tests are false
// for a q that is not a number, and for such q truncation equals the floor,
// so the conversion to an index that follows is always defined.
bool bin_below(double q, double bound_plus_one) { return q >= 0 && q < bound_plus_one; }

constexpr double bins_end = MAX_BINS + 1.0;

// Row i of the binning from partner j on, one partner at a time.
[[gnu::always_inline]] inline void finish_bin_row(const double* t, const double* dy,
                                                  std::int64_t n, double var, lag_bins bins,
                                                  double* A, std::int64_t* N, std::int64_t i,
                                                  std::int64_t j) {
  const double reach = bins.count * bins.width;
  for (; j < n; ++j) {
    const double lag = t[j] - t[i];
    if (!(lag < reach)) return;
    const double q = lag / bins.width;
    if (!bin_below(q, bins_end)) continue;
    A[static_cast<std::size_t>(q)] += dy[i] * dy[j] / var;
    N[static_cast<std::size_t>(q)] += 1;
  }
}

// Lanes partners at a time while the whole block lies below K·dt; the rest of
// the row, from the first block that reaches out of it, one at a time. For
// finite, non-decreasing times only: then the lags of a row never
// decrease, so the block lies below K·dt when its last lag does, and every
// quotient of such a block is a number from 0 to K, its truncation the
// floor and a bin the arrays hold.
template <int Lanes>
[[gnu::always_inline]] inline void bin_rows(const double* t, const double* dy, std::int64_t n,
                                            double var, lag_bins bins, double* A,
                                            std::int64_t* N) {
  const double reach = bins.count * bins.width;
  for (std::int64_t i = 0; i < n - 1; ++i) {
    const double ti = t[i];
    const double di = dy[i];
    std::int64_t j = i + 1;
    for (; j + Lanes <= n; j += Lanes) {
      const lanes<Lanes> lag = load_lanes<Lanes>(t + j) - ti;
      if (!(lag[Lanes - 1] < reach)) break;
      const lane_indices<Lanes> bin = __builtin_convertvector(lag / bins.width, lane_indices<Lanes>);
      const lanes<Lanes> product = di * load_lanes<Lanes>(dy + j) / var;
      for (int l = 0; l < Lanes; ++l) {
        A[bin[l]] += product[l];
        N[bin[l]] += 1;
      }
    }
    finish_bin_row(t, dy, n, var, bins, A, N, i, j);
  }
}

// Row i of the weights from partner j on, for finite, non-decreasing times
// and dt > 0, so that every quotient is a number from 0 up and the row
// ends at the first beyond J. `wi` is weights[i] so far; gives weights[i].
[[gnu::always_inline]] inline double finish_weight_row(const double* t, std::int64_t n,
                                                       double dt, const double* S,
                                                       double beyond_J, double* weights,
                                                       std::int64_t i, std::int64_t j,
                                                       double wi) {
  for (; j < n; ++j) {
    const double q = (t[j] - t[i]) / dt;
    if (!(q < beyond_J)) break;
    const double s = S[static_cast<std::size_t>(q)];
    weights[j] += s;
    wi += s;
  }
  return wi;
}

// Every row up to its first partner beyond J. weights[i] is summed in a local
// across its row: no other row touches it meanwhile, and every earlier row
// has already added its share, so each weight takes its terms in the order
// of the pairs.
template <int Lanes>
[[gnu::always_inline]] inline void weight_rows(const double* t, std::int64_t n, double dt,
                                               const double* S, int J, double* weights) {
  const double beyond_J = J + 1.0;
  for (std::int64_t i = 0; i < n; ++i) {
    const double ti = t[i];
    double wi = weights[i];
    std::int64_t j = i + 1;
    for (; j + Lanes <= n; j += Lanes) {
      const lanes<Lanes> q = (load_lanes<Lanes>(t + j) - ti) / dt;
      if (!(q[Lanes - 1] < beyond_J)) break;  // the quotients never decrease
      const lane_indices<Lanes> bin = __builtin_convertvector(q, lane_indices<Lanes>);
      lanes<Lanes> s;
      for (int l = 0; l < Lanes; ++l) s[l] = S[bin[l]];
      store_lanes<Lanes>(weights + j, load_lanes<Lanes>(weights + j) + s);
      for (int l = 0; l < Lanes; ++l) wi += s[l];
    }
    weights[i] = finish_weight_row(t, n, dt, S, beyond_J, weights, i, j, wi);
  }
}

// The binning rows in every form: Lanes partners at a time, or one at a
// time in the plain loop.
struct bin_row_family {
  template <int Lanes>
  [[gnu::always_inline]] static void run(const double* t, const double* dy, std::int64_t n,
                                         double var, lag_bins bins, double* A, std::int64_t* N) {
    if constexpr (Lanes == 1) {
      for (std::int64_t i = 0; i < n - 1; ++i) finish_bin_row(t, dy, n, var, bins, A, N, i, i + 1);
    } else {
      bin_rows<Lanes>(t, dy, n, var, bins, A, N);
    }
  }
};

// The weight rows in every form.
struct weight_row_family {
  template <int Lanes>
  [[gnu::always_inline]] static void run(const double* t, std::int64_t n, double dt,
                                         const double* S, int J, double* weights) {
    if constexpr (Lanes == 1) {
      for (std::int64_t i = 0; i < n; ++i)
        weights[i] = finish_weight_row(t, n, dt, S, J + 1.0, weights, i, i + 1, weights[i]);
    } else {
      weight_rows<Lanes>(t, n, dt, S, J, weights);
    }
  }
};

// Whether the times can be walked row by row with an early stop: finite
// and non-decreasing, so that every row's quotients are numbers that never
// decrease.
bool finite_and_rising(const double* t, std::int64_t n) {
  for (std::int64_t k = 0; k < n; ++k)
    if (!std::isfinite(t[k]) || (k > 0 && t[k] < t[k - 1])) return false;
  return true;
}

bool any_not_a_number(const double* t, std::int64_t n) {
  for (std::int64_t k = 0; k < n; ++k)
    if (std::isnan(t[k])) return true;
  return false;
}

// dt = 0 with finite, non-decreasing times: a pair of equal times has the
// quotient 0/0, every other pair an infinite one, beyond J.
void weights_zero_width(const double* t, std::int64_t n, double* weights) {
  for (std::int64_t k = 1; k < n; ++k)
    if (t[k] == t[k - 1]) weights[k] = weights[k - 1] = not_a_number;
}

// Every pair, for times that no row order can be trusted on (infinite
// ones, or a width that is infinite).
void weights_every_pair(const double* t, std::int64_t n, double dt, const bin_sums& S, int J,
                        double* weights) {
  for (std::int64_t i = 0; i < n; ++i) {
    for (std::int64_t j = i + 1; j < n; ++j) {
      const double q = (t[j] - t[i]) / dt;
      if (std::isnan(q)) {
        weights[i] = weights[j] = not_a_number;
        continue;
      }
      const double b = std::floor(q);
      if (!(b >= 0 && b <= J)) continue;
      weights[i] += S[static_cast<std::size_t>(b)];
      weights[j] += S[static_cast<std::size_t>(b)];
    }
  }
}

}  // namespace

void bin_pairs(const double* t, const double* dy, std::int64_t n, double var, lag_bins bins,
               bin_sums& A, bin_counts& N) {
  if (!finite_and_rising(t, n))
    return run_plain<bin_row_family>(t, dy, n, var, bins, A.data(), N.data());
  run_in_form<bin_row_family>(t, dy, n, var, bins, A.data(), N.data());
}

void pair_weights(const double* t, std::int64_t n, double dt, const bin_sums& S,
                  int J, double* weights) {
  for (std::int64_t k = 0; k < n; ++k) weights[k] = 1;
  // A time that is not a number pairs with every point, and a width that
  // is not a number spoils every quotient: every weight is then not a number.
  if (std::isnan(dt) || any_not_a_number(t, n)) {
    for (std::int64_t k = 0; k < n; ++k) weights[k] = not_a_number;
    return;
  }
  if (std::isfinite(dt) && dt >= 0 && finite_and_rising(t, n)) {
    if (dt == 0) return weights_zero_width(t, n, weights);
    return run_in_form<weight_row_family>(t, n, dt, S.data(), J, weights);
  }
  weights_every_pair(t, n, dt, S, J, weights);
}

}  // namespace quorv::detail
