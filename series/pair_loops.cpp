// The pair loops of the unevenly spaced analysis. The fast loops compute the
// lags, quotients and products of a block of partners side by side in vector
// registers and then apply the block's additions one partner after another,
// so every sum keeps the order of the plain loops.
#include "series/pair_loops.h"

#include <immintrin.h>

#include <cmath>

namespace quorv {

namespace {

// Whether the floor of a lag quotient names a bin the arrays hold. False for
// values that are not numbers, so the conversion to int that follows is
// always defined.
bool within_bins(double b) { return b >= 0 && b <= MAX_BINS; }

// Whether the floor of a lag quotient is a number from 0 to 2^31 − 1.
bool within_int(double b) { return b >= 0 && b <= 2147483647.0; }

// The fast loops test quotients q instead of their floors: floor(q) lies in
// 0 … B exactly when 0 ≤ q < B + 1, both tests are false for a q that is not
// a number, and for such q truncation to int equals the floor.
bool bin_at_most(double q, double bound_plus_one) { return q >= 0 && q < bound_plus_one; }

// Finishes row i of the binning from partner j on, one partner at a time.
inline void finish_bin_row(const double* t, const double* dy, int n, double var, double reach,
                           double dt, double* A, std::int64_t* N, int i, int j) {
  const double bins_end = MAX_BINS + 1.0;
  for (; j < n; ++j) {
    const double lag = t[j] - t[i];
    if (!(lag < reach)) return;
    const double q = lag / dt;
    if (!bin_at_most(q, bins_end)) continue;
    A[static_cast<int>(q)] += dy[i] * dy[j] / var;
    N[static_cast<int>(q)] += 1;
  }
}

// The additions of one block of L partners, in partner order. `held` has
// bit l set when partner l's bin b[l] lies within the arrays.
template <int L>
inline void add_bin_block(unsigned held, const int* b, const double* product, double* A,
                          std::int64_t* N) {
  for (int l = 0; l < L; ++l) {
    if ((held >> l & 1) == 0) continue;
    A[b[l]] += product[l];
    N[b[l]] += 1;
  }
}

// Finishes row i of the weights from partner j on, one partner at a time;
// `wi` is W[i] so far. Gives W[i].
inline double finish_weight_row(const double* t, int n, double dt, const double* S,
                                double beyond_J, double* W, int i, int j, double wi) {
  for (; j < n; ++j) {
    const double q = (t[j] - t[i]) / dt;
    if (!bin_at_most(q, beyond_J)) break;
    const double s = S[static_cast<int>(q)];
    W[j] += s;
    wi += s;
  }
  return wi;
}

// W[i] += s[0], s[1], … in partner order.
template <int L>
inline double add_in_order(double wi, const double* s) {
  for (int l = 0; l < L; ++l) wi += s[l];
  return wi;
}

void fill_ones(double* W, int n) {
  for (int k = 0; k < n; ++k) W[k] = 1;
}

// Each fast kernel runs a row in blocks of L partners while the whole block
// passes the row's test, computing the block's lags, quotients and products
// in one vector register each, and hands the rest of the row to the scalar
// finish. W[i] is summed in a register across its row: no other row
// touches it meanwhile, and every earlier row has already added its share.

__attribute__((target("avx512f")))
void bin_pairs_avx512(const double* t, const double* dy, int n, double var, lag_bins bins,
                      double* A, std::int64_t* N) {
  const double reach = bins.count * bins.width;
  const __m512d v_reach = _mm512_set1_pd(reach);
  const __m512d v_dt = _mm512_set1_pd(bins.width);
  const __m512d v_var = _mm512_set1_pd(var);
  const __m512d v_zero = _mm512_setzero_pd();
  const __m512d v_end = _mm512_set1_pd(MAX_BINS + 1.0);
  alignas(64) double product[8];
  alignas(32) int b[8];
  for (int i = 0; i < n - 1; ++i) {
    const __m512d v_ti = _mm512_set1_pd(t[i]);
    const __m512d v_di = _mm512_set1_pd(dy[i]);
    int j = i + 1;
    for (; j + 8 <= n; j += 8) {
      const __m512d lag = _mm512_sub_pd(_mm512_loadu_pd(t + j), v_ti);
      if (_mm512_cmp_pd_mask(lag, v_reach, _CMP_LT_OQ) != 0xFF) break;
      const __m512d q = _mm512_div_pd(lag, v_dt);
      _mm512_store_pd(product, _mm512_div_pd(_mm512_mul_pd(v_di, _mm512_loadu_pd(dy + j)), v_var));
      const __mmask8 held = _mm512_cmp_pd_mask(q, v_zero, _CMP_GE_OQ) &
                            _mm512_cmp_pd_mask(q, v_end, _CMP_LT_OQ);
      _mm256_store_si256(reinterpret_cast<__m256i*>(b),
                         _mm512_maskz_cvttpd_epi32(held, q));
      add_bin_block<8>(held, b, product, A, N);
    }
    finish_bin_row(t, dy, n, var, reach, bins.width, A, N, i, j);
  }
}

__attribute__((target("avx2")))
void bin_pairs_avx2(const double* t, const double* dy, int n, double var, lag_bins bins,
                    double* A, std::int64_t* N) {
  const double reach = bins.count * bins.width;
  const __m256d v_reach = _mm256_set1_pd(reach);
  const __m256d v_dt = _mm256_set1_pd(bins.width);
  const __m256d v_var = _mm256_set1_pd(var);
  const __m256d v_zero = _mm256_setzero_pd();
  const __m256d v_end = _mm256_set1_pd(MAX_BINS + 1.0);
  alignas(32) double product[4];
  alignas(16) int b[4];
  for (int i = 0; i < n - 1; ++i) {
    const __m256d v_ti = _mm256_set1_pd(t[i]);
    const __m256d v_di = _mm256_set1_pd(dy[i]);
    int j = i + 1;
    for (; j + 4 <= n; j += 4) {
      const __m256d lag = _mm256_sub_pd(_mm256_loadu_pd(t + j), v_ti);
      if (_mm256_movemask_pd(_mm256_cmp_pd(lag, v_reach, _CMP_LT_OQ)) != 0xF) break;
      const __m256d q = _mm256_div_pd(lag, v_dt);
      _mm256_store_pd(product, _mm256_div_pd(_mm256_mul_pd(v_di, _mm256_loadu_pd(dy + j)), v_var));
      const __m256d held = _mm256_and_pd(_mm256_cmp_pd(q, v_zero, _CMP_GE_OQ),
                                         _mm256_cmp_pd(q, v_end, _CMP_LT_OQ));
      _mm_store_si128(reinterpret_cast<__m128i*>(b), _mm256_cvttpd_epi32(_mm256_and_pd(held, q)));
      add_bin_block<4>(static_cast<unsigned>(_mm256_movemask_pd(held)), b, product, A, N);
    }
    finish_bin_row(t, dy, n, var, reach, bins.width, A, N, i, j);
  }
}

void bin_pairs_sse2(const double* t, const double* dy, int n, double var, lag_bins bins,
                    double* A, std::int64_t* N) {
  const double reach = bins.count * bins.width;
  const __m128d v_reach = _mm_set1_pd(reach);
  const __m128d v_dt = _mm_set1_pd(bins.width);
  const __m128d v_var = _mm_set1_pd(var);
  const __m128d v_zero = _mm_setzero_pd();
  const __m128d v_end = _mm_set1_pd(MAX_BINS + 1.0);
  alignas(16) double product[2];
  alignas(16) int b[4];
  for (int i = 0; i < n - 1; ++i) {
    const __m128d v_ti = _mm_set1_pd(t[i]);
    const __m128d v_di = _mm_set1_pd(dy[i]);
    int j = i + 1;
    for (; j + 2 <= n; j += 2) {
      const __m128d lag = _mm_sub_pd(_mm_loadu_pd(t + j), v_ti);
      if (_mm_movemask_pd(_mm_cmplt_pd(lag, v_reach)) != 0x3) break;
      const __m128d q = _mm_div_pd(lag, v_dt);
      _mm_store_pd(product, _mm_div_pd(_mm_mul_pd(v_di, _mm_loadu_pd(dy + j)), v_var));
      const __m128d held = _mm_and_pd(_mm_cmpge_pd(q, v_zero), _mm_cmplt_pd(q, v_end));
      _mm_store_si128(reinterpret_cast<__m128i*>(b), _mm_cvttpd_epi32(_mm_and_pd(held, q)));
      add_bin_block<2>(static_cast<unsigned>(_mm_movemask_pd(held)), b, product, A, N);
    }
    finish_bin_row(t, dy, n, var, reach, bins.width, A, N, i, j);
  }
}

__attribute__((target("avx512f")))
void pair_weights_avx512(const double* t, int n, double dt, const double* S, int J, double* W) {
  const double beyond_J = J + 1.0;
  const __m512d v_dt = _mm512_set1_pd(dt);
  const __m512d v_zero = _mm512_setzero_pd();
  const __m512d v_beyond = _mm512_set1_pd(beyond_J);
  alignas(64) double s[8];
  fill_ones(W, n);
  for (int i = 0; i < n; ++i) {
    const __m512d v_ti = _mm512_set1_pd(t[i]);
    double wi = W[i];
    int j = i + 1;
    for (; j + 8 <= n; j += 8) {
      const __m512d q = _mm512_div_pd(_mm512_sub_pd(_mm512_loadu_pd(t + j), v_ti), v_dt);
      const __mmask8 held = _mm512_cmp_pd_mask(q, v_zero, _CMP_GE_OQ) &
                            _mm512_cmp_pd_mask(q, v_beyond, _CMP_LT_OQ);
      if (held != 0xFF) break;
      const __m512d gathered = _mm512_mask_i32gather_pd(
          v_zero, 0xFF, _mm512_maskz_cvttpd_epi32(0xFF, q), S, 8);
      _mm512_storeu_pd(W + j, _mm512_add_pd(_mm512_loadu_pd(W + j), gathered));
      _mm512_store_pd(s, gathered);
      wi = add_in_order<8>(wi, s);
    }
    W[i] = finish_weight_row(t, n, dt, S, beyond_J, W, i, j, wi);
  }
}

__attribute__((target("avx2")))
void pair_weights_avx2(const double* t, int n, double dt, const double* S, int J, double* W) {
  const double beyond_J = J + 1.0;
  const __m256d v_dt = _mm256_set1_pd(dt);
  const __m256d v_zero = _mm256_setzero_pd();
  const __m256d v_beyond = _mm256_set1_pd(beyond_J);
  alignas(32) double s[4];
  fill_ones(W, n);
  for (int i = 0; i < n; ++i) {
    const __m256d v_ti = _mm256_set1_pd(t[i]);
    double wi = W[i];
    int j = i + 1;
    for (; j + 4 <= n; j += 4) {
      const __m256d q = _mm256_div_pd(_mm256_sub_pd(_mm256_loadu_pd(t + j), v_ti), v_dt);
      const __m256d held = _mm256_and_pd(_mm256_cmp_pd(q, v_zero, _CMP_GE_OQ),
                                         _mm256_cmp_pd(q, v_beyond, _CMP_LT_OQ));
      if (_mm256_movemask_pd(held) != 0xF) break;
      const __m256d gathered =
          _mm256_mask_i32gather_pd(v_zero, S, _mm256_cvttpd_epi32(q), held, 8);
      _mm256_storeu_pd(W + j, _mm256_add_pd(_mm256_loadu_pd(W + j), gathered));
      _mm256_store_pd(s, gathered);
      wi = add_in_order<4>(wi, s);
    }
    W[i] = finish_weight_row(t, n, dt, S, beyond_J, W, i, j, wi);
  }
}

void pair_weights_sse2(const double* t, int n, double dt, const double* S, int J, double* W) {
  const double beyond_J = J + 1.0;
  const __m128d v_dt = _mm_set1_pd(dt);
  const __m128d v_zero = _mm_setzero_pd();
  const __m128d v_beyond = _mm_set1_pd(beyond_J);
  alignas(16) int b[4];
  fill_ones(W, n);
  for (int i = 0; i < n; ++i) {
    const __m128d v_ti = _mm_set1_pd(t[i]);
    double wi = W[i];
    int j = i + 1;
    for (; j + 2 <= n; j += 2) {
      const __m128d q = _mm_div_pd(_mm_sub_pd(_mm_loadu_pd(t + j), v_ti), v_dt);
      const __m128d held = _mm_and_pd(_mm_cmpge_pd(q, v_zero), _mm_cmplt_pd(q, v_beyond));
      if (_mm_movemask_pd(held) != 0x3) break;
      _mm_store_si128(reinterpret_cast<__m128i*>(b), _mm_cvttpd_epi32(q));
      const __m128d gathered = _mm_set_pd(S[b[1]], S[b[0]]);
      _mm_storeu_pd(W + j, _mm_add_pd(_mm_loadu_pd(W + j), gathered));
      wi += S[b[0]];
      wi += S[b[1]];
    }
    W[i] = finish_weight_row(t, n, dt, S, beyond_J, W, i, j, wi);
  }
}


}  // namespace

void bin_pairs_plain(const double* t, const double* dy, int n, double var, lag_bins bins,
                     bin_sums& A, bin_counts& N) {
  const double reach = bins.count * bins.width;
  for (int i = 0; i < n - 1; ++i) {
    for (int j = i + 1; j < n; ++j) {
      const double lag = t[j] - t[i];
      if (!(lag < reach)) break;
      const double b = std::floor(lag / bins.width);
      if (!within_bins(b)) continue;
      A[static_cast<int>(b)] += dy[i] * dy[j] / var;
      N[static_cast<int>(b)] += 1;
    }
  }
}

void bin_pairs_at(vector_width width, const double* t, const double* dy, int n, double var,
                  lag_bins bins, bin_sums& A, bin_counts& N) {
  switch (width) {
    case vector_width::avx512:
      return bin_pairs_avx512(t, dy, n, var, bins, A.data(), N.data());
    case vector_width::avx2:
      return bin_pairs_avx2(t, dy, n, var, bins, A.data(), N.data());
    case vector_width::sse2:
      return bin_pairs_sse2(t, dy, n, var, bins, A.data(), N.data());
  }
}

void bin_pairs(const double* t, const double* dy, int n, double var, lag_bins bins,
               bin_sums& A, bin_counts& N) {
  bin_pairs_at(widest_vector_width(), t, dy, n, var, bins, A, N);
}

void pair_weights_plain(const double* t, int n, double dt, const bin_sums& S, int J,
                        double* W) {
  fill_ones(W, n);
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      const double b = std::floor((t[j] - t[i]) / dt);
      if (!within_int(b)) continue;  // counts as beyond J
      if (static_cast<int>(b) <= J) {
        W[i] += S[static_cast<int>(b)];
        W[j] += S[static_cast<int>(b)];
      }
    }
  }
}

void pair_weights_at(vector_width width, const double* t, int n, double dt, const bin_sums& S,
                     int J, double* W) {
  switch (width) {
    case vector_width::avx512:
      return pair_weights_avx512(t, n, dt, S.data(), J, W);
    case vector_width::avx2:
      return pair_weights_avx2(t, n, dt, S.data(), J, W);
    case vector_width::sse2:
      return pair_weights_sse2(t, n, dt, S.data(), J, W);
  }
}

void pair_weights(const double* t, int n, double dt, const bin_sums& S, int J, double* W) {
  pair_weights_at(widest_vector_width(), t, n, dt, S, J, W);
}

}  // namespace quorv
