// quorv._core: the analyses of libquorv for numpy arrays, with result objects.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <quorv/quorv.hpp>
#include <string>
#include <utility>
#include <vector>

#include "arrays.h"
#include "bind_batches.h"
#include "bind_compat.h"
#include "bind_gamma.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

using quorv::detail::optional_integer_of;
using quorv::detail::read_only_array;
using quorv::detail::real_values_of;

// The result of an uneven-series analysis, its tables as numpy arrays.
struct uneven_result {
  quorv::uneven_summary figures;  // bin_centres and smoothed moved out into the arrays
  py::array_t<double> bin_centres;
  py::array_t<double> smoothed;
};

// The centres and densities of a histogram as numpy arrays.
struct histogram_result {
  py::array_t<double> centres;
  py::array_t<double> densities;
};

uneven_result uneven_result_of(quorv::uneven_summary&& summary) {
  py::array_t<double> centres = read_only_array(std::move(summary.bin_centres));
  py::array_t<double> smoothed = read_only_array(std::move(summary.smoothed));
  return {std::move(summary), std::move(centres), std::move(smoothed)};
}

histogram_result histogram_result_of(quorv::density_histogram&& histogram) {
  return {read_only_array(std::move(histogram.centres)),
          read_only_array(std::move(histogram.densities))};
}

// type(field=value, ...): scalars as Python writes them, tables in numpy's
// summarised form, so that a repr stays a few lines long.
std::string repr_of(py::handle self, const char* type_name, std::initializer_list<const char*> fields) {
  const py::object array2string = py::module_::import("numpy").attr("array2string");
  std::string text = std::string(type_name) + "(";
  const char* separator = "";
  for (const char* field : fields) {
    const py::object value = self.attr(field);
    const py::str shown = py::isinstance<py::array>(value)
                              ? py::str(array2string(value, "separator"_a = ", ", "threshold"_a = 8))
                              : py::repr(value);
    text += separator + std::string(field) + "=" + std::string(shown);
    separator = ", ";
  }
  return text + ")";
}

// The library's kernels run without the interpreter lock, so that other
// Python threads go on meanwhile; the inputs' buffers are kept alive by the
// arguments, which the caller holds.
template <class Analysis>
auto without_lock(Analysis analysis) {
  py::gil_scoped_release unlocked;
  return analysis();
}

quorv::series_summary summarize_series(const py::object& values, int threads) {
  const auto x = real_values_of(values, "values");
  return without_lock([&] { return quorv::summarize_series(x.values, threads); });
}

py::array_t<double> autocorrelation(const py::object& values, const py::object& max_lag,
                                    int threads) {
  const auto x = real_values_of(values, "values");
  const std::optional<std::int64_t> last = optional_integer_of(max_lag, "max_lag");
  return read_only_array(without_lock([&] {
    const auto n = static_cast<std::int64_t>(x.values.size());
    return quorv::autocorrelation(x.values, last ? *last : n / 3, threads);
  }));
}

// bin_width: None, or a real number (a Python or numpy int or float); a
// bool or anything else is the caller's mistake, not a width of 1 or 0.
std::optional<double> bin_width_of(const py::object& width) {
  if (width.is_none()) return std::nullopt;
  const py::object real = py::module_::import("numbers").attr("Real");
  if (PyBool_Check(width.ptr()) || !py::isinstance(width, real))
    throw py::type_error("bin_width must be a real number or None, not " +
                         std::string(py::str(py::type::of(width).attr("__name__"))));
  return py::float_(width).cast<double>();
}

uneven_result summarize_uneven_series(const py::object& times, const py::object& values,
                                      const py::object& bin_width) {
  const auto t = real_values_of(times, "times");
  const auto y = real_values_of(values, "values");
  const std::optional<double> width = bin_width_of(bin_width);
  return uneven_result_of(
      without_lock([&] { return quorv::summarize_uneven_series(t.values, y.values, width); }));
}

histogram_result plain_histogram(const py::object& values) {
  const auto v = real_values_of(values, "values");
  return histogram_result_of(without_lock([&] { return quorv::plain_histogram(v.values); }));
}

histogram_result weighted_histogram(const py::object& values, const py::object& errors) {
  const auto v = real_values_of(values, "values");
  const auto e = real_values_of(errors, "errors");
  return histogram_result_of(
      without_lock([&] { return quorv::weighted_histogram(v.values, e.values); }));
}

// The library's reports become ValueError with the same text. (pybind11
// passes the exception by value: that is the translators' signature.)
void translate_data_error(std::exception_ptr raised) {  // NOLINT(performance-unnecessary-value-param)
  try {
    if (raised) std::rethrow_exception(raised);
  } catch (const quorv::data_error& e) {
    PyErr_SetString(PyExc_ValueError, e.what());
  }
}

// The result types name themselves quorv.<type>: that is where users meet them.
template <class Result>
py::class_<Result> result_type(py::module_& m, const char* name, const char* doc) {
  py::class_<Result> type(m, name, doc);
  type.attr("__module__") = "quorv";
  return type;
}

void bind_series_summary(py::module_& m) {
  using s = quorv::series_summary;
  result_type<s>(m, "series_summary",
                 "The summary of an evenly spaced series x(1) ... x(n), as quorv -a and -s "
                 "print it.")
      .def_readonly("count", &s::count, "n, the number of values")
      .def_readonly("mean", &s::mean, "mean = sum of x(k) / n")
      .def_readonly("variance", &s::variance,
                    "var = (sum of x(k)^2 - n*mean^2) / (n - 1), the sample variance")
      .def_readonly("plain_error", &s::plain_error,
                    "sqrt(var / n): the error of the mean, right for uncorrelated values only")
      .def_readonly("correlation_time", &s::correlation_time,
                    "tau = 1 + 2*(c(1) + ... + c(L)), L = positive_run: the integrated "
                    "correlation time in records, so that error^2 = tau*var/n")
      .def_readonly("corrected_error", &s::corrected_error,
                    "sqrt(tau)*sqrt(var / (n - 1)), as quorv -a prints it")
      .def_readonly("corrected_error_divisor_n", &s::corrected_error_divisor_n,
                    "sqrt(tau)*sqrt(var / n), as quorv -s prints it")
      .def_readonly("transient", &s::transient,
                    "the least-squares slope of x(k) against k, in value per record")
      .def_readonly("positive_run", &s::positive_run,
                    "L: the length of the leading run of positive c(1), c(2), ... within "
                    "the lags 1 ... n/3")
      .def("__repr__", [](const py::object& self) {
        return repr_of(self, "series_summary",
                       {"count", "mean", "variance", "plain_error", "correlation_time",
                        "corrected_error", "corrected_error_divisor_n", "transient", "positive_run"});
      });
}

void bind_uneven_summary(py::module_& m) {
  using r = uneven_result;
  result_type<r>(m, "uneven_summary",
                 "The analysis of (time, value) pairs t(k), y(k) at uneven spacing, as quorv "
                 "-r prints it.")
      .def_property_readonly("count", [](const r& u) { return u.figures.count; },
                             "n, the number of pairs")
      .def_property_readonly("mean", [](const r& u) { return u.figures.mean; },
                             "mean = sum of y(k) / n")
      .def_property_readonly("variance", [](const r& u) { return u.figures.variance; },
                             "var = sum of y(k)^2 / n - mean^2 (divisor n)")
      .def_property_readonly("lag_bin_count", [](const r& u) { return u.figures.lag_bin_count; },
                             "K = (t(n) - t(1)) / (2*dtmin) truncated, at most 1000; dtmin is "
                             "the smallest spacing t(k) - t(k - 1)")
      .def_property_readonly("lag_bin_width", [](const r& u) { return u.figures.lag_bin_width; },
                             "dt, the smaller of dtmin/1.5 and (t(n) - t(1))/K; lag bin b holds "
                             "the lags from b*dt up to (b + 1)*dt")
      .def_readonly("bin_centres", &r::bin_centres,
                    "(b + 0.5)*dt for b = 0 ... K - 2, the first column of quorv -r's table")
      .def_readonly("smoothed", &r::smoothed,
                    "S(b) for b = 0 ... K - 2: the lag-binned autocorrelation, the sums "
                    "(y(i) - mean)*(y(j) - mean)/var of the pairs in each bin and their "
                    "counts each smoothed with the kernel 1, 2, 3, 2, 1, then divided")
      .def_property_readonly("cutoff", [](const r& u) { return u.figures.cutoff; },
                             "J: the length of the leading run of positive S(1), S(2), ..., at "
                             "most K")
      .def_property_readonly(
          "effective_points", [](const r& u) { return u.figures.effective_points; },
          "Neff = sum of 1/W(i), W(i) = 1 + the sum of S(b) over the pairs of point i whose "
          "bin b is at most J: the effective number of independent points")
      .def_property_readonly("corrected_error",
                             [](const r& u) { return u.figures.corrected_error; },
                             "sqrt(var / (Neff - 1))")
      .def_property_readonly("transient", [](const r& u) { return u.figures.transient; },
                             "the least-squares slope of y(k) against k, in value per record "
                             "(not per unit of time)")
      .def_property_readonly(
          "resolved", [](const r& u) { return u.figures.resolved; },
          "False when the run of positive S ended at a bin 2 ... K - 2 whose kernel holds no "
          "pair, or reached bin K - 2 of a table capped at K = 1000 bins: the weights would "
          "miss the correlated pairs, and effective_points and corrected_error are nan")
      .def("__repr__", [](const py::object& self) {
        return repr_of(self, "uneven_summary",
                       {"count", "mean", "variance", "lag_bin_count", "lag_bin_width", "bin_centres",
                        "smoothed", "cutoff", "effective_points", "corrected_error",
                        "transient", "resolved"});
      });
}

void bind_density_histogram(py::module_& m) {
  result_type<histogram_result>(m, "density_histogram",
                                "A forty-bin density histogram from the smallest to the largest "
                                "value, as quorv -i and -w print it.")
      .def_readonly("centres", &histogram_result::centres,
                    "min + (b + 0.5)/40*(max - min) for b = 0 ... 39")
      .def_readonly("densities", &histogram_result::densities,
                    "the density of each bin; the densities times the bin width "
                    "(max - min)/40 sum to 1")
      .def("__repr__", [](const py::object& self) {
        return repr_of(self, "density_histogram", {"centres", "densities"});
      });
}

void bind_functions(py::module_& m) {
  m.def("summarize_series", &summarize_series, "values"_a, "threads"_a = 0,
        R"(The summary of an evenly spaced series, as quorv -a and -s print it.

values: the series x(1) ... x(n), any array-like of numbers (one dimension).
Returns a series_summary: count, mean, variance, plain_error,
correlation_time, corrected_error, corrected_error_divisor_n, transient and
positive_run.

The autocorrelation c(i) (see autocorrelation) is summed lag by lag only
until the leading run of positive values ends, so the cost is
O(n*(positive_run + 128)). tau = 1 + 2*(c(1) + ... + c(L)) counts how many
consecutive records carry the information of one independent value: 1 for
uncorrelated data, (1 + rho)/(1 - rho) for an AR(1) series.

Raises ValueError("not enough data") for fewer than 2 values.)");

  m.def("autocorrelation", &autocorrelation, "values"_a, "max_lag"_a = py::none(), "threads"_a = 0,
        R"(The normalised autocorrelation function c(0) ... c(max_lag), as quorv -c prints it.

values: the series x(1) ... x(n), any array-like of numbers (one dimension).
max_lag: the last lag, from 0 to n - 1; by default n/3 rounded down.
Returns a numpy array of max_lag + 1 values:

    c(0) = 1,
    c(i) = (sum[j=1..n-i] (x(j)-mean)*(x(j+i)-mean) / ((n-i)*var) + 1/n)
           / (1 - 1/n)^2

with var the sample variance (divisor n - 1). The term 1/n and the factor
1/(1 - 1/n)^2 compensate, for weakly correlated data, the bias of measuring
the deviations from the sample mean. Every lag is summed in full:
O(n*max_lag), so the default is O(n^2).

Raises ValueError("not enough data") for fewer than 2 values, and
ValueError for a max_lag outside 0 ... n - 1.)");

  m.def("summarize_uneven_series", &summarize_uneven_series, "times"_a, "values"_a,
        "bin_width"_a = py::none(),
        R"(The analysis of (time, value) pairs at uneven spacing, as quorv -r prints it.

times, values: t(1) ... t(n), non-decreasing, and y(1) ... y(n), array-likes
of numbers of the same length.
bin_width: None (the default) for lag bins 2/3 of the smallest spacing wide,
K = (t(n) - t(1))/(2*dtmin) of them; or a positive finite width dt, as
quorv --bin-width=DT -r: K is then the number of bins that fit in a third
of the span. K is at most 1000 either way.
Returns an uneven_summary: count, mean, variance, lag_bin_count (K),
lag_bin_width (dt), bin_centres and smoothed (the table of quorv -r, as
read-only numpy arrays), cutoff (J), effective_points (Neff),
corrected_error, transient and resolved.

Every pair i < j closer than K*dt adds (y(i)-mean)*(y(j)-mean)/var to its
lag bin floor((t(j) - t(i))/dt); the binned sums and counts are smoothed
with the kernel 1, 2, 3, 2, 1 into S(b). Each point starts with the weight
1, and every pair in a bin b <= J adds S(b) to both its weights;
Neff = sum of 1/W(i) and the corrected error is sqrt(var/(Neff - 1)).
A time that is not a number, or equal times when dt = 0, make Neff nan.

The run of positive S(1), S(2), ... that sets J ends where S is no longer
positive, where a bin's kernel holds no pair (the table has no information
there), or at bin K - 2. When it ends at such an empty bin, or at bin K - 2
of a table capped at 1000 bins, the weights would miss the correlated
pairs and Neff would come out near n: resolved is then False, and
effective_points and corrected_error are nan. One close pair of times is
enough to make the default bins far too narrow; a bin_width near the
typical spacing gives a table that reaches the correlation's decay.

Raises ValueError("not enough data") for fewer than 2 pairs,
ValueError("data not monotonous") when a time is smaller than the one
before it, ValueError when the lengths differ or bin_width is not positive
and finite, and TypeError when bin_width is not a real number or None.)");

  m.def("plain_histogram", &plain_histogram, "values"_a,
        R"(The forty-bin density histogram of the values, as quorv -i prints it.

values: any array-like of numbers (one dimension).
Returns a density_histogram with the numpy arrays centres and densities.

A value v falls in bin floor(40/(max - min)*(v - min)*0.999999), so the
largest value is in bin 39 and a value on a bin boundary in the lower bin;
every value adds 1/(n*w) to its bin, w = (max - min)/40. A value that is not
a finite number makes every density nan.

Raises ValueError("not enough data") for fewer than 2 values.)");

  m.def("weighted_histogram", &weighted_histogram, "values"_a, "errors"_a,
        R"(The forty-bin density histogram of values weighted by 1/error^2, as quorv -w prints it.

values, errors: array-likes of numbers of the same length; the sign of an
error does not matter.
Returns a density_histogram with the numpy arrays centres and densities.

Value k falls in its bin as in plain_histogram and adds (g(k)/G)/w to it,
g(k) = 1/errors[k]^2 and G the sum of all g. A value that is not a finite
number makes every density nan; an error that is not a number makes G nan,
and with it the density of every bin that holds a value.

Raises ValueError("error cannot be zero for weighting!") for an error of 0,
ValueError("not enough data") for fewer than 2 values, and ValueError when
the lengths differ.)");
}

}  // namespace

// Each group of analyses registers its result types and functions with one
// line here; python/arrays.h converts their arguments and tables.
PYBIND11_MODULE(_core, m) {
  m.doc() = "The compiled analyses of quorv; import quorv to use them.";
  m.attr("__version__") = QUORV_VERSION;  // the project's version (python/CMakeLists.txt)
  py::register_exception_translator(&translate_data_error);
  bind_series_summary(m);
  bind_uneven_summary(m);
  bind_density_histogram(m);
  bind_functions(m);
  bind_compat(m);
  bind_chains(m);
  quorv::detail::bind_gamma(m);
}
