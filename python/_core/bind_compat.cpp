// quorv._core._compat: the lag sums under quorv.compat's emcee and pymbar
// functions, for arrays that the Python layer has prepared as those
// packages prepare them (deviations, means and covariances).
#include "bind_compat.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "api/batch/call_threads.h"
#include "compat/equilibration.h"
#include "compat/peer_correlation_times.h"
#include "glue.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

using quorv::detail::float64_values;
using quorv::detail::without_lock;

// The arrays are C-contiguous float64 ones that python/quorv/compat has
// prepared, as the packages prepare them.
using input_array = py::array;

// Given no owner, array_t copies the values, so the vector may be a temporary. It creates a Python
// object and must be called with the interpreter lock held, which is why the calls below wrap it
// around without_lock and never put it inside.
py::array_t<double> array_of(const std::vector<double>& values) {
  return py::array_t<double>(static_cast<py::ssize_t>(values.size()), values.data());
}

// Every call on the default threads (QUORV_NUM_THREADS, or every processor),
// as many of them as the work pays for: the packages' signatures have no
// place for a count, and the bits are the same on any number.
int threads() { return quorv::detail::default_thread_count(); }


py::array_t<double> lag_sums_to_end(const input_array& deviations) {
  // The span is taken before the lock is released and points into the caller's array, which the
  // argument keeps alive during the sums.
  const std::span<const double> d = float64_values(deviations, 1);
  return array_of(without_lock([&] { return quorv::detail::lag_sums_to_end(d, threads()); }));
}

py::array_t<double> lag_products(const input_array& a, const std::optional<input_array>& b,
                                 std::int64_t first, std::int64_t last) {
  const std::span<const double> da = float64_values(a, 1);
  // None becomes an empty span, by which the library knows that b is a.
  const std::span<const double> db = b ? float64_values(*b, 1) : std::span<const double>{};
  // Checked only when b was given: the empty span that stands for None has length 0 and would
  // otherwise fail against any a that holds values.
  if (b && db.size() != da.size()) throw py::value_error("a and b must have the same length");
  // Both ends of the range are included. For n = 5, first = 2 and last = 4 pass and give three
  // lags, while last = 5 is refused. An empty a is refused whatever the lags, as no last can be at
  // least 0 and below 0. The size is cast so that the comparison is between signed numbers.
  if (!(0 <= first && first <= last && last < static_cast<std::int64_t>(da.size())))
    throw py::value_error("the lags must lie in 0 ... n - 1, first before last");
  return array_of(without_lock(
      [&] { return quorv::detail::lag_products(da, db, first, last, threads()); }));
}

py::tuple sokal_window(const input_array& deviations, double c, std::int64_t max_lag) {
  // The two-dimensional array is passed on as one flat span together with the number of walkers,
  // from which the length of a row follows: 3000 values of 3 walkers are 1000 steps each, the
  // second walker starting at index 1000.
  const std::span<const double> d = float64_values(deviations, 2);
  const py::ssize_t walkers = deviations.shape(0);
  // Both lengths are checked because the flat span cannot tell them apart: 0 walkers of 5 steps
  // and 5 walkers of 0 steps are both empty.
  if (walkers < 1 || deviations.shape(1) < 1)
    throw py::value_error("deviations must hold at least one walker of one step");
  const auto estimate =
      without_lock([&] { return quorv::detail::sokal_window(d, walkers, c, max_lag, threads()); });
  // A window of -1 is passed on as it is, not raised as an error; the caller has to look at it
  // before using tau.
  return py::make_tuple(estimate.window, estimate.tau, array_of(estimate.zero_lag));
}

double statistical_inefficiency(const input_array& a, const std::optional<input_array>& b,
                                double covariance, bool fast, double mintime) {
  const std::span<const double> da = float64_values(a, 1);
  // None is passed on as an empty span, as in lag_products, and the length check below again
  // applies only to a b that was given.
  const std::span<const double> db = b ? float64_values(*b, 1) : std::span<const double>{};
  if (b && db.size() != da.size()) throw py::value_error("a and b must have the same length");
  return without_lock([&] {
    return quorv::detail::statistical_inefficiency(da, db, covariance, {fast, mintime}, threads());
  });
}

py::tuple adjusted_inefficiency_terms(const input_array& deviations, double mintime,
                                      std::int64_t max_lag) {
  const std::span<const double> d = float64_values(deviations, 1);
  const auto result = without_lock([&] {
    return quorv::detail::adjusted_inefficiency_terms(d, mintime, max_lag, threads());
  });
  // The caller must read complete along with the terms: when it is false they stop at max_lag and
  // are not yet the whole sum.
  return py::make_tuple(array_of(result.terms), result.complete);
}

py::tuple statistical_inefficiency_multiple(const std::vector<input_array>& deviations,
                                            double variance, double mean_length, bool fast,
                                            bool keep_correlation) {
  // The spans point into the arrays held by deviations, so that vector must stay unchanged until
  // the sums are done. Each span has its own length, and series of different lengths are not
  // refused here.
  std::vector<std::span<const double>> series;
  series.reserve(deviations.size());
  for (const input_array& d : deviations) series.push_back(float64_values(d, 1));
  const auto result = without_lock([&] {
    return quorv::detail::statistical_inefficiency_multiple(series, variance, mean_length,
                                                            fast, keep_correlation, threads());
  });
  // The library gives pairs of lag and value, while Python gets two parallel arrays, lags as int64
  // and values as float64. The points (0, 1.0) and (1, 0.6) become [0, 1] and [1.0, 0.6], so entry
  // k of one belongs to entry k of the other. Without any points both arrays are empty.
  std::vector<std::int64_t> lags;
  std::vector<double> values;
  lags.reserve(result.correlation.size());
  values.reserve(result.correlation.size());
  for (const auto& point : result.correlation) {
    lags.push_back(point.lag);
    values.push_back(point.value);
  }
  return py::make_tuple(
      result.g, py::array_t<std::int64_t>(static_cast<py::ssize_t>(lags.size()), lags.data()),
      array_of(values));
}

py::array_t<double> equilibration_inefficiencies(const input_array& values, std::int64_t skip,
                                                 std::int64_t constant_from, bool fast,
                                                 double mintime) {
  const std::span<const double> x = float64_values(values, 1);
  // With a skip of 0 the starts 0, skip, 2·skip … would never move on. For 10 values, a skip of 3
  // and a constant_from of 100, the starts are 0, 3 and 6, since 9 is not below n − 1 = 9: three
  // results.
  if (skip < 1) throw py::value_error("skip must be at least 1");
  return array_of(without_lock([&] {
    return quorv::detail::equilibration_inefficiencies(x, skip, constant_from, {fast, mintime});
  }));
}

}  // namespace

void bind_compat(py::module_& m) {
  // The submodule is an attribute of the compiled module, reached as _core._compat; the functions
  // are added to it and not to m.
  py::module_ compat = m.def_submodule(
      "_compat",
      "The lag sums under quorv.compat; use quorv.compat.emcee and quorv.compat.pymbar.");
  // Bound straight to the library's function, without a wrapper, so it runs with the interpreter
  // lock held.
  compat.def("fft_lag_budget", &quorv::detail::fft_lag_budget,
             "The lags whose exact sums cost about one numpy FFT of the series, on one thread.");
  // b has no default, so the caller has to pass None explicitly to get the products of a with
  // itself.
  compat.def("lag_products", &lag_products, "a"_a, "b"_a, "first"_a, "last"_a,
             "Σ_j a(j)·b(j + t) for t = first … last (b None: b = a), each in increasing j.");
  compat.def("lag_sums_to_end", &lag_sums_to_end, "deviations"_a,
             "Σ_j d(j)·d(j + t) for t = 0 … n − 1, each in increasing j.");
  compat.def(
      "sokal_window", &sokal_window, "deviations"_a, "c"_a, "max_lag"_a,
      "(M, tau(M), r(0) of each walker) of emcee's window over the walkers' rows of deviations;\n"
      "M = -1 when the lags up to max_lag do not decide it.");
  compat.def("statistical_inefficiency", &statistical_inefficiency, "a"_a, "b"_a, "covariance"_a,
             "fast"_a, "mintime"_a, "pymbar's g of the deviations a (and b, or None).");
  compat.def("adjusted_inefficiency_terms", &adjusted_inefficiency_terms, "deviations"_a,
             "mintime"_a, "max_lag"_a,
             "(terms, complete): the terms 2*C(t)*(1 - t/n) of pymbar's FFT-based g, C adjusted,\n"
             "summed up to max_lag; complete is false when the sum goes on beyond it.");
  compat.def("statistical_inefficiency_multiple", &statistical_inefficiency_multiple,
             "deviations"_a, "variance"_a, "mean_length"_a, "fast"_a, "keep_correlation"_a,
             "(g, lags, C) of pymbar's g over several series of deviations.");
  // The names follow the parameters of the wrapper by position; skip and constant_from are both
  // integers, so exchanging them here would compile and swap their meaning for callers who use
  // keywords.
  compat.def("equilibration_inefficiencies", &equilibration_inefficiencies, "values"_a, "skip"_a,
             "constant_from"_a, "fast"_a, "mintime"_a,
             "g of the tails values[s:] for s = 0, skip, … below constant_from and n − 1.");
}
