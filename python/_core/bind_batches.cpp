// quorv._core's batch functions: the analyses of many series at once, on
// float64 arrays whose axes python/quorv/_batch.py has already put in order
// ((series, value) or (series, chain, draw)), read in place through their
// strides; results are read-only numpy arrays over the series.
#include "bind_batches.h"

#include "arrays.h"
#include "bind_gamma.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <quorv/quorv.hpp>
#include <string>
#include <utility>
#include <vector>

namespace py = pybind11;
using namespace pybind11::literals;
using quorv::detail::read_only_array;

namespace {

// The element strides of a float64 array of `dimensions` axes, which the
// Python side has made native and aligned.
std::vector<std::int64_t> element_strides(const py::array& array, py::ssize_t dimensions) {
  if (!array.dtype().is(py::dtype::of<double>()) || array.ndim() != dimensions)
    throw py::value_error("expected a float64 array of " + std::to_string(dimensions) + " axes");
  std::vector<std::int64_t> strides;
  for (py::ssize_t axis = 0; axis < dimensions; ++axis) {
    if (array.strides(axis) % static_cast<py::ssize_t>(sizeof(double)) != 0)
      throw py::value_error("expected an aligned float64 array");
    strides.push_back(array.strides(axis) / static_cast<py::ssize_t>(sizeof(double)));
  }
  return strides;
}

quorv::chains_view chains_of(const py::array& x) {
  const std::vector<std::int64_t> s = element_strides(x, 3);
  return {static_cast<const double*>(x.data()), x.shape(0), x.shape(1), x.shape(2), s[0], s[1], s[2]};
}

quorv::series_view series_of(const py::array& x) {
  const std::vector<std::int64_t> s = element_strides(x, 2);
  return {static_cast<const double*>(x.data()), x.shape(0), x.shape(1), s[0], s[1]};
}

quorv::rhat_method rhat_method_of(const std::string& name) {
  if (name == "rank") return quorv::rhat_method::rank;
  if (name == "basic") return quorv::rhat_method::basic;
  throw py::value_error("method must be 'rank' or 'basic', not '" + name + "'");
}

quorv::ess_method ess_method_of(const std::string& name) {
  if (name == "bulk") return quorv::ess_method::bulk;
  if (name == "tail") return quorv::ess_method::tail;
  if (name == "mean") return quorv::ess_method::mean;
  throw py::value_error("method must be 'bulk', 'tail' or 'mean', not '" + name + "'");
}

// The analysis without the interpreter lock; the caller holds the input.
template <class Analysis>
auto unlocked(Analysis analysis) {
  py::gil_scoped_release released;
  return analysis();
}

// One field of every result, as an array over the series.
template <class Result, class Field>
py::array_t<Field> column(const std::vector<Result>& results, Field Result::*field) {
  std::vector<Field> values;
  values.reserve(results.size());
  for (const Result& r : results) values.push_back(r.*field);
  return read_only_array(std::move(values));
}

py::dict summaries_of(const std::vector<quorv::series_summary>& results) {
  using s = quorv::series_summary;
  py::dict fields;
  fields["count"] = column(results, &s::count);
  fields["mean"] = column(results, &s::mean);
  fields["variance"] = column(results, &s::variance);
  fields["plain_error"] = column(results, &s::plain_error);
  fields["correlation_time"] = column(results, &s::correlation_time);
  fields["corrected_error"] = column(results, &s::corrected_error);
  fields["corrected_error_divisor_n"] = column(results, &s::corrected_error_divisor_n);
  fields["transient"] = column(results, &s::transient);
  fields["positive_run"] = column(results, &s::positive_run);
  return fields;
}

py::dict chains_summaries_of(const std::vector<quorv::chains_summary>& results) {
  using s = quorv::chains_summary;
  py::dict fields;
  fields["rhat"] = column(results, &s::rhat);
  fields["ess_bulk"] = column(results, &s::ess_bulk);
  fields["ess_tail"] = column(results, &s::ess_tail);
  return fields;
}

// A vector of flags as a read-only numpy array of booleans.
py::array_t<bool> read_only_flags(const std::vector<bool>& flags) {
  py::array_t<bool> array(static_cast<py::ssize_t>(flags.size()));
  bool* out = array.mutable_data();
  for (std::size_t k = 0; k < flags.size(); ++k) out[k] = flags[k];
  array.attr("setflags")("write"_a = false);
  return array;
}

py::dict gamma_results_of(quorv::gamma_results&& r) {
  py::dict fields;
  fields["value"] = read_only_array(std::move(r.value));
  fields["error"] = read_only_array(std::move(r.error));
  fields["error_of_error"] = read_only_array(std::move(r.error_of_error));
  fields["correlation_time"] = read_only_array(std::move(r.correlation_time));
  fields["correlation_time_error"] = read_only_array(std::move(r.correlation_time_error));
  fields["window"] = read_only_array(std::move(r.window));
  fields["window_found"] = read_only_flags(r.window_found);
  fields["long_enough"] = read_only_flags(r.long_enough);
  fields["count"] = read_only_array(std::move(r.count));
  fields["replicas"] = read_only_array(std::move(r.replicas));
  fields["q_value"] = read_only_array(std::move(r.q_value));
  fields["tail"] = read_only_array(std::move(r.tail));
  fields["verdict"] = read_only_array(std::move(r.verdict));
  return fields;
}

}  // namespace

void bind_chains(py::module_& m) {
  m.def("_rhat", [](const py::array& x, const std::string& method, int threads) {
    const quorv::chains_view view = chains_of(x);
    const quorv::rhat_method how = rhat_method_of(method);
    return read_only_array(unlocked([&] { return quorv::rhat(view, how, threads); }));
  }, "x"_a, "method"_a, "threads"_a);
  m.def("_ess", [](const py::array& x, const std::string& method, bool relative, int threads) {
    const quorv::chains_view view = chains_of(x);
    const quorv::ess_method how = ess_method_of(method);
    const quorv::ess_scale scale = relative ? quorv::ess_scale::relative : quorv::ess_scale::absolute;
    return read_only_array(unlocked([&] { return quorv::ess(view, how, scale, threads); }));
  }, "x"_a, "method"_a, "relative"_a, "threads"_a);
  m.def("_mcse", [](const py::array& x, int threads) {
    const quorv::chains_view view = chains_of(x);
    return read_only_array(unlocked([&] { return quorv::mcse(view, threads); }));
  }, "x"_a, "threads"_a);
  m.def("_summarize_chains", [](const py::array& x, int threads) {
    const quorv::chains_view view = chains_of(x);
    return chains_summaries_of(unlocked([&] { return quorv::summarize_chains(view, threads); }));
  }, "x"_a, "threads"_a);
  m.def("_summarize_series", [](const py::array& x, int threads) {
    const quorv::series_view view = series_of(x);
    return summaries_of(unlocked([&] { return quorv::summarize_series(view, threads); }));
  }, "x"_a, "threads"_a);
  m.def("_autocorrelation", [](const py::array& x, std::int64_t max_lag, int threads) {
    const quorv::series_view view = series_of(x);
    return read_only_array(unlocked([&] { return quorv::autocorrelation(view, max_lag, threads); }));
  }, "x"_a, "max_lag"_a, "threads"_a);
  m.def("_gamma_method", [](const py::array& x, const py::object& S, const py::object& window,
                            const py::object& tau_exp, const py::object& n_sigma, int threads) {
    const quorv::chains_view view = chains_of(x);
    const quorv::gamma_options options = quorv::detail::gamma_options_of(S, window, tau_exp, n_sigma);
    return gamma_results_of(unlocked([&] { return quorv::gamma_method(view, options, threads); }));
  }, "x"_a, "S"_a, "window"_a, "tau_exp"_a, "n_sigma"_a, "threads"_a);
  m.def("_default_threads", &quorv::default_threads);
}
