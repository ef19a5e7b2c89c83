// quorv._core's Γ-method: Wolff's method on the replicas that
// python/quorv/_gamma.py has read from the caller's arguments, and its
// gamma_result.
#include "bind_gamma.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <quorv/quorv.hpp>
#include <span>
#include <utility>
#include <vector>

#include "glue.h"
#include "result_types.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace quorv::detail {

namespace {

// Spans on the replicas of one observable, float64 arrays the caller holds.
std::vector<std::span<const double>> spans_of(const std::vector<py::array>& replicas) {
  std::vector<std::span<const double>> spans;
  spans.reserve(replicas.size());
  for (const py::array& replica : replicas) spans.push_back(float64_values(replica, 1));
  return spans;
}

// f as the library calls it: with the interpreter lock, on a fresh float64
// array of the means. The Python layer has made f return a float.
quorv::derived_function calling_python(const py::object& f) {
  return [f](std::span<const double> means) {
    return with_lock([&] {
      py::array_t<double> point(static_cast<py::ssize_t>(means.size()));
      std::copy(means.begin(), means.end(), point.mutable_data());
      return f(point).cast<double>();
    });
  };
}

held_result<quorv::gamma_result> held_gamma(quorv::gamma_result&& result) {
  return held(std::move(result), gamma_result_fields);
}

// replicas: one float64 array per replica; one_chain when the caller gave
// one chain rather than a list of replicas.
held_result<quorv::gamma_result> gamma_method(const std::vector<py::array>& replicas,
                                              bool one_chain, double S,
                                              std::optional<std::int64_t> window,
                                              std::optional<double> tau_exp, double n_sigma,
                                              int threads) {
  const std::vector<std::span<const double>> spans = spans_of(replicas);
  const quorv::gamma_options options{.S = S, .window = window, .tau_exp = tau_exp, .n_sigma = n_sigma};
  return held_gamma(without_lock([&] {
    return one_chain ? quorv::gamma_method(spans.at(0), options, threads)
                     : quorv::gamma_method(quorv::replica_spans(spans), options, threads);
  }));
}

// observables: the replicas of each observable; columns when every
// observable is one chain (one replica each), else replicas. An observable
// of no replica at all is the library's to refuse.
held_result<quorv::gamma_result> derived_gamma_method(
    const py::object& f, const std::vector<std::vector<py::array>>& observables, bool columns,
    double S, std::optional<std::int64_t> window, const std::optional<py::array>& gradient,
    std::optional<double> tau_exp, double n_sigma) {
  std::vector<std::vector<std::span<const double>>> spans;
  spans.reserve(observables.size());
  for (const std::vector<py::array>& replicas : observables) spans.push_back(spans_of(replicas));
  std::optional<std::span<const double>> gradient_values;
  if (gradient) gradient_values = float64_values(*gradient, 1);
  const quorv::gamma_options options{.S = S, .window = window, .tau_exp = tau_exp, .n_sigma = n_sigma};
  std::vector<std::span<const double>> chains;
  std::vector<quorv::replica_spans> replicas;
  for (const std::vector<std::span<const double>>& observable : spans) {
    if (columns)
      chains.push_back(observable.at(0));
    else
      replicas.emplace_back(observable);
  }
  const quorv::derived_function function = calling_python(f);
  return held_gamma(without_lock([&] {
    return columns ? quorv::derived_gamma_method(function, chains, options, gradient_values)
                   : quorv::derived_gamma_method(function, replicas, options, gradient_values);
  }));
}

// The verdict as a tuple of its words, empty when the error bar is trusted.
py::tuple verdict_words(std::uint32_t verdict) {
  const std::vector<const char*> words = quorv::gamma_verdict_words(verdict);
  py::tuple tuple(words.size());
  for (std::size_t k = 0; k < words.size(); ++k) tuple[k] = py::str(words[k]);
  return tuple;
}

}  // namespace

void bind_gamma(py::module_& m) {
  bind_result_type<quorv::gamma_result>(
      m, "gamma_result",
      "The Gamma-method analysis of a mean or of a function of several means (U. Wolff, Comput. "
      "Phys. Commun. 156 (2004) 143), as gamma_method and derived_gamma_method give it; "
      "the manual page quorv(1) and quorv/quorv.hpp state the definitions.",
      gamma_result_fields);
  // One result's verdict as its words; a batch holds the mask.
  py::object type = m.attr("gamma_result");
  const py::object doc = type.attr("verdict").attr("__doc__");
  type.attr("verdict") = py::module_::import("builtins").attr("property")(
      py::cpp_function([](const held_result<quorv::gamma_result>& r) {
        return verdict_words(r.figures.verdict);
      }), py::none(), py::none(), doc);
  py::list reasons;
  for (int k = 0; k < quorv::gamma_reason_count; ++k)
    reasons.append(py::str(quorv::gamma_reason_word(static_cast<quorv::gamma_reason>(k))));
  m.attr("gamma_reasons") = py::tuple(reasons);
  // What quorv.gamma_method and quorv.derived_gamma_method call once the
  // arguments are checked; their help is there.
  m.def("gamma_method", &gamma_method, "replicas"_a, "one_chain"_a, "S"_a, "window"_a,
        "tau_exp"_a, "n_sigma"_a, "threads"_a);
  m.def("derived_gamma_method", &derived_gamma_method, "f"_a, "observables"_a, "columns"_a,
        "S"_a, "window"_a, "gradient"_a, "tau_exp"_a, "n_sigma"_a);
}

}  // namespace quorv::detail
