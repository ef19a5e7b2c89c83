// The module's border, for every binding file: the analyses run without the
// interpreter lock, arguments arrive as float64 arrays that
// python/quorv/_arguments.py has already checked (here only read), and the
// library's tables leave as read-only numpy arrays.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace quorv::detail {

// analysis() with the interpreter lock released, so that other Python
// threads go on meanwhile; the arguments, which the caller holds, keep the
// inputs' buffers alive.
template <class Analysis>
auto without_lock(Analysis analysis) {
  const pybind11::gil_scoped_release unlocked;
  return analysis();
}

// call() with the interpreter lock held: Python called back from an
// analysis that runs without it.
template <class Call>
auto with_lock(Call call) {
  const pybind11::gil_scoped_acquire locked;
  return call();
}

// A C-contiguous float64 array of `dimensions` axes, as the Python layer
// hands it over: its values in place. Anything else is a fault of that
// layer and raises ValueError.
std::span<const double> float64_values(const pybind11::array& array, pybind11::ssize_t dimensions);

// The element strides of an aligned, native float64 array of `dimensions`
// axes, read in place through them; anything else raises ValueError.
std::vector<std::int64_t> element_strides(const pybind11::array& array,
                                          pybind11::ssize_t dimensions);

// A read-only numpy array that owns the table's storage (no copy).
template <class T>
pybind11::array_t<T> read_only_array(std::vector<T>&& table) {
  auto owner = std::make_unique<std::vector<T>>(std::move(table));
  const auto size = static_cast<pybind11::ssize_t>(owner->size());
  const T* data = owner->data();
  pybind11::capsule release(owner.get(),
                            [](void* p) { delete static_cast<std::vector<T>*>(p); });
  static_cast<void>(owner.release());  // the capsule frees it from here on
  pybind11::array_t<T> array(size, data, release);
  array.attr("setflags")(pybind11::arg("write") = false);
  return array;
}

// Flags as a read-only numpy array of booleans.
pybind11::array_t<bool> read_only_array(std::vector<bool>&& flags);

}  // namespace quorv::detail
