// quorv._core's batch functions: the analyses of many series at once, on
// float64 arrays whose axes python/quorv/_batch.py has already put in order
// ((series, value) or (series, chain, draw)), read in place through their
// strides; results are read-only numpy arrays over the series.
#include "bind_batches.h"

#include "glue.h"
#include "result_types.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <optional>
#include <quorv/quorv.hpp>
#include <string>
#include <utility>
#include <vector>

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

using quorv::detail::element_strides;
using quorv::detail::read_only_array;
using quorv::detail::without_lock;

// The view owns nothing: it holds the array's pointer, its three lengths and then its three
// strides, in the order series, chain, draw. The array must therefore outlive it, which holds in
// the bindings below because x is an argument of the call.
quorv::chains_view chains_of(const py::array& x) {
  const std::vector<std::int64_t> s = element_strides(x, 3);
  // A C-contiguous array of 10 series x 4 chains x 1000 draws has the strides 4000, 1000 and 1 in
  // elements; a transposed or sliced array has others and still needs no copy.
  return {static_cast<const double*>(x.data()), x.shape(0), x.shape(1), x.shape(2), s[0], s[1], s[2]};
}

// As chains_of, for arrays of one chain per series: two lengths and two strides, series first.
quorv::series_view series_of(const py::array& x) {
  const std::vector<std::int64_t> s = element_strides(x, 2);
  return {static_cast<const double*>(x.data()), x.shape(0), x.shape(1), s[0], s[1]};
}

// Names are compared exactly, case included; anything else becomes a ValueError that quotes what
// was given.
quorv::rhat_method rhat_method_of(const std::string& name) {
  if (name == "rank") return quorv::rhat_method::rank;
  if (name == "basic") return quorv::rhat_method::basic;
  throw py::value_error("method must be 'rank' or 'basic', not '" + name + "'");
}

// "quantile" is not among these names because it needs a probability as well: _ess handles it
// before it calls this function.
quorv::ess_method ess_method_of(const std::string& name) {
  if (name == "bulk") return quorv::ess_method::bulk;
  if (name == "tail") return quorv::ess_method::tail;
  if (name == "mean") return quorv::ess_method::mean;
  if (name == "median") return quorv::ess_method::median;
  if (name == "sd") return quorv::ess_method::sd;
  if (name == "basic") return quorv::ess_method::basic;
  throw py::value_error("unknown ess method '" + name + "'");
}

// As with ess_method_of, "quantile" is taken out by _mcse first. There is no "bulk", "tail" or
// "basic" here.
quorv::mcse_method mcse_method_of(const std::string& name) {
  if (name == "mean") return quorv::mcse_method::mean;
  if (name == "median") return quorv::mcse_method::median;
  if (name == "sd") return quorv::mcse_method::sd;
  throw py::value_error("unknown mcse method '" + name + "'");
}

}  // namespace

void bind_batches(py::module_& m) {
  using quorv::detail::columns_of;
  // The same lists of fields are handed to columns_of below, so the registered fields and the
  // columns of the results come from one place.
  quorv::detail::register_fields(m, "chains_summary", quorv::detail::chains_summary_fields);
  quorv::detail::register_fields(m, "posterior_summary", quorv::detail::posterior_summary_fields);
  m.def("_rhat", [](const py::array& x, const std::string& method, int threads) {
    const quorv::chains_view view = chains_of(x);
    // The name is translated before the lock is released, so an unknown method raises before any
    // analysis starts.
    const quorv::rhat_method how = rhat_method_of(method);
    // Only the analysis itself runs without the lock. Its vector is then moved into
    // read_only_array, which creates Python objects and so has to stay outside the lambda.
    return read_only_array(without_lock([&] { return quorv::rhat(view, how, threads); }));
  }, "x"_a, "method"_a, "threads"_a);
  // superchain_of arrives as a vector of its own, converted from the Python sequence before the
  // call, so it can be read without the lock.
  m.def("_rhat_nested", [](const py::array& x, const std::vector<std::int64_t>& superchain_of, int threads) {
    const quorv::chains_view view = chains_of(x);
    return read_only_array(without_lock([&] { return quorv::rhat_nested(view, superchain_of, threads); }));
  }, "x"_a, "superchain_of"_a, "threads"_a);
  m.def("_ess", [](const py::array& x, const std::string& method, double prob, bool relative, int threads) {
    const quorv::chains_view view = chains_of(x);
    const quorv::ess_scale scale = relative ? quorv::ess_scale::relative : quorv::ess_scale::absolute;
    // The quantile has its own library function, as the one method that uses prob; for the other
    // methods prob is accepted and ignored.
    if (method == "quantile")
      return read_only_array(without_lock([&] { return quorv::ess_quantile(view, prob, scale, threads); }));
    const quorv::ess_method how = ess_method_of(method);
    return read_only_array(without_lock([&] { return quorv::ess(view, how, scale, threads); }));
  }, "x"_a, "method"_a, "prob"_a, "relative"_a, "threads"_a);
  m.def("_mcse", [](const py::array& x, const std::string& method, double prob, int threads) {
    const quorv::chains_view view = chains_of(x);
    // The same split as in _ess: prob counts for "quantile" alone, and the name must be caught
    // here because mcse_method_of would refuse it.
    if (method == "quantile")
      return read_only_array(without_lock([&] { return quorv::mcse_quantile(view, prob, threads); }));
    const quorv::mcse_method how = mcse_method_of(method);
    return read_only_array(without_lock([&] { return quorv::mcse(view, how, threads); }));
  }, "x"_a, "method"_a, "prob"_a, "threads"_a);
  m.def("_summary", [](const py::array& x, double hdi_prob, int threads) {
    // The view is made with the lock held, since it asks the array for its shape and strides; the
    // lambda then captures only plain C++ values.
    const quorv::chains_view view = chains_of(x);
    return columns_of(without_lock([&] { return quorv::summary(view, hdi_prob, threads); }),
                      quorv::detail::posterior_summary_fields);
  }, "x"_a, "hdi_prob"_a, "threads"_a);
  m.def("_summarize_chains", [](const py::array& x, int threads) {
    const quorv::chains_view view = chains_of(x);
    return columns_of(without_lock([&] { return quorv::summarize_chains(view, threads); }),
                      quorv::detail::chains_summary_fields);
  }, "x"_a, "threads"_a);
  m.def("_summarize_series", [](const py::array& x, int threads) {
    // This function and _autocorrelation take (series, value) arrays, hence series_of; an array
    // with a chain axis belongs to the functions that use chains_of.
    const quorv::series_view view = series_of(x);
    return columns_of(without_lock([&] { return quorv::summarize_series(view, threads); }),
                      quorv::detail::series_summary_fields);
  }, "x"_a, "threads"_a);
  m.def("_autocorrelation", [](const py::array& x, std::int64_t max_lag, int threads) {
    const quorv::series_view view = series_of(x);
    return read_only_array(without_lock([&] { return quorv::autocorrelation(view, max_lag, threads); }));
  }, "x"_a, "max_lag"_a, "threads"_a);
  m.def("_gamma_method", [](const py::array& x, double S, std::optional<std::int64_t> window,
                            std::optional<double> tau_exp, double n_sigma, int threads) {
    const quorv::chains_view view = chains_of(x);
    // One set of options serves every series of the batch. A window or tau_exp of None stays an
    // empty optional.
    const quorv::gamma_options options{.S = S, .window = window, .tau_exp = tau_exp, .n_sigma = n_sigma};
    return quorv::detail::columns_of_batch(
        without_lock([&] { return quorv::gamma_method(view, options, threads); }),
        quorv::detail::gamma_result_fields);
  }, "x"_a, "S"_a, "window"_a, "tau_exp"_a, "n_sigma"_a, "threads"_a);
  m.def("_default_threads", &quorv::default_threads);
}
