// Blocking: the levels' running sums, their merge at a seam, Jonsson's test
// and its χ² quantile.
#include "core/blocking.h"

#include <cmath>
#include <limits>

#include "core/byte_form.h"
#include "core/special/incomplete_gamma.h"

namespace quorv::detail {

// One level's share of the work: folds n values into that level's sums and emits a mean for each
// completed pair. Pairing carries over between calls through the waiting value, so cutting the
// series into batches differently leaves the same pairs. Writing into y itself is possible because
// at most one mean is written per value read, after that value was taken.
std::size_t blocking_accumulator::take_level(const double* y, std::size_t n, double shift,
                                             std::size_t level, double* pairs) {
  if (levels_.size() <= level) levels_.emplace_back();
  level_sums s = levels_[level];  // in registers through the loop: pairs may alias nothing of it
  std::size_t made = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double v = y[i] - shift;
    // The first value of a level has no left neighbour, so n values give n − 1 products.
    if (s.count == 0)
      s.first = v;
    else
      s.neighbours += s.last * v;
    s.sum += v;
    s.squares += v * v;
    s.last = v;
    ++s.count;
    if (s.has_waiting) {
      pairs[made++] = (s.waiting + v) / 2;
      s.has_waiting = false;
    } else {
      s.waiting = v;
      s.has_waiting = true;
    }
  }
  levels_[level] = s;
  return made;
}

// Each pass turns the pair means of one level into the input of the next, until a level completes
// no pair. Values 1, 2, 3, 4 with shift 1 enter level 0 as 0, 1, 2, 3, level 1 as 0.5, 2.5 and
// level 2 as 1.5, which waits.
void blocking_accumulator::add(std::span<const double> values, std::span<double> scratch) {
  if (values.empty()) return;
  if (!started_) {
    // Fixed once: every later value and every level's sums are relative to it.
    shift_ = values[0];
    started_ = true;
  }
  std::size_t n = take_level(values.data(), values.size(), shift_, 0, scratch.data());
  // Pair means are already in the shifted frame, hence the shift 0 here.
  for (std::size_t level = 1; n > 0; ++level)
    n = take_level(scratch.data(), n, 0, level, scratch.data());
}

void blocking_accumulator::add(double value) {
  double pair[1];
  add(std::span(&value, 1), pair);
}

void blocking_accumulator::merge(const blocking_accumulator& later) {
  if (!later.started_) return;
  if (!started_) {
    *this = later;
    return;
  }
  const double delta = later.shift_ - shift_;
  for (std::size_t k = 0; k < later.levels_.size(); ++k) {
    level_sums moved = later.levels_[k];
    const auto n = static_cast<double>(moved.count);
    // Expands Σ (y_i + δ)(y_{i+1} + δ), where the end values occur in one product and the inner
    // ones in two. For 0, 1, 2 and δ = 2: 2 + 2·(6 − 0 − 2) + 2·4 = 18 = 2·3 + 3·4. This and the
    // squares need the unmoved sum, first and last, so they come before those are changed.
    moved.neighbours += delta * (2 * moved.sum - moved.first - moved.last) + (n - 1) * (delta * delta);
    moved.squares += 2 * delta * moved.sum + n * (delta * delta);
    moved.sum += n * delta;
    moved.first += delta;
    moved.last += delta;
    moved.waiting += delta;
    if (k >= levels_.size() || levels_[k].count == 0) {
      if (k >= levels_.size()) levels_.emplace_back();
      levels_[k] = moved;
      continue;
    }
    level_sums& s = levels_[k];
    if (moved.count > 0) {
      // The product across the seam needs the earlier part's last value, which the next line
      // replaces.
      s.neighbours += s.last * moved.first + moved.neighbours;
      s.last = moved.last;
    }
    s.count += moved.count;
    s.sum += moved.sum;
    s.squares += moved.squares;
    s.waiting = moved.waiting;
    s.has_waiting = moved.has_waiting;
  }
  // The levels the later part never reached lose their waiting value too.
  for (std::size_t k = later.levels_.size(); k < levels_.size(); ++k)
    levels_[k].has_waiting = false;
}

blocking_estimate blocking_accumulator::estimate(double mean) const {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::int64_t d = 0;
  while (d < std::ssize(levels_) && levels_[static_cast<std::size_t>(d)].count >= 2) ++d;
  if (d == 0) return {nan, 0, 0, false};
  const double mu = mean - shift_;
  std::vector<double> variance(static_cast<std::size_t>(d)), m(static_cast<std::size_t>(d));
  double tail = 0;
  // Runs from the top level down so that tail is already the sum over levels k … d − 1 when it is
  // stored.
  for (std::int64_t k = d - 1; k >= 0; --k) {
    const level_sums& s = levels_[static_cast<std::size_t>(k)];
    const auto n = static_cast<double>(s.count);
    // The variance about the level's own mean, which the shift does not change; the autocovariance
    // below is about mu instead.
    const double s2 = (s.squares - s.sum * s.sum / n) / n;
    const double autocovariance = (s.neighbours - mu * (2 * s.sum - s.first - s.last) + (n - 1) * (mu * mu)) / n;
    variance[static_cast<std::size_t>(k)] = s2;
    tail += n * ((autocovariance / s2) * (autocovariance / s2));
    m[static_cast<std::size_t>(k)] = tail;
  }
  const auto error_at = [&](std::int64_t j) {
    return std::sqrt(variance[static_cast<std::size_t>(j)] /
                     static_cast<double>(levels_[static_cast<std::size_t>(j)].count));
  };
  // Must precede the test: zero variance makes the ratios 0/0, and a comparison with NaN never
  // passes.
  if (variance[0] == 0) return {0, 0, d, true};  // a constant series
  for (std::int64_t j = 0; j < d; ++j)
    if (m[static_cast<std::size_t>(j)] < chi_square_99(d - j)) return {error_at(j), j, d, true};
  return {error_at(d - 1), d - 1, d, false};
}

std::vector<blocking_accumulator::level_spread> blocking_accumulator::spreads(
    double mean, std::int64_t fewest) const {
  const double mu = mean - shift_;
  std::vector<level_spread> out;
  for (const level_sums& s : levels_) {
    // A level holds at most half as many values as the one below, so no later level can qualify.
    if (s.count < fewest) break;
    const auto n = static_cast<double>(s.count);
    out.push_back({s.count, s.squares - 2 * mu * s.sum + n * (mu * mu)});
  }
  return out;
}

void blocking_accumulator::write(std::vector<unsigned char>& out) const {
  byte_writer w;
  w.number(shift_);
  w.u64(started_ ? 1 : 0);
  w.u64(levels_.size());
  for (const level_sums& s : levels_) {
    w.u64(static_cast<std::uint64_t>(s.count));
    // read takes the fields in this same order; a change here must be made there too.
    for (const double v : {s.sum, s.squares, s.neighbours, s.first, s.last, s.waiting}) w.number(v);
    w.u64(s.has_waiting ? 1 : 0);
  }
  out.insert(out.end(), w.out.begin(), w.out.end());
}

// Advances `at` only on success; after a false return the members may already hold part of the
// input.
bool blocking_accumulator::read(std::span<const unsigned char> bytes, std::size_t& at) {
  byte_reader r(bytes, "");
  r.at = at;
  try {
    shift_ = r.number();
    started_ = r.count(1) == 1;
    levels_.assign(static_cast<std::size_t>(r.count(64)), level_sums{});
    for (level_sums& s : levels_) {
      // With this bound, adding two such counts in merge still fits in 64 bits.
      s.count = r.count(std::numeric_limits<std::int64_t>::max() / 2);
      for (double* v : {&s.sum, &s.squares, &s.neighbours, &s.first, &s.last, &s.waiting})
        *v = r.number();
      s.has_waiting = r.count(1) == 1;
    }
  } catch (const std::invalid_argument&) {
    return false;
  }
  at = r.at;
  return true;
}

// P(degrees/2, x/2) is the χ² distribution function at x. The upper end is doubled until it
// brackets the quantile, then the bracket is halved to a relative width of 1e-12, in at most 200
// steps.
double chi_square_99(std::int64_t degrees) {
  const double a = static_cast<double>(degrees) / 2;
  double low = 0, high = static_cast<double>(degrees) + 20;
  while (regularised_gamma_p(a, high / 2) < 0.99) high *= 2;
  for (int step = 0; step < 200 && high - low > 1e-12 * high; ++step) {
    const double middle = (low + high) / 2;
    (regularised_gamma_p(a, middle / 2) < 0.99 ? low : high) = middle;
  }
  return (low + high) / 2;
}

}  // namespace quorv::detail
