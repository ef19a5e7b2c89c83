// The lag accumulator: the stream's values gathered a block at a time, the
// continued lag sums of each block, the exact sums of closed segments and
// seams, the byte form.
#include "core/lag_accumulator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "core/byte_form.h"
#include "core/continued_lag_sums.h"

namespace quorv::detail {

namespace {

// The largest lag and number of observables taken: the exact sums then
// fill about 20 GB, so anything larger is a mistake, not a wish.
constexpr std::int64_t largest_max_lag = std::int64_t{1} << 24;
constexpr std::int64_t most_observables = 1024;
constexpr std::int64_t most_exact_sums = std::int64_t{1} << 24;

std::size_t size_of(std::int64_t n) { return static_cast<std::size_t>(n); }

// The last `keep` values of `before` followed by `after`.
std::vector<double> last_of_joined(const std::vector<double>& before, std::span<const double> after,
                                   std::size_t keep) {
  std::vector<double> joined;
  const std::size_t from_after = std::min(keep, after.size());
  const std::size_t from_before = std::min(before.size(), keep - from_after);
  joined.insert(joined.end(), before.end() - static_cast<std::ptrdiff_t>(from_before),
                before.end());
  joined.insert(joined.end(), after.end() - static_cast<std::ptrdiff_t>(from_after), after.end());
  return joined;
}

}  // namespace

lag_accumulator::lag_accumulator(std::int64_t max_lag, std::int64_t observables)
    : max_lag_(max_lag), observables_(observables) {
  if (max_lag < 1 || max_lag > largest_max_lag)
    throw std::invalid_argument("max_lag must lie in 1 ... " + std::to_string(largest_max_lag));
  if (observables < 1 || observables > most_observables)
    throw std::invalid_argument("observables must lie in 1 ... " +
                                std::to_string(most_observables));
  const std::int64_t sums = observables * observables * (max_lag + 1);
  if (sums > most_exact_sums)
    throw std::invalid_argument("observables^2 * (max_lag + 1) must not exceed " +
                                std::to_string(most_exact_sums));
  // A block several times the history, so that the lags' triangles at the
  // block's ends cost little against its full rows.
  block_ = std::max<std::int64_t>(std::int64_t{1} << 16, 4 * max_lag);
  buffer_size_ = max_lag + block_ + continued_lag_padding;
  const auto p = size_of(observables);
  products_.resize(size_of(sums));
  closed_total_.resize(p);
  closed_tail_.resize(p);
  head_.resize(p);
  shift_.assign(p, 0);
  shifted_sums_.assign(size_of(sums), 0);
  segment_total_.resize(p);
  segment_head_.resize(p);
  blocking_.resize(p);
  pair_means_.resize(size_of(block_ / 2 + 1));
  constant_.assign(p, 1);
  largest_.assign(p, 0);
  reserve_room();
  shifted_.assign(size_of(buffer_size_ * observables), 0);
  raw_.assign(size_of(buffer_size_ * observables), 0);
}

void lag_accumulator::reserve_room() {
  for (std::int64_t alpha = 0; alpha < observables_; ++alpha) {
    const auto a = size_of(alpha);
    head_[a].reserve(size_of(max_lag_));
    segment_head_[a].reserve(size_of(max_lag_));
    closed_tail_[a].reserve(size_of(max_lag_));
    blocking_[a].reserve_levels();
  }
}

void lag_accumulator::add(const double* data, std::int64_t samples, std::int64_t sample_stride,
                          std::int64_t observable_stride) {
  // As many samples at a time as the block has room for.
  for (std::int64_t k = 0; k < samples;) {
    if (pending_ == block_) flush();
    const std::int64_t run = std::min(samples - k, block_ - pending_);
    for (std::int64_t alpha = 0; alpha < observables_; ++alpha)
      add_values(alpha, data + k * sample_stride + alpha * observable_stride, run, sample_stride);
    pending_ += run;
    segment_count_ += run;
    k += run;
  }
}

// `count` values of observable α, x[0], x[stride], …, into the buffers (the
// segment's first value its shift) and, while they are short of L values,
// the heads of the series and of the segment.
void lag_accumulator::add_values(std::int64_t alpha, const double* x, std::int64_t count,
                                 std::int64_t stride) {
  const auto a = size_of(alpha);
  if (segment_count_ == 0) shift_[a] = x[0];
  double* raw_values = raw(alpha) + history_ + pending_;
  double* shifted_values = shifted(alpha) + history_ + pending_;
  const double shift = shift_[a];
  for (std::int64_t i = 0; i < count; ++i) {
    raw_values[i] = x[i * stride];
    shifted_values[i] = x[i * stride] - shift;
  }
  for (std::int64_t i = 0; i < count && std::ssize(head_[a]) < max_lag_; ++i) head_[a].push_back(x[i * stride]);
  for (std::int64_t i = 0; i < count && std::ssize(segment_head_[a]) < max_lag_; ++i)
    segment_head_[a].push_back(x[i * stride]);
}

// What each pending value of observable α adds in the order of the stream:
// its exact sum, the blocking, whether it equals the first value, the
// largest magnitude; and, in the same pass, the lag-0 sum Σ y² (so that
// its chain of additions runs beside the others').
void lag_accumulator::take_values(std::int64_t alpha) {
  const auto a = size_of(alpha);
  const double* x = raw(alpha) + history_;
  const double* y = shifted(alpha) + history_;
  const double first = head_[a][0];
  double& square_sum = shifted_sums_[pair(alpha, alpha) * size_of(max_lag_ + 1)];
  double largest = largest_[a];
  bool constant = constant_[a] != 0;
  blocking_[a].add(std::span(x, size_of(pending_)), pair_means_);
  for (std::int64_t k = 0; k < pending_; ++k) {
    segment_total_[a].add(x[k]);
    square_sum += y[k] * y[k];
    constant = constant && x[k] == first;
    // fmax(largest, |x|) without a call per value: a not-a-number loses to
    // a number on either side.
    const double magnitude = std::fabs(x[k]);
    largest = std::isnan(largest) || largest < magnitude ? magnitude : largest;
  }
  largest_[a] = largest;
  constant_[a] = constant ? 1 : 0;
}

// The pending values taken in, their lag sums formed, then the last L
// values kept as the history of the next block.
void lag_accumulator::flush() {
  if (pending_ == 0) return;
  const auto width = size_of(max_lag_ + 1);
  for (std::int64_t alpha = 0; alpha < observables_; ++alpha) take_values(alpha);
  for (std::int64_t alpha = 0; alpha < observables_; ++alpha)
    for (std::int64_t beta = 0; beta < observables_; ++beta) {
      double* sums = shifted_sums_.data() + pair(alpha, beta) * width;
      if (alpha != beta)  // lag 0 of a pair of observables; of one, take_values formed it
        continued_lag_sums(shifted(alpha), shifted(beta), history_, pending_, 0, 0, sums);
      continued_lag_sums(shifted(alpha), shifted(beta), history_, pending_, 1, max_lag_, sums + 1);
    }
  const std::int64_t kept = std::min(max_lag_, history_ + pending_);
  const std::int64_t from = history_ + pending_ - kept;
  for (std::int64_t alpha = 0; alpha < observables_; ++alpha) {
    std::memmove(shifted(alpha), shifted(alpha) + from, size_of(kept) * sizeof(double));
    std::memmove(raw(alpha), raw(alpha) + from, size_of(kept) * sizeof(double));
  }
  history_ = kept;
  pending_ = 0;
}

// The open segment's sums carried into the exact ones:
//   D(t) + c_β·(T_α − last t of x_α) + c_α·(T_β − first t of x_β) − (n − t)·c_α·c_β.
void lag_accumulator::add_segment_products() {
  const std::int64_t n = segment_count_;
  const std::int64_t last = std::min(max_lag_, n - 1);
  const auto width = size_of(max_lag_ + 1);
  for (std::int64_t alpha = 0; alpha < observables_; ++alpha)
    for (std::int64_t beta = 0; beta < observables_; ++beta) {
      const double c_alpha = shift_[size_of(alpha)], c_beta = shift_[size_of(beta)];
      exact_sum shifts;  // c_β·T_α + c_α·T_β
      shifts.add_scaled(segment_total_[size_of(alpha)], c_beta);
      shifts.add_scaled(segment_total_[size_of(beta)], c_alpha);
      exact_sum shift_product;
      shift_product.add_product(c_alpha, c_beta);
      exact_sum without_ends;  // c_β·(last t of x_α) + c_α·(first t of x_β)
      const double* tail_alpha = raw(alpha) + history_;  // ends the segment
      const std::vector<double>& head_beta = segment_head_[size_of(beta)];
      for (std::int64_t t = 0; t <= last; ++t) {
        if (t >= 1) {
          without_ends.add_product(c_beta, tail_alpha[-t]);
          without_ends.add_product(c_alpha, head_beta[size_of(t - 1)]);
        }
        exact_sum& sum = products_[pair(alpha, beta) * width + size_of(t)];
        sum.add(shifted_sums_[pair(alpha, beta) * width + size_of(t)]);
        sum.add(shifts);
        sum.subtract(without_ends);
        sum.add_scaled(shift_product, -static_cast<double>(n - t));
      }
    }
}

// The exact products of the pairs across a seam: `before` the last values
// of the earlier part, `after` the first of the later one.
void lag_accumulator::add_seam(const std::vector<std::vector<double>>& before,
                               const std::vector<std::vector<double>>& after) {
  const auto width = size_of(max_lag_ + 1);
  for (std::int64_t alpha = 0; alpha < observables_; ++alpha)
    for (std::int64_t beta = 0; beta < observables_; ++beta) {
      const std::vector<double>& earlier = before[size_of(alpha)];
      const std::vector<double>& later = after[size_of(beta)];
      exact_sum* sums = products_.data() + pair(alpha, beta) * width;
      // earlier[end − 1 − back] with later[j] lie back + j + 1 apart.
      for (std::size_t back = 0; back < earlier.size(); ++back) {
        const double x = earlier[earlier.size() - 1 - back];
        const std::size_t reach = std::min(later.size(), size_of(max_lag_) - back);
        for (std::size_t j = 0; j < reach; ++j) sums[back + j + 1].add_product(x, later[j]);
      }
    }
}

void lag_accumulator::keep_tail_of_segment() {
  for (std::int64_t alpha = 0; alpha < observables_; ++alpha) {
    const auto a = size_of(alpha);
    closed_tail_[a] = last_of_joined(closed_tail_[a], std::span(raw(alpha), size_of(history_)),
                                     size_of(max_lag_));
  }
}

// Closes the open segment: its sums, and the seam before it, made exact.
void lag_accumulator::end_segment() {
  flush();
  if (segment_count_ == 0) return;
  add_segment_products();
  add_seam(closed_tail_, segment_head_);
  keep_tail_of_segment();
  for (std::size_t a = 0; a < size_of(observables_); ++a) {
    closed_total_[a].add(segment_total_[a]);
    segment_total_[a] = exact_sum{};
    segment_head_[a].clear();
  }
  closed_count_ += segment_count_;
  segment_count_ = 0;
  history_ = 0;
  std::fill(shifted_sums_.begin(), shifted_sums_.end(), 0.0);
}

void lag_accumulator::merge(const lag_accumulator& later) {
  if (later.max_lag_ != max_lag_ || later.observables_ != observables_)
    throw std::invalid_argument("an accumulator of max_lag " + std::to_string(later.max_lag_) +
                                " and " + std::to_string(later.observables_) +
                                " observables cannot follow one of max_lag " +
                                std::to_string(max_lag_) + " and " +
                                std::to_string(observables_));
  if (later.count() == 0) return;
  const bool empty = count() == 0;
  end_segment();
  lag_accumulator next = later;
  next.end_segment();
  for (std::size_t a = 0; a < size_of(observables_); ++a) {
    blocking_[a].merge(next.blocking_[a]);
    const bool same = empty || (constant_[a] != 0 && next.head_[a][0] == head_[a][0]);
    constant_[a] = same && next.constant_[a] != 0 ? 1 : 0;
    largest_[a] = std::fmax(largest_[a], next.largest_[a]);
  }
  add_seam(closed_tail_, next.head_);
  for (std::size_t k = 0; k < products_.size(); ++k) products_[k].add(next.products_[k]);
  for (std::size_t a = 0; a < size_of(observables_); ++a) {
    closed_total_[a].add(next.closed_total_[a]);
    const std::vector<double>& more = next.head_[a];
    for (std::size_t j = 0; j < more.size() && std::ssize(head_[a]) < max_lag_; ++j)
      head_[a].push_back(more[j]);
    closed_tail_[a] = last_of_joined(closed_tail_[a], next.closed_tail_[a], size_of(max_lag_));
  }
  closed_count_ += next.closed_count_;
}

std::span<const double> lag_accumulator::pending_values(std::int64_t alpha) const {
  return {raw(alpha) + history_, size_of(pending_)};
}

exact_sum lag_accumulator::total(std::int64_t alpha) const {
  exact_sum sum = closed_total_[size_of(alpha)];
  sum.add(segment_total_[size_of(alpha)]);
  for (const double x : pending_values(alpha)) sum.add(x);
  return sum;
}

blocking_accumulator lag_accumulator::blocking(std::int64_t alpha) const {
  blocking_accumulator b = blocking_[size_of(alpha)];
  for (const double x : pending_values(alpha)) b.add(x);
  return b;
}

bool lag_accumulator::constant(std::int64_t alpha) const {
  bool constant = constant_[size_of(alpha)] != 0;
  for (const double x : pending_values(alpha)) constant = constant && x == first_value(alpha);
  return constant;
}

double lag_accumulator::largest_magnitude(std::int64_t alpha) const {
  double largest = largest_[size_of(alpha)];
  for (const double x : pending_values(alpha)) largest = std::fmax(largest, std::fabs(x));
  return largest;
}

bool lag_accumulator::running_sums_hold(std::int64_t alpha) const {
  const double largest = largest_magnitude(alpha);
  return !(largest > std::ldexp(1.0, 470)) && !(largest > 0 && largest < std::ldexp(1.0, -450));
}

std::vector<double> lag_accumulator::centred_sums(std::span<const double> means,
                                                  std::span<const double> corrections,
                                                  std::span<const int> exponents,
                                                  std::int64_t last) const {
  lag_accumulator closed = *this;
  closed.end_segment();
  const std::int64_t n = closed.closed_count_;
  const auto width = size_of(max_lag_ + 1);
  std::vector<double> centred(size_of(observables_ * observables_ * (last + 1)));
  for (std::int64_t alpha = 0; alpha < observables_; ++alpha)
    for (std::int64_t beta = 0; beta < observables_; ++beta) {
      const auto a = size_of(alpha), b = size_of(beta);
      const double mu_alpha[] = {means[a], corrections[a]};
      const double mu_beta[] = {means[b], corrections[b]};
      exact_sum totals;        // −μ_β·T_α − μ_α·T_β
      exact_sum mean_product;  // μ_α·μ_β
      for (const double m_beta : mu_beta) totals.add_scaled(closed.closed_total_[a], -m_beta);
      for (const double m_alpha : mu_alpha) totals.add_scaled(closed.closed_total_[b], -m_alpha);
      for (const double m_alpha : mu_alpha)
        for (const double m_beta : mu_beta) mean_product.add_product(m_alpha, m_beta);
      exact_sum ends;  // μ_β·(last t of x_α) + μ_α·(first t of x_β)
      const std::vector<double>& tail_alpha = closed.closed_tail_[a];
      const std::vector<double>& head_beta = closed.head_[b];
      const int scale = -(exponents[a] + exponents[b]);
      for (std::int64_t t = 0; t <= last; ++t) {
        if (t >= 1) {
          const double x = tail_alpha[tail_alpha.size() - size_of(t)];
          const double y = head_beta[size_of(t - 1)];
          for (const double m_beta : mu_beta) ends.add_product(m_beta, x);
          for (const double m_alpha : mu_alpha) ends.add_product(m_alpha, y);
        }
        exact_sum sum = closed.products_[pair(alpha, beta) * width + size_of(t)];
        sum.add(totals);
        sum.add(ends);
        sum.add_scaled(mean_product, static_cast<double>(n - t));
        centred[(pair(alpha, beta) * size_of(last + 1)) + size_of(t)] = sum.rounded_scaled(scale);
      }
    }
  return centred;
}

bool lag_accumulator::operator==(const lag_accumulator& other) const {
  return serialised() == other.serialised();
}

// ---- The byte form ------------------------------------------------------
//
// "QRVACCUM", then little-endian: the version (u32, 1), max_lag and the
// number of observables (u64), the counts and the values of each part as
// the members list them (doubles as their bits), and last an FNV-1a hash
// (u64) of every byte before it.

namespace {

constexpr unsigned char magic[8] = {'Q', 'R', 'V', 'A', 'C', 'C', 'U', 'M'};
constexpr std::uint32_t format_version = 1;

std::uint64_t fnv1a(std::span<const unsigned char> bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const unsigned char b : bytes) hash = (hash ^ b) * 0x100000001b3ULL;
  return hash;
}

constexpr const char* refusal = "not a quorv accumulator: ";

[[noreturn]] void refuse(const std::string& why) { throw std::invalid_argument(refusal + why); }

}  // namespace

std::vector<unsigned char> lag_accumulator::serialised() const {
  lag_accumulator a = *this;
  a.flush();
  byte_writer w;
  w.bytes(magic);
  w.u64(format_version);
  w.u64(static_cast<std::uint64_t>(max_lag_));
  w.u64(static_cast<std::uint64_t>(observables_));
  w.u64(static_cast<std::uint64_t>(a.closed_count_));
  w.u64(static_cast<std::uint64_t>(a.segment_count_));
  w.u64(static_cast<std::uint64_t>(a.history_));
  w.sums(a.products_);
  w.sums(a.closed_total_);
  w.sums(a.segment_total_);
  for (std::int64_t alpha = 0; alpha < observables_; ++alpha) {
    const auto k = size_of(alpha);
    w.values(a.closed_tail_[k]);
    w.values(a.head_[k]);
    w.values(a.segment_head_[k]);
    w.number(a.shift_[k]);
    w.values(std::span(a.raw(alpha), size_of(a.history_)));
  }
  for (const double s : a.shifted_sums_) w.number(s);
  for (const blocking_accumulator& b : a.blocking_) b.write(w.out);
  for (const unsigned char c : a.constant_) w.u64(c);
  for (const double m : a.largest_) w.number(m);
  w.u64(fnv1a(w.out));
  return w.out;
}

std::uint64_t lag_accumulator::byte_form_hash(std::span<const unsigned char> bytes) {
  return fnv1a(bytes);
}

std::size_t lag_accumulator::largest_serialised_size(std::int64_t max_lag,
                                                    std::int64_t observables) {
  const auto L = size_of(max_lag), p = size_of(observables);
  const std::size_t exact_sum_bytes = 1 + 8 + 4 + 4 * (exact_sum::digit_count - 1);
  const std::size_t header = sizeof magic + 6 * 8;
  const std::size_t sums = (p * p * (L + 1) + 2 * p) * exact_sum_bytes + p * p * (L + 1) * 8;
  const std::size_t kept_values = p * (4 * (8 + 8 * L) + 8);  // tail, head, segment head, history, shift
  const std::size_t blocking = p * (3 * 8 + 64 * 8 * 8);      // at most 64 levels of 8 numbers
  return header + sums + kept_values + blocking + 2 * p * 8 + 8;
}

lag_accumulator lag_accumulator::deserialised(std::span<const unsigned char> bytes) {
  if (bytes.size() < sizeof magic + 16 || std::memcmp(bytes.data(), magic, sizeof magic) != 0)
    refuse("no accumulator's header");
  byte_reader check(bytes.subspan(bytes.size() - 8), refusal);
  if (check.u64() != fnv1a(bytes.first(bytes.size() - 8)))
    refuse("the bytes are damaged or cut short");
  byte_reader r(bytes.first(bytes.size() - 8), refusal);
  r.at = sizeof magic;
  if (r.u64() != format_version) refuse("a format version other than 1");
  const std::int64_t max_lag = r.count(largest_max_lag);
  const std::int64_t observables = r.count(most_observables);
  // Every exact sum takes 13 bytes or more and every shifted sum 8: sizes
  // that the bytes cannot hold are refused before their memory is taken.
  const auto sums = static_cast<std::uint64_t>(observables * observables * (max_lag + 1));
  if (sums * (13 + 8) > bytes.size()) refuse("sizes larger than the bytes hold");
  lag_accumulator a(max_lag, observables);  // throws for sizes out of range
  a.closed_count_ = r.count(INT64_MAX / 2);
  a.segment_count_ = r.count(INT64_MAX / 2);
  a.history_ = r.count(max_lag);
  r.sums(a.products_);
  r.sums(a.closed_total_);
  r.sums(a.segment_total_);
  for (std::int64_t alpha = 0; alpha < observables; ++alpha) {
    const auto k = size_of(alpha);
    a.closed_tail_[k] = r.values(max_lag);
    a.head_[k] = r.values(max_lag);
    a.segment_head_[k] = r.values(max_lag);
    a.shift_[k] = r.number();
    const std::vector<double> history = r.values(max_lag);
    if (std::ssize(history) != a.history_) refuse("a history of the wrong length");
    for (std::size_t i = 0; i < history.size(); ++i) {
      a.raw(alpha)[i] = history[i];
      a.shifted(alpha)[i] = history[i] - a.shift_[k];
    }
  }
  for (double& s : a.shifted_sums_) s = r.number();
  for (blocking_accumulator& b : a.blocking_)
    if (!b.read(r.in, r.at)) refuse("damaged blocking sums");
  for (unsigned char& c : a.constant_) c = static_cast<unsigned char>(r.count(1));
  for (double& m : a.largest_) m = r.number();
  if (r.at != r.in.size()) refuse("bytes left over");
  const auto lengths_agree = [&](std::int64_t count, const std::vector<double>& kept) {
    return std::ssize(kept) == std::min(count, max_lag);
  };
  for (std::size_t k = 0; k < size_of(observables); ++k)
    if (!lengths_agree(a.closed_count_, a.closed_tail_[k]) ||
        !lengths_agree(a.count(), a.head_[k]) ||
        !lengths_agree(a.segment_count_, a.segment_head_[k]) ||
        a.history_ != std::min(a.segment_count_, max_lag))
      refuse("parts whose lengths disagree");
  a.reserve_room();
  return a;
}

}  // namespace quorv::detail
