// The lag sums of one or several observables fed value by value: mergeable
// with the accumulator of the segment that follows, serialisable, and the
// centred lag sums Γ(t) formed from it as exactly as from the values.
//
// How the sums are kept. Values arrive in segments: the values added since
// the accumulator was made or last merged. Within a segment, the lag sums
// are plain double sums of the values shifted by the segment's first value
// c (y = x − c), each lag's products added in the order of the stream, so
// that their size is that of the fluctuations, not of the values. When a
// segment ends (a merge, or the centred sums asked for) its sums are
// carried over into exact sums of the raw products:
//   Σ x_α,i·x_β,i+t = D(t) + c_β·P_α(t) + c_α·Q_β(t) − (n − t)·c_α·c_β,
// D the shifted sums, P and Q the segment's exact sums of x without its
// last and first t values; the pairs across a seam are added as exact
// products from the last L values of the earlier part and the first L of
// the later one. The exact sums make the result of a fixed segmentation
// the same bits in any order of merging. The centred sums are then formed
// exactly with the caller's means m:
//   Σ (x_α,i − m_α)(x_β,i+t − m_β) = S(t) − m_β·P_α(t) − m_α·Q_β(t) + (N − t)·m_α·m_β
// and rounded once. The shifted sums take y as x − c rounded, which is
// exact whenever x lies within a factor 2 of c (a series far from zero);
// otherwise the rounding is of the size of y's, as a centred sum's own.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/blocking.h"
#include "core/exact_sum.h"

namespace quorv::detail {

class lag_accumulator {
 public:
  // Lags 0 … max_lag (≥ 1) of `observables` (≥ 1) observables; throws
  // std::invalid_argument outside those ranges or when the sums would not
  // fit in memory.
  lag_accumulator(std::int64_t max_lag, std::int64_t observables);

  // `samples` samples: observable α of sample k at
  // data[k·sample_stride + α·observable_stride]. No allocation.
  void add(const double* data, std::int64_t samples, std::int64_t sample_stride,
           std::int64_t observable_stride);

  // Room for the first L values of the series and of the segment, the last
  // L and every level of the blocking, which a copy of an accumulator of
  // fewer values lacks: with it, add never allocates (every constructor and
  // the byte form make it).
  void reserve_room();

  // Appends `later`, the accumulator of the values that follow this one's;
  // std::invalid_argument when its lags or observables differ.
  void merge(const lag_accumulator& later);

  // The versioned, checked byte form, and back; a buffer that is cut short,
  // altered, of another version or not of this kind throws
  // std::invalid_argument.
  std::vector<unsigned char> serialised() const;
  static lag_accumulator deserialised(std::span<const unsigned char> bytes);
  // The most bytes serialised() gives for these sizes (however many values).
  static std::size_t largest_serialised_size(std::int64_t max_lag, std::int64_t observables);
  // The check at the end of the byte form: an FNV-1a hash of the bytes
  // before it (for a fuzzer that alters the rest and keeps it valid).
  static std::uint64_t byte_form_hash(std::span<const unsigned char> bytes);

  std::int64_t count() const { return closed_count_ + segment_count_; }
  std::int64_t max_lag() const { return max_lag_; }
  std::int64_t observables() const { return observables_; }

  // The exact sum of the values of observable α.
  exact_sum total(std::int64_t alpha) const;

  // C[(α·p + β)·(last + 1) + t] =
  //   2^−(e_α + e_β)·Σ_{i=1}^{N−t} (x_α,i − μ_α)(x_β,i+t − μ_β), μ_α = means[α] + corrections[α],
  // exactly, then rounded once, for t = 0 … last ≤ min(max_lag, count − 1);
  // e_α = exponents[α], the scale that keeps the squares within range.
  std::vector<double> centred_sums(std::span<const double> means,
                                   std::span<const double> corrections,
                                   std::span<const int> exponents, std::int64_t last) const;

  // The largest |x| of observable α (0 for none; not-a-number values left out).
  double largest_magnitude(std::int64_t alpha) const;

  // Whether observable α's running sums hold its fluctuations: the shifted
  // lag sums and the blocking's sums are plain doubles of the values
  // shifted by a first value, so values beyond 2^470 (about 3·10^141) would
  // let their squares over 2^62 values overflow, and values whose largest
  // is below 2^-450 (about 3·10^-136) would put the squares of fluctuations
  // of a unit in their last place below the normal range. Outside, no figure
  // of the accumulator is formed.
  bool running_sums_hold(std::int64_t alpha) const;

  // The blocking of observable α's values.
  blocking_accumulator blocking(std::int64_t alpha) const;

  // Whether every value of observable α equals its first (count ≥ 1).
  bool constant(std::int64_t alpha) const;
  double first_value(std::int64_t alpha) const { return head_[static_cast<std::size_t>(alpha)][0]; }

  bool operator==(const lag_accumulator& other) const;

 private:
  std::size_t pair(std::int64_t alpha, std::int64_t beta) const {
    return static_cast<std::size_t>(alpha * observables_ + beta);
  }
  double* shifted(std::int64_t alpha) { return shifted_.data() + alpha * buffer_size_; }
  double* raw(std::int64_t alpha) { return raw_.data() + alpha * buffer_size_; }
  const double* raw(std::int64_t alpha) const { return raw_.data() + alpha * buffer_size_; }
  void add_values(std::int64_t alpha, const double* x, std::int64_t count, std::int64_t stride);
  void take_values(std::int64_t alpha);
  void flush();
  // The values of observable α added since the last flush.
  std::span<const double> pending_values(std::int64_t alpha) const;
  void end_segment();
  void add_segment_products();
  void add_seam(const std::vector<std::vector<double>>& before,
                const std::vector<std::vector<double>>& after);
  void keep_tail_of_segment();

  std::int64_t max_lag_;
  std::int64_t observables_;
  std::int64_t block_;        // values taken in before their lag sums are formed
  std::int64_t buffer_size_;  // history + block + padding, per observable

  // Everything before the open segment, exactly.
  std::int64_t closed_count_ = 0;
  std::vector<exact_sum> products_;      // [pair·(L + 1) + t]: Σ x_α,i·x_β,i+t
  std::vector<exact_sum> closed_total_;  // [α]: Σ x_α,i
  std::vector<std::vector<double>> closed_tail_;  // [α]: its last min(count, L) values

  // The values of every segment: the first min(count, L).
  std::vector<std::vector<double>> head_;

  // The open segment.
  std::int64_t segment_count_ = 0;
  std::vector<double> shift_;             // [α]: c, its first value
  std::vector<double> shifted_sums_;      // [pair·(L + 1) + t]: D(t)
  std::vector<exact_sum> segment_total_;  // [α]
  std::vector<std::vector<double>> segment_head_;  // [α]: its first min(n, L) values
  // Per observable: its last `history_` values, then `pending_` new ones
  // whose lag sums are not yet formed, shifted and raw.
  std::vector<double> shifted_;
  std::vector<double> raw_;
  std::int64_t history_ = 0;
  std::int64_t pending_ = 0;

  std::vector<blocking_accumulator> blocking_;  // [α]
  std::vector<double> pair_means_;              // the blocking's scratch, block/2 + 1 values
  std::vector<unsigned char> constant_;         // [α]: every value equal to the first
  std::vector<double> largest_;                 // [α]: the largest |x|
};

}  // namespace quorv::detail
