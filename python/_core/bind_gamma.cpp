// quorv.gamma_method and quorv.derived_gamma_method: Wolff's Γ-method for
// numpy arrays, one chain or replicas, with a gamma_result of named fields.
#include "bind_gamma.h"

#include "arrays.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <quorv/quorv.hpp>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace py = pybind11;
using namespace pybind11::literals;

namespace quorv::detail {

namespace {

std::string type_name(py::handle object) {
  return py::type::of(object).attr("__name__").cast<std::string>();
}

// The replicas of one observable as the caller gave them: the arrays that
// hold their values, and a span on each replica.
struct replica_input {
  std::vector<py::array_t<double>> owners;
  std::vector<std::span<const double>> replicas;
  bool one_chain = false;  // a one-dimensional input
};

void add_replica(replica_input& input, py::handle replica, const std::string& name) {
  real_values values = real_values_of(replica, name.c_str());
  input.replicas.push_back(values.values);
  input.owners.push_back(std::move(values.array));
}

// A list or tuple whose first element is itself an array-like of numbers:
// replicas that may differ in length.
bool is_list_of_replicas(py::handle values) {
  if (!py::isinstance<py::list>(values) && !py::isinstance<py::tuple>(values)) return false;
  const auto items = py::reinterpret_borrow<py::sequence>(values);
  if (items.size() == 0) return false;
  const py::object first = items[0];
  return py::isinstance<py::list>(first) || py::isinstance<py::tuple>(first) ||
         (py::isinstance<py::array>(first) && py::reinterpret_borrow<py::array>(first).ndim() >= 1);
}

// One chain (one dimension), replicas of one length (a two-dimensional
// array, replicas x draws) or a list of replicas of any lengths; each
// replica is read as the module reads any one-dimensional argument.
replica_input replicas_of(py::handle values, const std::string& name) {
  replica_input input;
  if (is_list_of_replicas(values)) {
    std::size_t r = 0;
    for (const py::handle replica : values)
      add_replica(input, replica, name + "[" + std::to_string(r++) + "]");
    return input;
  }
  if (py::isinstance<py::array>(values)) {
    const auto array = py::reinterpret_borrow<py::array>(values);
    if (array.ndim() == 2) {
      for (py::ssize_t r = 0; r < array.shape(0); ++r)
        add_replica(input, array[py::int_(r)], name + "[" + std::to_string(r) + "]");
      return input;
    }
    if (array.ndim() != 1)
      throw py::value_error(name +
                            " must be a one-dimensional array (one chain), a two-dimensional "
                            "one (replicas x draws) or a list of one-dimensional arrays "
                            "(replicas), not " +
                            std::to_string(array.ndim()) + "-dimensional");
  }
  input.one_chain = true;
  add_replica(input, values, name);
  return input;
}

// A real number: a Python or numpy integer or float, or a 0-dimensional
// array of one; booleans, strings, None, complex numbers and other objects
// raise TypeError.
double real_number_of(py::handle number, const std::string& name) {
  const py::module_ numpy = py::module_::import("numpy");
  const bool zero_dimensional =
      py::isinstance<py::array>(number) && py::reinterpret_borrow<py::array>(number).ndim() == 0 &&
      std::string("fiu").find(py::reinterpret_borrow<py::array>(number).dtype().kind()) !=
          std::string::npos;
  const bool real = PyBool_Check(number.ptr()) == 0 && !py::isinstance(number, numpy.attr("bool_")) &&
                    (PyFloat_Check(number.ptr()) != 0 || PyLong_Check(number.ptr()) != 0 ||
                     py::isinstance(number, numpy.attr("floating")) ||
                     py::isinstance(number, numpy.attr("integer")) || zero_dimensional);
  if (!real) throw py::type_error(name + " must be a real number, not " + type_name(number));
  return py::reinterpret_borrow<py::object>(number).cast<double>();
}

// f as the library calls it: with the interpreter lock, on a fresh float64
// array of the means.
quorv::derived_function calling_python(const py::object& f) {
  return [f](std::span<const double> means) {
    const py::gil_scoped_acquire locked;
    py::array_t<double> point(static_cast<py::ssize_t>(means.size()));
    std::copy(means.begin(), means.end(), point.mutable_data());
    return real_number_of(f(point), "the value of f");
  };
}

// The result, the autocorrelation a read-only numpy array.
struct gamma_figures {
  quorv::gamma_result figures;  // autocorrelation moved out into the array
  py::array_t<double> autocorrelation;
};

gamma_figures figures_of(quorv::gamma_result&& result) {
  py::array_t<double> autocorrelation = read_only_array(std::move(result.autocorrelation));
  return {std::move(result), std::move(autocorrelation)};
}

gamma_figures gamma_method(const py::object& values, const py::object& S, const py::object& window,
                           const py::object& tau_exp, const py::object& n_sigma) {
  const replica_input input = replicas_of(values, "values");
  const quorv::gamma_options options = gamma_options_of(S, window, tau_exp, n_sigma);
  quorv::gamma_result result = [&] {
    const py::gil_scoped_release unlocked;
    return input.one_chain ? quorv::gamma_method(input.replicas[0], options)
                           : quorv::gamma_method(quorv::replica_spans(input.replicas), options);
  }();
  return figures_of(std::move(result));
}

std::vector<replica_input> observables_of(const py::object& observables) {
  if (!py::isinstance<py::list>(observables) && !py::isinstance<py::tuple>(observables) &&
      !py::isinstance<py::array>(observables))
    throw py::type_error("observables must be a list with one entry per observable, not " +
                         type_name(observables));
  std::vector<replica_input> inputs;
  std::size_t alpha = 0;
  for (const py::handle observable : observables)
    inputs.push_back(replicas_of(observable, "observables[" + std::to_string(alpha++) + "]"));
  return inputs;
}

gamma_figures derived_gamma_method(const py::object& f, const py::object& observables,
                                   const py::object& S, const py::object& window,
                                   const py::object& gradient, const py::object& tau_exp,
                                   const py::object& n_sigma) {
  if (PyCallable_Check(f.ptr()) == 0)
    throw py::type_error("f must be callable, not " + type_name(f));
  const std::vector<replica_input> inputs = observables_of(observables);
  const quorv::gamma_options options = gamma_options_of(S, window, tau_exp, n_sigma);
  std::optional<real_values> gradient_values;
  std::optional<std::span<const double>> gradient_span;
  if (!gradient.is_none()) {
    gradient_values = real_values_of(gradient, "gradient");
    gradient_span = gradient_values->values;
  }
  const bool columns = !inputs.empty() && std::all_of(inputs.begin(), inputs.end(), [](const replica_input& i) {
    return i.one_chain;
  });
  // Columns when every observable is one chain (one replica each), else
  // replicas; an observable of no replica at all is the library's to refuse.
  std::vector<std::span<const double>> chains;
  std::vector<quorv::replica_spans> replicas;
  for (const replica_input& input : inputs) {
    if (columns)
      chains.push_back(input.replicas[0]);
    else
      replicas.emplace_back(input.replicas);
  }
  const quorv::derived_function function = calling_python(f);
  quorv::gamma_result result = [&] {
    const py::gil_scoped_release unlocked;
    return columns ? quorv::derived_gamma_method(function, chains, options, gradient_span)
                   : quorv::derived_gamma_method(function, replicas, options, gradient_span);
  }();
  return figures_of(std::move(result));
}

// The verdict as a tuple of its words, empty when the error bar is trusted.
py::tuple verdict_words(std::uint32_t verdict) {
  const std::vector<const char*> words = quorv::gamma_verdict_words(verdict);
  py::tuple tuple(words.size());
  for (std::size_t k = 0; k < words.size(); ++k) tuple[k] = py::str(words[k]);
  return tuple;
}

std::string repr_of(const gamma_figures& g) {
  const quorv::gamma_result& r = g.figures;
  const auto shown = [](const py::object& value) { return std::string(py::repr(value)); };
  const py::object array2string = py::module_::import("numpy").attr("array2string");
  const auto flag = [](bool b) { return std::string(b ? "True" : "False"); };
  return "gamma_result(value=" + shown(py::float_(r.value)) +
         ", error=" + shown(py::float_(r.error)) +
         ", error_of_error=" + shown(py::float_(r.error_of_error)) +
         ", correlation_time=" + shown(py::float_(r.correlation_time)) +
         ", correlation_time_error=" + shown(py::float_(r.correlation_time_error)) +
         ", window=" + std::to_string(r.window) + ", window_found=" + flag(r.window_found) +
         ", long_enough=" + flag(r.long_enough) + ", count=" + std::to_string(r.count) +
         ", replicas=" + std::to_string(r.replicas) + ", q_value=" + shown(py::float_(r.q_value)) +
         ", tail=" + shown(py::float_(r.tail)) + ", verdict=" + shown(verdict_words(r.verdict)) +
         ", autocorrelation=" +
         std::string(py::str(array2string(g.autocorrelation, "separator"_a = ", ",
                                          "threshold"_a = 8))) +
         ")";
}

void bind_result(py::module_& m) {
  using g = gamma_figures;
  py::class_<g> type(m, "gamma_result",
                     "The Gamma-method analysis of a mean or of a function of several means "
                     "(U. Wolff, Comput. Phys. Commun. 156 (2004) 143), as gamma_method and "
                     "derived_gamma_method give it; help(quorv.gamma_method) has the "
                     "definitions.");
  type.attr("__module__") = "quorv";
  type.def_property_readonly("value", [](const g& r) { return r.figures.value; },
                             "F = f(abar), the quantity at the means over all N values; for "
                             "R >= 2 replicas (R*f(abar) - Fb)/(R - 1), Fb = sum of "
                             "N_r*f(abar_r) / N: corrected for the bias of f at the means")
      .def_property_readonly("error", [](const g& r) { return r.figures.error; },
                             "sigma = sqrt(C/N), the error of value, C = Gamma(0) + "
                             "2*(Gamma(1) + ... + Gamma(W)) of the bias-corrected Gamma")
      .def_property_readonly("error_of_error", [](const g& r) { return r.figures.error_of_error; },
                             "sigma*sqrt((W + 1/2)/N): the statistical error of error")
      .def_property_readonly(
          "correlation_time", [](const g& r) { return r.figures.correlation_time; },
          "tau = C/Gamma(0) = 1 + 2*(rho(1) + ... + rho(W)), in records, so that "
          "error^2 = tau*Gamma(0)/N: quorv's convention, twice Wolff's tau_int")
      .def_property_readonly(
          "correlation_time_error", [](const g& r) { return r.figures.correlation_time_error; },
          "2*tau*sqrt((W + 1/2 - tau/2)/N): the statistical error of tau (Wolff's formula, "
          "which runs some 10 % above the scatter of tau)")
      .def_property_readonly("window", [](const g& r) { return r.figures.window; },
                             "W, the last lag summed: the first W whose tau_int(W) <= 1/2 or "
                             "g(W) < 0, or the caller's window")
      .def_property_readonly("window_found", [](const g& r) { return r.figures.window_found; },
                             "False when the search reached W_max = min N_r / 2 without a "
                             "window: the series is too short for its correlation, and the "
                             "error is not to be trusted")
      .def_property_readonly("long_enough", [](const g& r) { return r.figures.long_enough; },
                             "N >= 5*(tau + 2*correlation_time_error): an upper bound of tau, "
                             "so that the runs accepted are not those whose tau came out small")
      .def_property_readonly("count", [](const g& r) { return r.figures.count; },
                             "N, the number of values of all replicas")
      .def_property_readonly("replicas", [](const g& r) { return r.figures.replicas; },
                             "R, the number of replicas")
      .def_property_readonly(
          "q_value", [](const g& r) { return r.figures.q_value; },
          "for R >= 2, 1 - P((R - 1)/2, chi2/2) with chi2 = sum of N_r*(f(abar_r) - Fb)^2 / C "
          "and P the regularised lower incomplete gamma function: the probability of replicas "
          "as far apart as these, were they from one distribution; nan for R = 1")
      .def_property_readonly("tail", [](const g& r) { return r.figures.tail; },
                             "2*tau_exp*|rho(W + 1)|, the exponential tail added to "
                             "correlation_time when tau_exp is given (its error "
                             "2*tau_exp*drho(W + 1) in quadrature in correlation_time_error); "
                             "0 otherwise")
      .def_property_readonly("verdict", [](const g& r) { return verdict_words(r.figures.verdict); },
                             "why the error bar is not to be trusted, a tuple of words from "
                             "quorv.gamma_reasons, empty when it is: 'too few values' (N < 20), "
                             "'window given' (a window of your own, or S = 0), 'no window found', "
                             "'too short' (N < 5*(tau + 2*dtau)), 'short replicas' (a replica of "
                             "fewer than max(20, 10*(W + 1)) values), 'slow mode' (blocks of the "
                             "series show correlation beyond the window: give tau_exp), 'tau not "
                             "positive', 'error not a number'")
      .def_readonly("autocorrelation", &g::autocorrelation,
                    "rho(t) = Gamma(t)/Gamma(0) of the bias-corrected Gamma for t = 0 ... W, "
                    "a read-only numpy array")
      .def("__repr__", &repr_of);
}

constexpr const char* gamma_method_doc = R"(Wolff's Gamma-method: the error of a mean with an automatic window, the error of the error and the error of tau.

values: one chain (a one-dimensional array-like of numbers), replicas of one
length (a two-dimensional one, replicas x draws) or replicas of different
lengths (a list of one-dimensional array-likes). Every replica needs at
least 2 values.
S: the ratio of the window to tau_W, 1.5 by default (Wolff); 0 gives W = 0.
window: a window W of your own, 0 ... W_max: no search.
Returns a gamma_result.

With R replicas r of lengths N_r, N = sum of N_r, abar the mean of all N
values and d_i = a_i - abar (U. Wolff, Comput. Phys. Commun. 156 (2004) 143):

    Gamma(t) = sum over r, i of d_i*d_(i+t) within replica r / (N - R*t),
               t = 0 ... W_max = min N_r / 2
    tau_int(W) = (Gamma(0) + 2*(Gamma(1) + ... + Gamma(W))) / (2*Gamma(0))

The window is the first W = 1 ... W_max with tau_int(W) <= 1/2 or
g(W) = exp(-W/tau_W) - tau_W/sqrt(W*N) < 0,
tau_W = S/ln((2*tau_int(W) + 1)/(2*tau_int(W) - 1)); none: W = W_max and
window_found is False. C = Gamma(0) + 2*(Gamma(1) + ... + Gamma(W)); every
Gamma(t) gains C/N (the bias of abar) and C is formed again. Then
error = sqrt(C/N), error_of_error = error*sqrt((W + 1/2)/N),
correlation_time tau = C/Gamma(0) (1 + 2*sum rho, twice Wolff's tau_int),
correlation_time_error = 2*tau*sqrt((W + 1/2 - tau/2)/N),
long_enough = N >= 50*tau, and for R >= 2 the value is corrected for bias
and q_value tells whether the replicas agree (see gamma_result).

Every sum is accumulated in a fixed order (each replica's in input order,
the replicas' sums in replica order), so the same values give the same bits
on every call; the lags are summed a block at a time only until the window
is found. A constant series gives error 0, tau = 1 and W = 0; a value that
is not a finite number makes every figure nan.

Raises ValueError("not enough data") for one chain of fewer than 2 values,
ValueError for a replica of fewer than 2 values, S < 0 or not finite and a
window outside 0 ... W_max, TypeError for values that are not real numbers.)";

constexpr const char* derived_gamma_method_doc = R"(Wolff's Gamma-method for a function of several means, such as a ratio.

f: a callable that takes a numpy array of the p means and returns F as a
real number, e.g. lambda m: m[0] / m[1].
observables: a list with one entry per observable, each shaped as the
values of gamma_method (one chain, replicas x draws, or a list of
replicas), all with the same replica lengths.
S, window: as for gamma_method.
gradient: the p derivatives of f at the means; by default central
differences (f(abar + h_a*e_a) - f(abar - h_a*e_a))/(2*h_a) with
h_a = sqrt(Gamma_aa(0)/N)/2, Gamma_aa(0) the variance of observable a with
divisor N (h_a = 0 gives the derivative 0).
Returns a gamma_result.

The deviations of the observables are projected on the gradient,
d_i = sum over a of f_a*(a_i - abar_a), and analysed as by gamma_method;
the value is f(abar) (for R >= 2 corrected for bias with the replicas'
f(abar_r)). f is called from the computation itself, with the interpreter
lock, for f(abar), for the gradient, then for each replica's means, so the
figures are exactly those of the C++ library with the same f. What f raises
passes through.

Raises TypeError when f is not callable or returns other than a real
number, ValueError for observables of different shapes and a gradient of
other than p values, and as gamma_method.)";

}  // namespace

quorv::gamma_options gamma_options_of(py::handle S, py::handle window, py::handle tau_exp,
                                      py::handle n_sigma) {
  std::optional<double> exponential_time;
  if (!tau_exp.is_none()) exponential_time = real_number_of(tau_exp, "tau_exp");
  return {.S = real_number_of(S, "S"),
          .window = optional_integer_of(window, "window"),
          .tau_exp = exponential_time,
          .n_sigma = real_number_of(n_sigma, "n_sigma")};
}

void bind_gamma(py::module_& m) {
  bind_result(m);
  m.def("gamma_method", &gamma_method, "values"_a, "S"_a = 1.5, "window"_a = py::none(),
        "tau_exp"_a = py::none(), "n_sigma"_a = 1.0, gamma_method_doc);
  m.def("derived_gamma_method", &derived_gamma_method, "f"_a, "observables"_a, "S"_a = 1.5,
        "window"_a = py::none(), "gradient"_a = py::none(), "tau_exp"_a = py::none(),
        "n_sigma"_a = 1.0, derived_gamma_method_doc);
  py::list reasons;
  for (int k = 0; k < quorv::gamma_reason_count; ++k)
    reasons.append(py::str(quorv::gamma_reason_word(static_cast<quorv::gamma_reason>(k))));
  m.attr("gamma_reasons") = py::tuple(reasons);
}

}  // namespace quorv::detail
