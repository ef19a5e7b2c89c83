// The module's arrays at its border: Python arguments checked and converted
// to the library's spans, the library's tables handed back as read-only
// numpy arrays. For every binding file of the module.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace quorv::detail {

// The values of a one-dimensional array argument of real numbers (floating
// point or integer), as float64 in C order. A C-contiguous float64 array is
// read in place, anything else is converted once; `array` keeps the
// storage alive as long as the span is used.
struct real_values {
  pybind11::array_t<double> array;
  std::span<const double> values;
};

// None, strings, bytes, booleans, complex numbers and objects that are not
// arrays of numbers raise TypeError("<name> must be an array of real
// numbers, not <type>"); an array of other than one dimension raises
// ValueError("<name> must be a one-dimensional array, not <d>-dimensional").
real_values real_values_of(pybind11::handle argument, const char* name);

// An optional integer argument: None gives no value; a Python or numpy
// integer its value (beyond the 64-bit range, the nearest 64-bit value);
// anything else raises TypeError("<name> must be an integer or None, not <type>").
std::optional<std::int64_t> optional_integer_of(pybind11::handle argument, const char* name);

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

}  // namespace quorv::detail
