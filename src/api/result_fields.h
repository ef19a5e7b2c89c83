// The fields of the result types, each named once: its name, its member
// and what it holds. The Python module's properties, reprs, batch columns
// and field list (quorv._core._result_fields, which the stub is checked
// against) and the gathering of gamma_results all come from these tables.
//
// To add a field to a result type:
//   1. declare the member in its struct in include/quorv/quorv.hpp (and, for
//      gamma_result, its column in gamma_results) and fill it where the
//      result is made;
//   2. add one row to the type's table below, in the order the repr shows
//      the fields (a member that no row names fails to compile here);
//   3. add its line to python/quorv/__init__.pyi (and to the batch type's
//      class there: series_summaries, chains_summaries, gamma_results);
//      python/tests/test_documentation.py checks the stub against the tables.
// The Python property, the repr, the batch column and the xarray variable
// follow from the row. A new result type gets a table here, a line in
// python/_core/result_types.cpp and its classes in the stub.
#pragma once

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <vector>

#include "quorv/quorv.hpp"

namespace quorv::detail {

// A field of `Result`: what Python calls it, the member, and its help text.
template <class Result, class Value>
struct field {
  using value_type = Value;
  const char* name;
  Value Result::*member;
  const char* doc;
};
template <class Result, class Value>
field(const char*, Value Result::*, const char*) -> field<Result, Value>;

// A field of `Result` that a batch of results holds as one vector over the
// series, `column` in `Batch`.
template <class Result, class Value, class Batch, class Column>
struct batch_field {
  using value_type = Value;
  const char* name;
  Value Result::*member;
  std::vector<Column> Batch::*column;
  const char* doc;
};
template <class Result, class Value, class Batch, class Column>
batch_field(const char*, Value Result::*, std::vector<Column> Batch::*, const char*)
    -> batch_field<Result, Value, Batch, Column>;

// visit(row) for every row of a table, in order.
template <class Table, class Visit>
constexpr void for_each_field(const Table& table, Visit&& visit) {
  std::apply([&](const auto&... row) { (visit(row), ...); }, table);
}

inline constexpr std::tuple series_summary_fields{
    field{"count", &series_summary::count, "n, the number of values"},
    field{"mean", &series_summary::mean, "mean = sum of x(k) / n"},
    field{"variance", &series_summary::variance,
          "var = (sum of x(k)^2 - n*mean^2) / (n - 1), the sample variance"},
    field{"plain_error", &series_summary::plain_error,
          "sqrt(var / n): the error of the mean, right for uncorrelated values only"},
    field{"correlation_time", &series_summary::correlation_time,
          "tau = 1 + 2*(c(1) + ... + c(L)), L = positive_run: the integrated correlation time "
          "in records, so that error^2 = tau*var/n"},
    field{"corrected_error", &series_summary::corrected_error,
          "sqrt(tau)*sqrt(var / (n - 1)), as quorv -a prints it"},
    field{"corrected_error_divisor_n", &series_summary::corrected_error_divisor_n,
          "sqrt(tau)*sqrt(var / n), as quorv -s prints it"},
    field{"transient", &series_summary::transient,
          "the least-squares slope of x(k) against k, in value per record"},
    field{"positive_run", &series_summary::positive_run,
          "L: the length of the leading run of positive c(1), c(2), ... within the lags 1 ... "
          "n/3"},
};

inline constexpr std::tuple uneven_summary_fields{
    field{"count", &uneven_summary::count, "n, the number of pairs"},
    field{"mean", &uneven_summary::mean, "mean = sum of y(k) / n"},
    field{"variance", &uneven_summary::variance, "var = sum of y(k)^2 / n - mean^2 (divisor n)"},
    field{"lag_bin_count", &uneven_summary::lag_bin_count,
          "K = (t(n) - t(1)) / (2*dtmin) truncated, at most 1000; dtmin is the smallest spacing "
          "t(k) - t(k - 1)"},
    field{"lag_bin_width", &uneven_summary::lag_bin_width,
          "dt, the smaller of dtmin/1.5 and (t(n) - t(1))/K; lag bin b holds the lags from b*dt "
          "up to (b + 1)*dt"},
    field{"bin_centres", &uneven_summary::bin_centres,
          "(b + 0.5)*dt for b = 0 ... K - 2, the first column of quorv -r's table"},
    field{"smoothed", &uneven_summary::smoothed,
          "S(b) for b = 0 ... K - 2: the lag-binned autocorrelation, the sums "
          "(y(i) - mean)*(y(j) - mean)/var of the pairs in each bin and their counts each "
          "smoothed with the kernel 1, 2, 3, 2, 1, then divided"},
    field{"cutoff", &uneven_summary::cutoff,
          "J: the length of the leading run of positive S(1), S(2), ..., at most K"},
    field{"effective_points", &uneven_summary::effective_points,
          "Neff = sum of 1/W(i), W(i) = 1 + the sum of S(b) over the pairs of point i whose bin "
          "b is at most J: the effective number of independent points"},
    field{"corrected_error", &uneven_summary::corrected_error, "sqrt(var / (Neff - 1))"},
    field{"transient", &uneven_summary::transient,
          "the least-squares slope of y(k) against k, in value per record (not per unit of "
          "time)"},
    field{"resolved", &uneven_summary::resolved,
          "False when the run of positive S ended at a bin 2 ... K - 2 whose kernel holds no "
          "pair, or reached bin K - 2 of a table capped at K = 1000 bins: the weights would "
          "miss the correlated pairs, and effective_points and corrected_error are nan"},
};

inline constexpr std::tuple density_histogram_fields{
    field{"centres", &density_histogram::centres,
          "min + (b + 0.5)/40*(max - min) for b = 0 ... 39"},
    field{"densities", &density_histogram::densities,
          "the density of each bin; the densities times the bin width (max - min)/40 sum to 1"},
};

// Every field but the autocorrelation has its column in gamma_results.
inline constexpr std::tuple gamma_result_fields{
    batch_field{"value", &gamma_result::value, &gamma_results::value,
                "F = f(abar), the quantity at the means over all N values; for R >= 2 replicas "
                "(R*f(abar) - Fb)/(R - 1), Fb = sum of N_r*f(abar_r) / N: corrected for the bias "
                "of f at the means"},
    batch_field{"error", &gamma_result::error, &gamma_results::error,
                "sigma = sqrt(C/N), the error of value, C = Gamma(0) + 2*(Gamma(1) + ... + "
                "Gamma(W)) of the bias-corrected Gamma"},
    batch_field{"error_of_error", &gamma_result::error_of_error, &gamma_results::error_of_error,
                "sigma*sqrt((W + 1/2)/N): the statistical error of error"},
    batch_field{"correlation_time", &gamma_result::correlation_time,
                &gamma_results::correlation_time,
                "tau = C/Gamma(0) = 1 + 2*(rho(1) + ... + rho(W)), in records, so that "
                "error^2 = tau*Gamma(0)/N: quorv's convention, twice Wolff's tau_int"},
    batch_field{"correlation_time_error", &gamma_result::correlation_time_error,
                &gamma_results::correlation_time_error,
                "2*tau*sqrt((W + 1/2 - tau/2)/N): the statistical error of tau (Wolff's formula, "
                "which runs some 10 % above the scatter of tau)"},
    batch_field{"window", &gamma_result::window, &gamma_results::window,
                "W, the last lag summed: Wolff's window (for an anticorrelated series the negative "
                "pairs Gamma(2k-1) + Gamma(2k)), the tau_exp window, or the caller's window"},
    batch_field{"window_found", &gamma_result::window_found, &gamma_results::window_found,
                "False when the search reached W_max = min N_r / 2 without a window: the series "
                "is too short for its correlation, and the error is not to be trusted"},
    batch_field{"long_enough", &gamma_result::long_enough, &gamma_results::long_enough,
                "N >= 5*(tau + 2*correlation_time_error): an upper bound of tau, so that the runs "
                "accepted are not those whose tau came out small"},
    batch_field{"count", &gamma_result::count, &gamma_results::count,
                "N, the number of values of all replicas"},
    batch_field{"replicas", &gamma_result::replicas, &gamma_results::replicas,
                "R, the number of replicas"},
    batch_field{"q_value", &gamma_result::q_value, &gamma_results::q_value,
                "for R >= 2, 1 - P((R - 1)/2, chi2/2) with chi2 = sum of N_r*(f(abar_r) - Fb)^2 "
                "/ C and P the regularised lower incomplete gamma function: the probability of "
                "replicas as far apart as these, were they from one distribution; nan for R = 1"},
    batch_field{"tail", &gamma_result::tail, &gamma_results::tail,
                "2*tau_exp*|rho(W + 1)|, the exponential tail added to correlation_time when "
                "tau_exp is given (its error 2*tau_exp*drho(W + 1) in quadrature in "
                "correlation_time_error); 0 otherwise"},
    batch_field{"verdict", &gamma_result::verdict, &gamma_results::verdict,
                "why the error bar is not to be trusted: a tuple of words of quorv.gamma_reasons, "
                "empty when it is ('too few values': N < 20; 'window given': a window of your "
                "own, or S = 0; 'no window found'; 'too short': N < 5*(tau + 2*dtau); 'short "
                "replicas': a replica of fewer than max(20, 10*(W + 1)) values; 'slow mode': "
                "blocks of the series show correlation beyond the window, give tau_exp; 'tau not "
                "positive'; 'error not a number'); in a gamma_results a uint32 mask, bit k for "
                "quorv.gamma_reasons[k]"},
    field{"autocorrelation", &gamma_result::autocorrelation,
          "rho(t) = Gamma(t)/Gamma(0) of the bias-corrected Gamma for t = 0 ... W, a read-only "
          "numpy array"},
};

inline constexpr std::tuple chains_summary_fields{
    field{"rhat", &chains_summary::rhat,
          "rhat(x): the larger of the R-hat of the rank-normalised split chains and of their "
          "folds"},
    field{"ess_bulk", &chains_summary::ess_bulk,
          "ess(x, 'bulk'): the effective sample size of the rank-normalised split chains"},
    field{"ess_tail", &chains_summary::ess_tail,
          "ess(x, 'tail'): the smaller of the ESS of the indicators x <= q05 and x <= q95"},
};

inline constexpr std::tuple posterior_summary_fields{
    field{"mean", &posterior_summary::mean, "the mean of all draws"},
    field{"median", &posterior_summary::median, "the median of all draws (quantile of type 7 at 0.5)"},
    field{"sd", &posterior_summary::sd, "the standard deviation of all draws (divisor S - 1)"},
    field{"mad", &posterior_summary::mad, "1.4826 times the median of |x - median| (R's mad)"},
    field{"q5", &posterior_summary::q5, "the quantile of type 7 at 0.05"},
    field{"q95", &posterior_summary::q95, "the quantile of type 7 at 0.95"},
    field{"rhat", &posterior_summary::rhat, "rhat(x): the larger of the R-hat of the rank-normalised split chains and of their folds"},
    field{"ess_bulk", &posterior_summary::ess_bulk, "ess(x, 'bulk')"},
    field{"ess_tail", &posterior_summary::ess_tail, "ess(x, 'tail')"},
    field{"mcse_mean", &posterior_summary::mcse_mean, "mcse(x, 'mean')"},
    field{"mcse_median", &posterior_summary::mcse_median, "mcse(x, 'median')"},
    field{"mcse_sd", &posterior_summary::mcse_sd, "mcse(x, 'sd')"},
    field{"mcse_q5", &posterior_summary::mcse_q5, "mcse(x, 'quantile', prob=0.05)"},
    field{"mcse_q95", &posterior_summary::mcse_q95, "mcse(x, 'quantile', prob=0.95)"},
    field{"hdi_low", &posterior_summary::hdi_low, "the lower end of the shortest interval holding floor(hdi_prob*S) + 1 sorted draws (ArviZ's hdi)"},
    field{"hdi_high", &posterior_summary::hdi_high, "its upper end"},
};

// ---- the check that every member has its row --------------------------------

// Converts to any member's type: the probe that counts an aggregate's members.
struct any_member {
  template <class T>
  operator T() const;  // NOLINT(google-explicit-constructor): only ever named, never called
};

// The number of members of the aggregate T.
template <class T, class... Members>
consteval std::size_t member_count(Members... members) {
  if constexpr (requires { T{members..., any_member{}}; })
    return member_count<T>(members..., any_member{});
  else
    return sizeof...(Members);
}

// The rows of a table that name a batch column.
template <class Row>
constexpr bool has_column = requires(Row row) { row.column; };

template <class Table>
constexpr std::size_t column_count(const Table& table) {
  std::size_t count = 0;
  for_each_field(table, [&](const auto& row) {
    if constexpr (has_column<std::remove_cvref_t<decltype(row)>>) ++count;
  });
  return count;
}

template <class Table>
constexpr std::size_t row_count = std::tuple_size_v<std::remove_cvref_t<Table>>;

static_assert(member_count<series_summary>() == row_count<decltype(series_summary_fields)>);
static_assert(member_count<uneven_summary>() == row_count<decltype(uneven_summary_fields)>);
static_assert(member_count<density_histogram>() == row_count<decltype(density_histogram_fields)>);
static_assert(member_count<gamma_result>() == row_count<decltype(gamma_result_fields)>);
static_assert(member_count<gamma_results>() == column_count(gamma_result_fields));
static_assert(member_count<chains_summary>() == row_count<decltype(chains_summary_fields)>);
static_assert(member_count<posterior_summary>() == row_count<decltype(posterior_summary_fields)>);

}  // namespace quorv::detail
