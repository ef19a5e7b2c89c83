// quorv._core: the analyses of libquorv for the float64 arrays that the
// package python/quorv prepares, with result objects.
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

#include "bind_accumulator.h"
#include "bind_batches.h"
#include "bind_compat.h"
#include "bind_gamma.h"
#include "glue.h"
#include "result_types.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

using quorv::detail::float64_values;
using quorv::detail::held;
using quorv::detail::held_result;
using quorv::detail::read_only_array;
using quorv::detail::without_lock;

// The arguments are what python/quorv/_arguments.py made of the caller's:
// C-contiguous float64 arrays, and numbers already checked.
held_result<quorv::series_summary> summarize_series(const py::array& values, int threads) {
  const std::span<const double> x = float64_values(values, 1);
  return held(without_lock([&] { return quorv::summarize_series(x, threads); }),
              quorv::detail::series_summary_fields);
}

py::array_t<double> autocorrelation(const py::array& values, std::optional<std::int64_t> max_lag,
                                    int threads) {
  const std::span<const double> x = float64_values(values, 1);
  return read_only_array(without_lock([&] {
    const auto n = static_cast<std::int64_t>(x.size());
    return quorv::autocorrelation(x, max_lag ? *max_lag : n / 3, threads);
  }));
}

held_result<quorv::uneven_summary> summarize_uneven_series(const py::array& times,
                                                           const py::array& values,
                                                           std::optional<double> bin_width) {
  const std::span<const double> t = float64_values(times, 1);
  const std::span<const double> y = float64_values(values, 1);
  return held(without_lock([&] { return quorv::summarize_uneven_series(t, y, bin_width); }),
              quorv::detail::uneven_summary_fields);
}

held_result<quorv::density_histogram> plain_histogram(const py::array& values) {
  const std::span<const double> v = float64_values(values, 1);
  return held(without_lock([&] { return quorv::plain_histogram(v); }),
              quorv::detail::density_histogram_fields);
}

held_result<quorv::density_histogram> weighted_histogram(const py::array& values,
                                                         const py::array& errors) {
  const std::span<const double> v = float64_values(values, 1);
  const std::span<const double> e = float64_values(errors, 1);
  return held(without_lock([&] { return quorv::weighted_histogram(v, e); }),
              quorv::detail::density_histogram_fields);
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

void bind_result_types(py::module_& m) {
  using quorv::detail::bind_result_type;
  bind_result_type<quorv::series_summary>(
      m, "series_summary",
      "The summary of an evenly spaced series x(1) ... x(n), as quorv -a and -s print it.",
      quorv::detail::series_summary_fields);
  bind_result_type<quorv::uneven_summary>(
      m, "uneven_summary",
      "The analysis of (time, value) pairs t(k), y(k) at uneven spacing, as quorv -r prints it.",
      quorv::detail::uneven_summary_fields);
  bind_result_type<quorv::density_histogram>(
      m, "density_histogram",
      "A forty-bin density histogram from the smallest to the largest value, as quorv -i and -w "
      "print it.",
      quorv::detail::density_histogram_fields);
}

void bind_functions(py::module_& m) {
  // What quorv's functions of the same names (python/quorv) call once the
  // arguments are checked; their help is there.
  m.def("summarize_series", &summarize_series, "values"_a, "threads"_a = 0);
  m.def("autocorrelation", &autocorrelation, "values"_a, "max_lag"_a, "threads"_a = 0);
  m.def("summarize_uneven_series", &summarize_uneven_series, "times"_a, "values"_a,
        "bin_width"_a);
  m.def("plain_histogram", &plain_histogram, "values"_a);
  m.def("weighted_histogram", &weighted_histogram, "values"_a, "errors"_a);
}

}  // namespace

// Each group of analyses registers its result types and functions with one
// line here; python/_core/glue.h reads their arrays and hands back tables.
PYBIND11_MODULE(_core, m) {
  m.doc() = "The compiled analyses of quorv; import quorv to use them.";
  m.attr("__version__") = QUORV_VERSION;  // the project's version (python/CMakeLists.txt)
  py::register_exception_translator(&translate_data_error);
  bind_result_types(m);
  bind_functions(m);
  bind_compat(m);
  bind_batches(m);
  quorv::detail::bind_gamma(m);
  quorv::detail::bind_accumulator(m);
}
