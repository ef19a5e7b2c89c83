// R-hat, effective sample sizes and the Monte Carlo error of one parameter.
// Every sum runs in a fixed order (chain by chain, draw by draw); the lag
// sums of the autocovariances are the exact direct sums of
// core/lag_sums.h, a block of lags at a time, and stop with
// Geyer's initial positive sequence.
#include "core/diagnostics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

#include "core/special/normal_quantile.h"
#include "core/lag_sums.h"

namespace quorv::detail {

namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

using ranked = diagnostics_scratch::ranked;

std::size_t index(std::int64_t i) { return static_cast<std::size_t>(i); }

// The draws chain by chain: values[m·draws + n].
void gather(const chain_draws& x, std::vector<double>& values) {
  values.resize(index(x.chains * x.draws));
  double* out = values.data();
  for (std::int64_t m = 0; m < x.chains; ++m) {
    const double* chain = x.data + m * x.chain_stride;
    for (std::int64_t n = 0; n < x.draws; ++n) *out++ = chain[n * x.draw_stride];
  }
}

// Whether a diagnostic can be formed from these values: all finite, and
// spread by at least the double epsilon (the reference implementation
// gives NA otherwise).
bool diagnosable(const double* v, std::int64_t count) {
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  for (std::int64_t i = 0; i < count; ++i) {
    if (!std::isfinite(v[i])) return false;
    low = std::min(low, v[i]);
    high = std::max(high, v[i]);
  }
  return count > 0 && !(std::fabs(high - low) < std::numeric_limits<double>::epsilon());
}

double mean_of(const double* v, std::int64_t count) {
  double sum = 0;
  for (std::int64_t i = 0; i < count; ++i) sum += v[i];
  return sum / count;
}

// The sample variance, divisor count − 1, about the mean of the values.
double variance_of(const double* v, std::int64_t count) {
  const double mean = mean_of(v, count);
  double sum = 0;
  for (std::int64_t i = 0; i < count; ++i) sum += (v[i] - mean) * (v[i] - mean);
  return sum / (count - 1);
}

// The split chains: the first halves of chains 0 … M − 1, then their second
// halves, each of floor(N/2) draws; an odd chain's middle draw is left out.
// A single draw is not split.
struct split_shape {
  std::int64_t chains;
  std::int64_t draws;
  std::int64_t second_half;  // the first draw of a chain's second half
};

split_shape split_of(std::int64_t chains, std::int64_t draws) {
  if (draws == 1) return {chains, 1, 1};
  return {2 * chains, draws / 2, draws - draws / 2};
}

// Calls place(p, at) for every draw p = m·N + n, `at` its place among the
// split chains or −1 when splitting drops it.
template <class Place>
void for_each_place(std::int64_t chains, std::int64_t draws, const split_shape& split,
                    Place place) {
  std::int64_t p = 0;
  for (std::int64_t m = 0; m < chains; ++m) {
    const std::int64_t first = m * split.draws;
    const std::int64_t second = (split.chains / 2 + m) * split.draws - split.second_half;
    for (std::int64_t n = 0; n < draws; ++n, ++p) {
      if (n < split.draws) place(p, first + n);
      else if (n >= split.second_half) place(p, second + n);
      else place(p, std::int64_t{-1});
    }
  }
}

void split_values(const std::vector<double>& values, std::int64_t chains, std::int64_t draws,
                  const split_shape& split, std::vector<double>& out) {
  out.resize(index(split.chains * split.draws));
  for_each_place(chains, draws, split, [&](std::int64_t p, std::int64_t at) {
    if (at >= 0) out[index(at)] = values[index(p)];
  });
}

// The bits of a finite double as an unsigned key in the same order (−0 as +0).
std::uint64_t order_key(double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v + 0.0);
  return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

// The draws sorted by value, by a least-significant-digit radix sort of their
// keys a byte at a time; a byte that all keys share costs no pass. On 4000
// draws it is 3.7 times as fast as std::sort, which makes R-hat with the
// bulk and tail ESS (three calls) 1.46 times as fast (760 → 521 µs a parameter).
void sort_values(const std::vector<double>& values, std::int64_t chains, std::int64_t draws,
                 const split_shape& split, std::vector<ranked>& order, std::vector<ranked>& spare) {
  constexpr int digits = 8;
  const std::size_t count = values.size();
  order.resize(count);
  spare.resize(count);
  std::vector<std::size_t> starts(digits * 256, 0);
  for_each_place(chains, draws, split, [&](std::int64_t p, std::int64_t at) {
    order[index(p)] = {values[index(p)], at};
    const std::uint64_t key = order_key(values[index(p)]);
    for (int d = 0; d < digits; ++d) ++starts[d * 256 + ((key >> (8 * d)) & 255)];
  });
  ranked* from = order.data();
  ranked* to = spare.data();
  for (int d = 0; d < digits; ++d) {
    std::size_t* start = starts.data() + d * 256;
    if (start[(order_key(from[0].value) >> (8 * d)) & 255] == count) continue;
    std::size_t sum = 0;
    for (int b = 0; b < 256; ++b) sum += std::exchange(start[b], sum);
    for (std::size_t i = 0; i < count; ++i)
      to[start[(order_key(from[i].value) >> (8 * d)) & 255]++] = from[i];
    std::swap(from, to);
  }
  if (from != order.data()) order.swap(spare);
}

// The middle value of the sorted draws, or the mean of the middle two.
double median_of(const std::vector<ranked>& order) {
  const std::size_t half = order.size() / 2;
  if (order.size() % 2 == 1) return order[half].value;
  const double a = order[half - 1].value;
  const double b = order[half].value;
  const double mean = (a + b) / 2;
  return std::isfinite(mean) ? mean : a / 2 + b / 2;  // a + b beyond the largest double
}

// |x − median| in increasing order: the sorted draws below the median give
// decreasing distances, those from it on increasing ones, so one merge of
// the two runs sorts them.
void fold_sorted(const std::vector<ranked>& order, double median, std::vector<ranked>& folded) {
  folded.resize(order.size());
  const auto above = std::lower_bound(order.begin(), order.end(), median,
                                      [](const ranked& a, double m) { return a.value < m; });
  auto low = std::make_reverse_iterator(above);
  const auto low_end = order.rend();
  auto high = above;
  const auto distance = [median](const ranked& a) -> ranked {
    return {std::fabs(a.value - median), a.place};
  };
  for (ranked& out : folded) {
    if (high == order.end() || (low != low_end && distance(*low).value < distance(*high).value))
      out = distance(*low++);
    else
      out = distance(*high++);
  }
}

// The sorted draws that the split chains keep (all of them unless a chain
// has an odd number of draws above one).
const std::vector<ranked>& kept_draws(const std::vector<ranked>& sorted, const split_shape& split,
                                      std::vector<ranked>& kept) {
  if (split.second_half == split.draws) return sorted;
  kept.clear();
  for (const ranked& r : sorted)
    if (r.place >= 0) kept.push_back(r);
  return kept;
}

// The normal scores of the ranks of the sorted values, each written to its
// draw's place among the split chains. Tied values share the mean of their
// ranks, (first + last)/2.
void scores_into(const std::vector<ranked>& sorted, const normal_scores& scores,
                 std::vector<double>& out) {
  out.resize(sorted.size());
  const std::int64_t count = static_cast<std::int64_t>(sorted.size());
  for (std::int64_t first = 0; first < count;) {
    std::int64_t end = first + 1;
    while (end < count && sorted[index(end)].value == sorted[index(first)].value) ++end;
    const double z = scores.of_twice_rank(first + 1 + end);
    for (std::int64_t i = first; i < end; ++i) out[index(sorted[index(i)].place)] = z;
    first = end;
  }
}

// sqrt((N·var(chain means)/mean(chain variances) + N − 1)/N) of M chains of N.
double split_rhat(const double* x, std::int64_t chains, std::int64_t draws,
                  diagnostics_scratch& s) {
  if (draws < 2 || !diagnosable(x, chains * draws)) return not_a_number;
  s.chain_moments.resize(index(2 * chains));
  double* means = s.chain_moments.data();
  double* variances = means + chains;
  for (std::int64_t m = 0; m < chains; ++m) {
    means[m] = mean_of(x + m * draws, draws);
    variances[m] = variance_of(x + m * draws, draws);
  }
  const double n = static_cast<double>(draws);
  const double var_between = n * variance_of(means, chains);
  const double var_within = mean_of(variances, chains);
  return std::sqrt((var_between / var_within + n - 1) / n);
}

// The mean over the chains of each lag's autocovariance (divisor N), the
// lags summed a block at a time as the sequence asks for them.
class mean_autocovariance {
 public:
  mean_autocovariance(const double* d, std::int64_t chains, std::int64_t draws,
                      diagnostics_scratch& s)
      : d_(d), chains_(chains), draws_(draws), block_(lag_block()),
        width_(std::max<std::int64_t>(1, block_ / 2)), sums_(s.chain_sums), means_(s.mean_acov) {
    sums_.resize(index(chains * block_));
    means_.resize(index(draws));
  }

  double at(std::int64_t lag) {
    while (lag > summed_) sum_next_block();
    return means_[index(lag)];
  }

  void set_lag_zero(double mean) {
    means_[0] = mean;
    summed_ = 0;
  }

 private:
  // The first block is half as wide: most sequences end within it.
  void sum_next_block() {
    const std::int64_t first = summed_ + 1;
    const std::int64_t last = std::min(draws_ - 1, first + width_ - 1);
    const std::int64_t width = last - first + 1;
    for (std::int64_t m = 0; m < chains_; ++m)
      lag_sums(d_ + m * draws_, draws_, first, last, sums_.data() + m * width);
    for (std::int64_t lag = first; lag <= last; ++lag) {
      double sum = 0;
      for (std::int64_t m = 0; m < chains_; ++m) sum += sums_[index(m * width + lag - first)] / draws_;
      means_[index(lag)] = sum / chains_;
    }
    summed_ = last;
    width_ = block_;
  }

  const double* d_;
  std::int64_t chains_;
  std::int64_t draws_;
  std::int64_t block_;
  std::int64_t width_;
  std::int64_t summed_ = 0;
  std::vector<double>& sums_;
  std::vector<double>& means_;
};

// S/τ for M chains of N draws, τ from Geyer's initial positive and then
// initial monotone sequence of the autocorrelations, floored at 1/log10(S).
double split_ess(const double* x, std::int64_t chains, std::int64_t draws,
                 diagnostics_scratch& s) {
  if (draws < 3 || !diagnosable(x, chains * draws)) return not_a_number;
  const double n = static_cast<double>(draws);
  s.deviations.resize(index(chains * draws));
  s.rho.assign(index(draws), 0.0);
  s.chain_moments.resize(index(chains));
  double* chain_means = s.chain_moments.data();
  double acov0 = 0;
  for (std::int64_t m = 0; m < chains; ++m) {
    const double* chain = x + m * draws;
    double* d = s.deviations.data() + m * draws;
    chain_means[m] = mean_of(chain, draws);
    double squares = 0;
    for (std::int64_t j = 0; j < draws; ++j) {
      d[j] = chain[j] - chain_means[m];
      squares += d[j] * d[j];
    }
    acov0 += squares / n;
  }
  mean_autocovariance acov(s.deviations.data(), chains, draws, s);
  acov.set_lag_zero(acov0 / chains);
  const double mean_var = acov.at(0) * n / (n - 1);
  double var_plus = mean_var * (n - 1) / n;
  if (chains > 1) var_plus += variance_of(chain_means, chains);
  const auto rho_at = [&](std::int64_t lag) { return 1 - (mean_var - acov.at(lag)) / var_plus; };

  double* rho = s.rho.data();
  std::int64_t t = 0;
  double even = 1;
  double odd = rho_at(1);
  rho[0] = even;
  rho[1] = odd;
  while (t < draws - 5 && !std::isnan(even + odd) && even + odd > 0) {
    t += 2;
    even = rho_at(t);
    odd = rho_at(t + 1);
    if (even + odd >= 0) {
      rho[t] = even;
      rho[t + 1] = odd;
    }
  }
  const std::int64_t max_t = t;
  if (even > 0) rho[max_t] = even;
  for (t = 2; t <= max_t - 2; t += 2) {  // Geyer's initial monotone sequence
    if (rho[t] + rho[t + 1] > rho[t - 2] + rho[t - 1]) {
      rho[t] = (rho[t - 2] + rho[t - 1]) / 2;
      rho[t + 1] = rho[t];
    }
  }
  // The reference sums rho[1:max_t] in R, which for max_t = 0 is rho[1].
  double sum = 0;
  for (std::int64_t k = 0; k < std::max<std::int64_t>(max_t, 1); ++k) sum += rho[k];
  const double count = n * chains;
  double tau = -1 + 2 * sum + rho[max_t];
  const double floor = 1 / (portable_log(count) / portable_log(10.0));
  if (!std::isnan(tau)) tau = std::max(tau, floor);
  return count / tau;
}

// 1 + (count − 1)·p: the 1-based place among the sorted values of the
// quantile of type 7 (Hyndman and Fan), as R's quantile computes it.
double type7_place(std::size_t count, double p) { return 1 + static_cast<double>(count - 1) * p; }

// The quantile at `place` from the order statistics x_(lo) = low and
// x_(lo + 1) = high, lo = floor(place); high is not looked at when the
// place is whole.
double type7_between(double place, double low, double high) {
  const double lo = std::floor(place);
  if (!(place > lo) || high == low) return low;
  const double h = place - lo;
  return (1 - h) * low + h * high;
}

// The quantile of unsorted values, which it reorders: a selection, not a sort.
double quantile_of(std::vector<double>& v, double p) {
  const double place = type7_place(v.size(), p);
  const auto lo = static_cast<std::ptrdiff_t>(std::floor(place));
  const auto at = v.begin() + lo - 1;
  std::nth_element(v.begin(), at, v.end());
  const double high = at + 1 == v.end() ? *at : *std::min_element(at + 1, v.end());
  return type7_between(place, *at, high);
}

// The same of values already sorted.
double quantile_of_sorted(const std::vector<ranked>& sorted, double p) {
  const double place = type7_place(sorted.size(), p);
  const auto lo = static_cast<std::size_t>(std::floor(place));
  return type7_between(place, sorted[lo - 1].value, sorted[std::min(lo, sorted.size() - 1)].value);
}

double smaller(double a, double b) { return std::isnan(a) || std::isnan(b) ? not_a_number : std::min(a, b); }
double larger(double a, double b) { return std::isnan(a) || std::isnan(b) ? not_a_number : std::max(a, b); }

// The ESS of the indicators value ≤ q among the split chains.
double indicator_ess(const chain_draws& x, const split_shape& split, double q,
                     diagnostics_scratch& s) {
  split_values(s.values, x.chains, x.draws, split, s.split);
  for (double& v : s.split) v = v <= q ? 1.0 : 0.0;
  return split_ess(s.split.data(), split.chains, split.draws, s);
}

// The rank-normalised split chains of the sorted draws, into s.split.
void rank_normalise(const std::vector<ranked>& sorted, const split_shape& split,
                    const normal_scores& scores, diagnostics_scratch& s) {
  scores_into(kept_draws(sorted, split, s.kept), scores, s.split);
}

}  // namespace

normal_scores::normal_scores(std::int64_t count, bool tabulate) : count_(count) {
  if (!tabulate) return;
  table_.resize(index(2 * count - 1));
  for (std::int64_t k = 2; k <= 2 * count; ++k) table_[index(k - 2)] = computed(k);
}

double normal_scores::computed(std::int64_t twice_rank) const {
  const double c = 3.0 / 8;
  const double r = static_cast<double>(twice_rank) / 2;
  return normal_quantile((r - c) / (static_cast<double>(count_) - 2 * c + 1));
}

double normal_scores::of_twice_rank(std::int64_t twice_rank) const {
  return table_.empty() ? computed(twice_rank) : table_[index(twice_rank - 2)];
}

std::int64_t split_draw_count(std::int64_t chains, std::int64_t draws) {
  const split_shape split = split_of(chains, draws);
  return split.chains * split.draws;
}

double rhat_of(const chain_draws& x, rhat_kind kind, const normal_scores& scores,
               diagnostics_scratch& s) {
  gather(x, s.values);
  if (!diagnosable(s.values.data(), x.chains * x.draws)) return not_a_number;
  const split_shape split = split_of(x.chains, x.draws);
  if (kind == rhat_kind::basic) {
    split_values(s.values, x.chains, x.draws, split, s.split);
    return split_rhat(s.split.data(), split.chains, split.draws, s);
  }
  if (split.draws < 2) return not_a_number;
  sort_values(s.values, x.chains, x.draws, split, s.order, s.folded);
  rank_normalise(s.order, split, scores, s);
  const double bulk = split_rhat(s.split.data(), split.chains, split.draws, s);
  fold_sorted(s.order, median_of(s.order), s.folded);
  rank_normalise(s.folded, split, scores, s);
  const double tail = split_rhat(s.split.data(), split.chains, split.draws, s);
  return larger(bulk, tail);
}

double ess_of(const chain_draws& x, ess_kind kind, const normal_scores& scores,
              diagnostics_scratch& s) {
  gather(x, s.values);
  if (!diagnosable(s.values.data(), x.chains * x.draws)) return not_a_number;
  const split_shape split = split_of(x.chains, x.draws);
  if (split.draws < 3) return not_a_number;
  switch (kind) {
    case ess_kind::bulk:
      sort_values(s.values, x.chains, x.draws, split, s.order, s.folded);
      rank_normalise(s.order, split, scores, s);
      break;
    case ess_kind::tail: {
      s.deviations.assign(s.values.begin(), s.values.end());
      const double q05 = quantile_of(s.deviations, 0.05);
      const double q95 = quantile_of(s.deviations, 0.95);
      return smaller(indicator_ess(x, split, q05, s), indicator_ess(x, split, q95, s));
    }
    case ess_kind::mean: split_values(s.values, x.chains, x.draws, split, s.split); break;
  }
  return split_ess(s.split.data(), split.chains, split.draws, s);
}

convergence convergence_of(const chain_draws& x, const normal_scores& scores,
                           diagnostics_scratch& s) {
  gather(x, s.values);
  const split_shape split = split_of(x.chains, x.draws);
  if (!diagnosable(s.values.data(), x.chains * x.draws) || split.draws < 2)
    return {not_a_number, not_a_number, not_a_number};
  sort_values(s.values, x.chains, x.draws, split, s.order, s.folded);
  const double q05 = quantile_of_sorted(s.order, 0.05);
  const double q95 = quantile_of_sorted(s.order, 0.95);
  convergence out{};
  rank_normalise(s.order, split, scores, s);
  const double bulk = split_rhat(s.split.data(), split.chains, split.draws, s);
  out.ess_bulk = split_ess(s.split.data(), split.chains, split.draws, s);
  fold_sorted(s.order, median_of(s.order), s.folded);
  rank_normalise(s.folded, split, scores, s);
  out.rhat = larger(bulk, split_rhat(s.split.data(), split.chains, split.draws, s));
  out.ess_tail = smaller(indicator_ess(x, split, q05, s), indicator_ess(x, split, q95, s));
  return out;
}

double mcse_of(const chain_draws& x, diagnostics_scratch& s) {
  const double ess = ess_of(x, ess_kind::mean, normal_scores(0, false), s);
  if (std::isnan(ess)) return not_a_number;
  return std::sqrt(variance_of(s.values.data(), x.chains * x.draws)) / std::sqrt(ess);
}

}  // namespace quorv::detail
