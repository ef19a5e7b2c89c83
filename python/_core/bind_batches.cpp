// quorv._core's batch functions: the analyses of many series at once, on
// float64 arrays whose axes python/quorv/_batch.py has already put in order
// ((series, value) or (series, chain, draw)), read in place through their
// strides; results are read-only numpy arrays over the series.
#include "bind_batches.h"

#include "arrays.h"
#include "bind_gamma.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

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
  if (name == "median") return quorv::ess_method::median;
  if (name == "sd") return quorv::ess_method::sd;
  if (name == "basic") return quorv::ess_method::basic;
  throw py::value_error("unknown ess method '" + name + "'");
}

quorv::mcse_method mcse_method_of(const std::string& name) {
  if (name == "mean") return quorv::mcse_method::mean;
  if (name == "median") return quorv::mcse_method::median;
  if (name == "sd") return quorv::mcse_method::sd;
  throw py::value_error("unknown mcse method '" + name + "'");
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

py::dict posterior_summaries_of(const std::vector<quorv::posterior_summary>& results) {
  using s = quorv::posterior_summary;
  py::dict fields;
  fields["mean"] = column(results, &s::mean);
  fields["median"] = column(results, &s::median);
  fields["sd"] = column(results, &s::sd);
  fields["mad"] = column(results, &s::mad);
  fields["q5"] = column(results, &s::q5);
  fields["q95"] = column(results, &s::q95);
  fields["rhat"] = column(results, &s::rhat);
  fields["ess_bulk"] = column(results, &s::ess_bulk);
  fields["ess_tail"] = column(results, &s::ess_tail);
  fields["mcse_mean"] = column(results, &s::mcse_mean);
  fields["mcse_median"] = column(results, &s::mcse_median);
  fields["mcse_sd"] = column(results, &s::mcse_sd);
  fields["mcse_q5"] = column(results, &s::mcse_q5);
  fields["mcse_q95"] = column(results, &s::mcse_q95);
  fields["hdi_low"] = column(results, &s::hdi_low);
  fields["hdi_high"] = column(results, &s::hdi_high);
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
  return fields;
}

}  // namespace

void bind_chains(py::module_& m) {
  m.def("_rhat", [](const py::array& x, const std::string& method, int threads) {
    const quorv::chains_view view = chains_of(x);
    const quorv::rhat_method how = rhat_method_of(method);
    return read_only_array(unlocked([&] { return quorv::rhat(view, how, threads); }));
  }, "x"_a, "method"_a, "threads"_a);
  m.def("_rhat_nested", [](const py::array& x, const std::vector<std::int64_t>& superchain_of, int threads) {
    const quorv::chains_view view = chains_of(x);
    return read_only_array(unlocked([&] { return quorv::rhat_nested(view, superchain_of, threads); }));
  }, "x"_a, "superchain_of"_a, "threads"_a);
  m.def("_ess", [](const py::array& x, const std::string& method, double prob, bool relative, int threads) {
    const quorv::chains_view view = chains_of(x);
    const quorv::ess_scale scale = relative ? quorv::ess_scale::relative : quorv::ess_scale::absolute;
    if (method == "quantile")
      return read_only_array(unlocked([&] { return quorv::ess_quantile(view, prob, scale, threads); }));
    const quorv::ess_method how = ess_method_of(method);
    return read_only_array(unlocked([&] { return quorv::ess(view, how, scale, threads); }));
  }, "x"_a, "method"_a, "prob"_a, "relative"_a, "threads"_a);
  m.def("_mcse", [](const py::array& x, const std::string& method, double prob, int threads) {
    const quorv::chains_view view = chains_of(x);
    if (method == "quantile")
      return read_only_array(unlocked([&] { return quorv::mcse_quantile(view, prob, threads); }));
    const quorv::mcse_method how = mcse_method_of(method);
    return read_only_array(unlocked([&] { return quorv::mcse(view, how, threads); }));
  }, "x"_a, "method"_a, "prob"_a, "threads"_a);
  m.def("_summary", [](const py::array& x, double hdi_prob, int threads) {
    const quorv::chains_view view = chains_of(x);
    return posterior_summaries_of(unlocked([&] { return quorv::summary(view, hdi_prob, threads); }));
  }, "x"_a, "hdi_prob"_a, "threads"_a);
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
  m.def("_gamma_method", [](const py::array& x, const py::object& S, const py::object& window, int threads) {
    const quorv::chains_view view = chains_of(x);
    const quorv::gamma_options options = quorv::detail::gamma_options_of(S, window);
    return gamma_results_of(unlocked([&] { return quorv::gamma_method(view, options, threads); }));
  }, "x"_a, "S"_a, "window"_a, "threads"_a);
  m.def("_default_threads", &quorv::default_threads);
}
