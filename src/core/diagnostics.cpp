// The diagnostics of one parameter, each composed of the same few parts as
// in posterior's R code (split, rank-normalise, fold, .rhat, .ess), each
// part checking its own input as posterior's should_return_NA does. Every
// sum runs in a fixed order (chain by chain, draw by draw); the
// autocovariances are the exact direct lag sums of core/lag_sums.h, a block
// of lags at a time, stopping with Geyer's initial positive sequence.
#include "core/diagnostics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

#include "core/exact_centre.h"
#include "core/lag_sums.h"
#include "core/special/beta_quantile.h"
#include "core/special/normal_quantile.h"

namespace quorv::detail {

namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

using ranked = diagnostics_scratch::ranked;

std::size_t index(std::int64_t i) { return static_cast<std::size_t>(i); }

// Whether posterior's should_return_NA holds: a value not finite, or a
// range below the double epsilon.
bool degenerate_values(const double* v, std::int64_t count) {
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  for (std::int64_t i = 0; i < count; ++i) {
    if (!std::isfinite(v[i])) return true;
    low = std::min(low, v[i]);
    high = std::max(high, v[i]);
  }
  return count == 0 || std::fabs(high - low) < std::numeric_limits<double>::epsilon();
}

double mean_of(const double* v, std::int64_t count) {
  const centre c = centre_of(v, count);
  return c.high + c.low;
}

// The sample variance, divisor count − 1, about the corrected mean.
double variance_of(const double* v, std::int64_t count) {
  const centre c = centre_of(v, count);
  double sum = 0;
  for (std::int64_t i = 0; i < count; ++i) sum += deviation(v[i], c) * deviation(v[i], c);
  return sum / static_cast<double>(count - 1);
}

// v less its exact mean, into out: every diagnostic below is unchanged by a
// shift, and formed from these its chains' means and deviations keep their
// digits however far the draws lie from zero.
void centre_values(const double* v, std::int64_t count, std::vector<double>& out) {
  const centre c = centre_of(v, count);
  out.resize(index(count));
  for (std::int64_t i = 0; i < count; ++i) out[index(i)] = deviation(v[i], c);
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
void for_each_place(std::int64_t chains, std::int64_t draws, Place place) {
  const split_shape split = split_of(chains, draws);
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

// The bits of a double as an unsigned key in the same order (−0 as +0, NaN
// above +inf).
std::uint64_t order_key(double v) {
  if (std::isnan(v)) return ~std::uint64_t{0};
  const auto bits = std::bit_cast<std::uint64_t>(v + 0.0);
  return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

// The draws sorted by value, by a least-significant-digit radix sort of their
// keys a byte at a time; a byte that all keys share costs no pass (faster
// than std::sort on the whole diagnostics: docs/performance.md).
void sort_values(const std::vector<double>& values, std::int64_t chains, std::int64_t draws,
                 std::vector<ranked>& order, std::vector<ranked>& spare) {
  constexpr int digits = 8;
  const std::size_t count = values.size();
  order.resize(count);
  spare.resize(count);
  std::vector<std::size_t> starts(digits * 256, 0);
  for_each_place(chains, draws, [&](std::int64_t p, std::int64_t at) {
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

// The quantile of type 7 of values sorted without NaN: the order statistics
// at 1 + (count − 1)·prob interpolated linearly, as R's quantile.
double type7_quantile(const std::vector<ranked>& sorted, double prob) {
  const double place = 1 + static_cast<double>(sorted.size() - 1) * prob;
  const double lo = std::floor(place);
  const double low = sorted[static_cast<std::size_t>(lo) - 1].value;
  if (!(place > lo)) return low;
  const double high = sorted[static_cast<std::size_t>(lo)].value;
  if (high == low) return low;
  const double h = place - lo;
  return (1 - h) * low + h * high;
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
const std::vector<ranked>& kept_draws(const std::vector<ranked>& sorted, std::int64_t draws,
                                      std::vector<ranked>& kept) {
  if (draws == 1 || draws % 2 == 0) return sorted;
  kept.clear();
  for (const ranked& r : sorted)
    if (r.place >= 0) kept.push_back(r);
  return kept;
}

// The normal scores of the ranks of the sorted values, each written to its
// draw's place among the split chains. Tied values share the mean of their
// ranks, (first + last)/2; a NaN gets NaN, as R's rank keeps it.
void scores_into(const std::vector<ranked>& sorted, const normal_scores& scores,
                 std::vector<double>& out) {
  out.resize(sorted.size());
  const std::int64_t count = static_cast<std::int64_t>(sorted.size());
  for (std::int64_t first = 0; first < count;) {
    std::int64_t end = first + 1;
    while (end < count && sorted[index(end)].value == sorted[index(first)].value) ++end;
    const double z = std::isnan(sorted[index(first)].value) ? not_a_number
                                                           : scores.of_twice_rank(first + 1 + end);
    for (std::int64_t i = first; i < end; ++i) out[index(sorted[index(i)].place)] = z;
    first = end;
  }
}

// posterior's .rhat of M chains of N: sqrt((N·var(chain means)/mean(chain
// variances) + N − 1)/N), NaN when should_return_NA holds for x.
double split_rhat(const double* x, std::int64_t chains, std::int64_t draws,
                  diagnostics_scratch& s) {
  if (draws < 2 || degenerate_values(x, chains * draws)) return not_a_number;
  centre_values(x, chains * draws, s.centred);
  const double* y = s.centred.data();
  s.chain_moments.resize(index(2 * chains));
  double* means = s.chain_moments.data();
  double* variances = means + chains;
  for (std::int64_t m = 0; m < chains; ++m) {
    means[m] = mean_of(y + m * draws, draws);
    variances[m] = variance_of(y + m * draws, draws);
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

// posterior's .ess of M chains of N: S/τ, τ from Geyer's initial positive
// and then initial monotone sequence of the autocorrelations, floored at
// 1/log10(S); NaN for N < 3 and when should_return_NA holds for x.
double split_ess(const double* x, std::int64_t chains, std::int64_t draws,
                 diagnostics_scratch& s) {
  if (draws < 3 || degenerate_values(x, chains * draws)) return not_a_number;
  centre_values(x, chains * draws, s.centred);
  const double n = static_cast<double>(draws);
  s.deviations.resize(index(chains * draws));
  s.rho.assign(index(draws), 0.0);
  s.chain_moments.resize(index(chains));
  double* chain_means = s.chain_moments.data();
  double acov0 = 0;
  for (std::int64_t m = 0; m < chains; ++m) {
    const double* chain = s.centred.data() + m * draws;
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
  // posterior sums rho[1:max_t] in R, which for max_t = 0 is rho[1].
  double sum = 0;
  for (std::int64_t k = 0; k < std::max<std::int64_t>(max_t, 1); ++k) sum += rho[k];
  const double count = n * chains;
  double tau = -1 + 2 * sum + rho[max_t];
  const double floor = 1 / (portable_log(count) / portable_log(10.0));
  if (!std::isnan(tau)) tau = std::max(tau, floor);
  return count / tau;
}

double smaller(double a, double b) { return std::isnan(a) || std::isnan(b) ? not_a_number : std::min(a, b); }
double larger(double a, double b) { return std::isnan(a) || std::isnan(b) ? not_a_number : std::max(a, b); }

// The ESS or R-hat of the split chains now in the scratch.
double ess_of_split(prepared_draws& p) {
  const split_shape split = split_of(p.chains(), p.draws());
  return split_ess(p.scratch().split.data(), split.chains, split.draws, p.scratch());
}

double rhat_of_split(prepared_draws& p) {
  const split_shape split = split_of(p.chains(), p.draws());
  return split_rhat(p.scratch().split.data(), split.chains, split.draws, p.scratch());
}

// The rank-normalised split chains of sorted draws, into the scratch.
void rank_normalise(prepared_draws& p, const std::vector<ranked>& sorted,
                    const normal_scores& scores) {
  scores_into(kept_draws(sorted, p.draws(), p.scratch().kept), scores, p.scratch().split);
}

// The median, whose fold folded() sorts; NaN when a draw is NaN.
double median_of_draws(prepared_draws& p) { return quantile_of_draws(p, 0.5); }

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

prepared_draws::prepared_draws(const chain_draws& x, diagnostics_scratch& scratch)
    : scratch_(scratch), chains_(x.chains), draws_(x.draws) {
  std::vector<double>& values = scratch_.values;
  values.resize(index(x.chains * x.draws));
  double* out = values.data();
  for (std::int64_t m = 0; m < x.chains; ++m) {
    const double* chain = x.data + m * x.chain_stride;
    for (std::int64_t n = 0; n < x.draws; ++n) *out++ = chain[n * x.draw_stride];
  }
  for (const double v : values) has_nan_ = has_nan_ || std::isnan(v);
  degenerate_ = degenerate_values(values.data(), count());
}

const std::vector<ranked>& prepared_draws::sorted() {
  if (!sorted_) sort_values(scratch_.values, chains_, draws_, scratch_.order, scratch_.spare);
  sorted_ = true;
  return scratch_.order;
}

const std::vector<ranked>& prepared_draws::folded() {
  if (!folded_) fold_sorted(sorted(), median_of_draws(*this), scratch_.folded);
  folded_ = true;
  return scratch_.folded;
}

void prepared_draws::split_into(const std::vector<double>& values) {
  std::vector<double>& out = scratch_.split;
  out.resize(index(split_draw_count(chains_, draws_)));
  for_each_place(chains_, draws_, [&](std::int64_t p, std::int64_t at) {
    if (at >= 0) out[index(at)] = values[index(p)];
  });
}

double mean_of_draws(prepared_draws& p) { return mean_of(p.values().data(), p.count()); }

double sd_of_draws(prepared_draws& p) { return std::sqrt(variance_of(p.values().data(), p.count())); }

double quantile_of_draws(prepared_draws& p, double prob) {
  if (p.has_nan()) return not_a_number;
  return type7_quantile(p.sorted(), prob);
}

double mad_of_draws(prepared_draws& p) {
  if (!std::isfinite(median_of_draws(p))) return not_a_number;
  return 1.4826 * type7_quantile(p.folded(), 0.5);
}

interval shortest_interval(prepared_draws& p, double prob) {
  if (p.has_nan()) return {not_a_number, not_a_number};
  const std::vector<ranked>& sorted = p.sorted();
  const auto count = static_cast<double>(sorted.size());
  const auto inside = static_cast<std::size_t>(std::floor(prob * count));
  if (inside >= sorted.size()) return {not_a_number, not_a_number};
  std::size_t best = 0;
  double best_width = sorted[inside].value - sorted[0].value;
  for (std::size_t i = 1; i + inside < sorted.size() && !std::isnan(best_width); ++i) {
    const double width = sorted[i + inside].value - sorted[i].value;
    if (std::isnan(width) || width < best_width) {  // numpy's argmin: the first NaN, else the first least
      best = i;
      best_width = width;
    }
  }
  return {sorted[best].value, sorted[best + inside].value};
}

double rhat_rank(prepared_draws& p, const normal_scores& scores) {
  rank_normalise(p, p.sorted(), scores);
  const double bulk = rhat_of_split(p);
  if (!std::isfinite(median_of_draws(p))) return not_a_number;
  rank_normalise(p, p.folded(), scores);
  return larger(bulk, rhat_of_split(p));
}

double rhat_basic(prepared_draws& p) {
  p.split_into(p.values());
  return rhat_of_split(p);
}

double rhat_nested(prepared_draws& p, std::span<const std::int64_t> superchain_of,
                   std::int64_t superchains) {
  if (p.degenerate()) return not_a_number;
  diagnostics_scratch& s = p.scratch();
  centre_values(p.values().data(), p.count(), s.centred);
  const std::int64_t chains = p.chains();
  const std::int64_t draws = p.draws();
  const std::int64_t per_superchain = chains / superchains;
  // Chain k·per_superchain + j of `grouped` is the j-th chain of superchain k.
  s.chain_moments.assign(index(2 * chains + 2 * superchains), 0.0);
  double* means = s.chain_moments.data();
  double* variances = means + chains;
  double* superchain_means = variances + chains;
  double* within = superchain_means + superchains;
  std::vector<std::int64_t> filled(index(superchains), 0);
  for (std::int64_t m = 0; m < chains; ++m) {
    const std::int64_t k = superchain_of[index(m)];
    const std::int64_t at = k * per_superchain + filled[index(k)]++;
    const double* chain = s.centred.data() + m * draws;
    means[at] = mean_of(chain, draws);
    variances[at] = draws > 1 ? variance_of(chain, draws) : 0.0;
  }
  for (std::int64_t k = 0; k < superchains; ++k) {
    const double* chain_means = means + k * per_superchain;
    superchain_means[k] = mean_of(chain_means, per_superchain);
    const double between = per_superchain > 1 ? variance_of(chain_means, per_superchain) : 0.0;
    within[k] = mean_of(variances + k * per_superchain, per_superchain) + between;
  }
  const double var_between = variance_of(superchain_means, superchains);
  const double var_within = mean_of(within, superchains);
  return std::sqrt(1 + var_between / var_within);
}

double ess_bulk(prepared_draws& p, const normal_scores& scores) {
  rank_normalise(p, p.sorted(), scores);
  return ess_of_split(p);
}

double ess_quantile(prepared_draws& p, double prob) {
  if (p.degenerate()) return not_a_number;
  const double count = static_cast<double>(p.count());
  const double q = quantile_of_draws(p, prob == 1 ? (count - 0.5) / count : prob);
  std::vector<double>& indicators = p.scratch().transformed;
  indicators.resize(p.values().size());
  for (std::size_t i = 0; i < indicators.size(); ++i) indicators[i] = p.values()[i] <= q ? 1.0 : 0.0;
  p.split_into(indicators);
  return ess_of_split(p);
}

double ess_tail(prepared_draws& p) {
  return smaller(ess_quantile(p, 0.05), ess_quantile(p, 0.95));
}

double ess_mean(prepared_draws& p) {
  p.split_into(p.values());
  return ess_of_split(p);
}

double ess_sd(prepared_draws& p) {
  const centre c = centre_of(p.values().data(), p.count());
  std::vector<double>& distances = p.scratch().transformed;
  distances.resize(p.values().size());
  for (std::size_t i = 0; i < distances.size(); ++i) distances[i] = std::fabs(deviation(p.values()[i], c));
  p.split_into(distances);
  return ess_of_split(p);
}

double mcse_mean(prepared_draws& p) {
  return sd_of_draws(p) / std::sqrt(ess_mean(p));
}

double mcse_quantile_of(prepared_draws& p, double prob, double ess) {
  if (std::isnan(ess)) return not_a_number;
  const double below = beta_quantile(0.1586553, ess * prob + 1, ess * (1 - prob) + 1);
  const double above = beta_quantile(0.8413447, ess * prob + 1, ess * (1 - prob) + 1);
  const std::vector<ranked>& sorted = p.sorted();
  const auto count = static_cast<double>(sorted.size());
  const double first = std::max(std::floor(below * count), 1.0);
  const double last = std::min(std::ceil(above * count), count);
  if (std::isnan(first) || std::isnan(last)) return not_a_number;
  return (sorted[static_cast<std::size_t>(last) - 1].value - sorted[static_cast<std::size_t>(first) - 1].value) / 2;
}

double mcse_quantile(prepared_draws& p, double prob) {
  return mcse_quantile_of(p, prob, ess_quantile(p, prob));
}

double mcse_sd(prepared_draws& p) {
  const centre c = centre_of(p.values().data(), p.count());
  std::vector<double>& squares = p.scratch().transformed;
  squares.resize(p.values().size());
  for (std::size_t i = 0; i < squares.size(); ++i) squares[i] = deviation(p.values()[i], c) * deviation(p.values()[i], c);
  const double second = mean_of(squares.data(), p.count());
  std::vector<double>& fourths = p.scratch().deviations;
  fourths.resize(squares.size());
  for (std::size_t i = 0; i < squares.size(); ++i) fourths[i] = squares[i] * squares[i];
  const double fourth = mean_of(fourths.data(), p.count());
  p.split_into(squares);
  const double ess = ess_of_split(p);
  const double var_of_var = (fourth - second * second) / ess;
  return std::sqrt(var_of_var / second / 4);
}

posterior_summary summary_of(prepared_draws& p, const normal_scores& scores, double hdi_prob) {
  posterior_summary f{};
  f.mean = mean_of_draws(p);
  f.median = median_of_draws(p);
  f.sd = sd_of_draws(p);
  f.mad = mad_of_draws(p);
  f.q5 = quantile_of_draws(p, 0.05);
  f.q95 = quantile_of_draws(p, 0.95);
  f.rhat = rhat_rank(p, scores);
  f.ess_bulk = ess_bulk(p, scores);
  const double ess_q5 = ess_quantile(p, 0.05);
  const double ess_q95 = ess_quantile(p, 0.95);
  f.ess_tail = smaller(ess_q5, ess_q95);
  f.mcse_mean = mcse_mean(p);
  f.mcse_median = mcse_quantile(p, 0.5);
  f.mcse_sd = mcse_sd(p);
  f.mcse_q5 = mcse_quantile_of(p, 0.05, ess_q5);
  f.mcse_q95 = mcse_quantile_of(p, 0.95, ess_q95);
  const interval hdi = shortest_interval(p, hdi_prob);
  f.hdi_low = hdi.low;
  f.hdi_high = hdi.high;
  return f;
}

}  // namespace quorv::detail
