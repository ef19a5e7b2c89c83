// The module's border (python/_core/glue.h).
#include "glue.h"

#include <string>

namespace py = pybind11;

namespace quorv::detail {

namespace {

// Checks numpy arrays on the way in and copies flags into one on the way out. Both readers share
// one test and one ValueError; the span points into the array's buffer and must not outlive it.
bool is_float64(const py::array& array, py::ssize_t dimensions) {
  // Compares dtype objects by identity, so a byte-swapped float64 array fails too.
  return array.dtype().is(py::dtype::of<double>()) && array.ndim() == dimensions;
}

[[noreturn]] void not_prepared(py::ssize_t dimensions, const char* what) {
  throw py::value_error("expected " + std::string(what) + " float64 array of " +
                        std::to_string(dimensions) + " axes");
}

}  // namespace

std::span<const double> float64_values(const py::array& array, py::ssize_t dimensions) {
  if (!is_float64(array, dimensions) || (array.flags() & py::array::c_style) == 0)
    not_prepared(dimensions, "a C-contiguous");
  return {static_cast<const double*>(array.data()), static_cast<std::size_t>(array.size())};
}

std::vector<std::int64_t> element_strides(const py::array& array, py::ssize_t dimensions) {
  if (!is_float64(array, dimensions)) not_prepared(dimensions, "a");
  std::vector<std::int64_t> strides;
  for (py::ssize_t axis = 0; axis < dimensions; ++axis) {
    // numpy counts strides in bytes: 32 and 8 become 4 and 1, while 12 leaves a remainder and is
    // refused. The signed cast keeps a reversed view's −8 as −1.
    if (array.strides(axis) % static_cast<py::ssize_t>(sizeof(double)) != 0)
      throw py::value_error("expected an aligned float64 array");
    strides.push_back(array.strides(axis) / static_cast<py::ssize_t>(sizeof(double)));
  }
  return strides;
}

py::array_t<bool> read_only_array(std::vector<bool>&& flags) {
  py::array_t<bool> array(static_cast<py::ssize_t>(flags.size()));
  bool* out = array.mutable_data();
  // std::vector<bool> packs its flags, so there is no bool storage to hand over as the template
  // does.
  for (std::size_t k = 0; k < flags.size(); ++k) out[k] = flags[k];
  array.attr("setflags")(py::arg("write") = false);
  return array;
}

}  // namespace quorv::detail
