// quorv._core.Accumulator: values added from float64 arrays read in place
// without the interpreter lock, merges, the byte form, and the Γ-method and
// blocking of the accumulated series; python/quorv/_accumulator.py checks
// the arguments first.
#include "bind_accumulator.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <optional>
#include <quorv/quorv.hpp>
#include <span>
#include <string>
#include <vector>

#include "glue.h"
#include "result_types.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace quorv::detail {

namespace {

// Samples from a float64 array the Python layer has checked: one dimension
// (one observable), or samples x observables, read through its strides.
void add_samples(quorv::series_accumulator& a, const py::array& samples) {
  // Shape, strides and data pointer are all taken out of the array while the interpreter lock is
  // held, so that the code run without it works on plain numbers only. The caller's reference to
  // samples keeps the storage alive until add has returned.
  const py::ssize_t dimensions = samples.ndim();
  const std::vector<std::int64_t> strides = element_strides(samples, dimensions);
  const auto count = static_cast<std::int64_t>(samples.shape(0));
  // A one-dimensional array has no second stride to read, so strides[1] is used only for samples x
  // observables. With one observable there is nothing to step across, and 1 fills the place. A
  // C-ordered array of 1000 samples x 3 observables is read with a step of 3 from sample to sample
  // and 1 across.
  const std::int64_t across = dimensions == 2 ? strides[1] : 1;
  const auto* data = static_cast<const double*>(samples.data());
  // without_lock hands on what its callable returns, so the lambda gives a 0 that is dropped here.
  without_lock([&] {
    a.add(data, count, strides[0], across);
    return 0;
  });
}

// The library writes its bytes into a vector without the interpreter lock; the Python object is
// made from it afterwards, with the lock held again. The length is passed along because the data
// may hold zero bytes, at which a C string would end.
py::bytes bytes_of(const quorv::series_accumulator& a) {
  const std::vector<unsigned char> bytes = without_lock([&] { return a.to_bytes(); });
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

quorv::series_accumulator from_bytes(const py::bytes& bytes) {
  // A view of the Python object's own storage, not a copy. A bytes object is immutable and the
  // caller holds a reference to it, so the span stays valid while the lock is released.
  const std::string_view view = bytes;
  const std::span<const unsigned char> data(reinterpret_cast<const unsigned char*>(view.data()),
                                            view.size());
  return without_lock([&] { return quorv::series_accumulator::from_bytes(data); });
}

quorv::gamma_options options_of(double S, std::optional<std::int64_t> window,
                                std::optional<double> tau_exp, double n_sigma) {
  return {.S = S, .window = window, .tau_exp = tau_exp, .n_sigma = n_sigma};
}

// The Γ-method of replicas, one accumulator each.
held_result<quorv::gamma_result> gamma_of(const std::vector<const quorv::series_accumulator*>& replicas,
                                          double S, std::optional<std::int64_t> window,
                                          std::optional<double> tau_exp, double n_sigma) {
  // The copies are made before the lock is released, so the analysis reads its own accumulators
  // and not objects that Python code can still reach. An _add that begins during the analysis goes
  // to the caller's accumulator, not to these. The price is memory for one more accumulator per
  // replica.
  std::vector<quorv::series_accumulator> copies;
  copies.reserve(replicas.size());
  for (const quorv::series_accumulator* a : replicas) copies.push_back(*a);
  return held(without_lock([&] {
                // A single replica takes the overload for one accumulator; any other number, an
                // empty list included, goes to the overload for replicas.
                if (copies.size() == 1) return quorv::gamma_method(copies[0], options_of(S, window, tau_exp, n_sigma));
                return quorv::gamma_method(copies, options_of(S, window, tau_exp, n_sigma));
              }),
              gamma_result_fields);
}

// A derived quantity of the observables of each replica's accumulator; f
// called with the interpreter lock, on a fresh float64 array of the means.
held_result<quorv::gamma_result> derived_gamma_of(
    const py::object& f, const std::vector<const quorv::series_accumulator*>& replicas, double S,
    std::optional<std::int64_t> window, const std::optional<py::array>& gradient,
    std::optional<double> tau_exp, double n_sigma) {
  std::vector<quorv::series_accumulator> copies;
  copies.reserve(replicas.size());
  for (const quorv::series_accumulator* a : replicas) copies.push_back(*a);
  std::optional<std::span<const double>> gradient_values;
  // None leaves gradient_values without a value, which is not the same as an empty gradient. The
  // span points into the caller's array, which outlives the call.
  if (gradient) gradient_values = float64_values(*gradient, 1);
  // Capturing f by value raises its Python reference count, which needs the interpreter lock; so
  // the function is built here, before without_lock, and is destroyed only after the lock is back.
  const quorv::derived_function function = [f](std::span<const double> means) {
    const py::gil_scoped_acquire locked;
    py::array_t<double> point(static_cast<py::ssize_t>(means.size()));
    std::copy(means.begin(), means.end(), point.mutable_data());
    // An exception raised by f, or a result that does not convert to a double, leaves this lambda
    // as a C++ exception.
    return f(point).cast<double>();
  };
  return held(without_lock([&] {
                return quorv::derived_gamma_method(function, copies,
                                                   options_of(S, window, tau_exp, n_sigma),
                                                   gradient_values);
              }),
              gamma_result_fields);
}

// The tuple carries no names, so its order (error, level, levels, found) is what the Python side
// unpacks by. Unlike the Γ-method above, this runs with the interpreter lock held throughout.
py::tuple blocking_of(const quorv::series_accumulator& a, std::int64_t observable) {
  const quorv::blocking_result b = quorv::blocking_error(a, observable);
  return py::make_tuple(b.error, b.level, b.levels, b.found);
}

}  // namespace

// _restore assigns only after from_bytes has returned, so bytes it refuses with an exception leave
// the accumulator as it was. _merge drops the lock through its call guard, which acts once the
// arguments have been converted.
void bind_accumulator(py::module_& m) {
  // What quorv.Accumulator (python/quorv/_accumulator.py) builds on; its
  // help is there.
  py::class_<quorv::series_accumulator>(m, "Accumulator")
      .def(py::init<std::int64_t, std::int64_t>(), "max_lag"_a, "observables"_a)
      .def("_add", &add_samples, "samples"_a)
      .def("_merge", &quorv::series_accumulator::merge, "later"_a,
           py::call_guard<py::gil_scoped_release>())
      .def("to_bytes", &bytes_of)
      .def("_restore",
           [](quorv::series_accumulator& a, const py::bytes& data) { a = from_bytes(data); },
           "data"_a)
      .def_property_readonly("count", &quorv::series_accumulator::count)
      .def_property_readonly("max_lag", &quorv::series_accumulator::max_lag)
      .def_property_readonly("observables", &quorv::series_accumulator::observables)
      .def("__eq__", [](const quorv::series_accumulator& a, const quorv::series_accumulator& b) {
        return a == b;
      })
      .def("_blocking", &blocking_of, "observable"_a);
  // The argument names are matched to the parameters of the C++ function by position, so a change
  // of order there must be made here too. There are no defaults: the caller passes each one, with
  // None for a window or tau_exp it does not set.
  m.def("_accumulated_gamma_method", &gamma_of, "replicas"_a, "S"_a, "window"_a, "tau_exp"_a,
        "n_sigma"_a);
  m.def("_accumulated_derived_gamma_method", &derived_gamma_of, "f"_a, "replicas"_a, "S"_a,
        "window"_a, "gradient"_a, "tau_exp"_a, "n_sigma"_a);
}

}  // namespace quorv::detail
