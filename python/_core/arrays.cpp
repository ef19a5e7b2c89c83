// Conversion of the module's array arguments and results (python/arrays.h).
#include "arrays.h"

#include <limits>
#include <memory>
#include <string>
#include <utility>

namespace py = pybind11;

namespace quorv::detail {
namespace {

std::string type_name(py::handle object) {
  return py::type::of(object).attr("__name__").cast<std::string>();
}

// The name of what was given in place of real numbers: the element type of
// an array, the type of anything else.
std::string kind_of(py::handle argument, const py::array& array) {
  const char kind = array.dtype().kind();
  if (kind == 'O' && array.ndim() == 0) return type_name(argument);
  if (kind == 'U') return "str";
  if (kind == 'S') return "bytes";
  return array.dtype().attr("name").cast<std::string>();
}

[[noreturn]] void not_real(const char* name, const std::string& given) {
  throw py::type_error(std::string(name) + " must be an array of real numbers, not " + given);
}

}  // namespace

real_values real_values_of(py::handle argument, const char* name) {
  // Looked at before numpy sees them: numpy reads None as nan and a string
  // of digits as its number.
  if (argument.is_none()) not_real(name, "None");
  if (py::isinstance<py::str>(argument)) not_real(name, "str");
  if (py::isinstance<py::bytes>(argument) || PyByteArray_Check(argument.ptr()))
    not_real(name, type_name(argument));
  const py::array given = py::module_::import("numpy").attr("asarray")(argument);
  // Integers and floating point only: booleans are more often a mask given
  // in place of the values than measurements.
  const char kind = given.dtype().kind();
  if (kind != 'f' && kind != 'i' && kind != 'u') not_real(name, kind_of(argument, given));
  if (given.ndim() != 1)
    throw py::value_error(std::string(name) + " must be a one-dimensional array, not " +
                          std::to_string(given.ndim()) + "-dimensional");
  auto array = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(given);
  if (!array) throw py::error_already_set();
  const std::span<const double> values(array.data(), static_cast<std::size_t>(array.shape(0)));
  return {array, values};  // the same array as array_t<double>: a new reference, no copy
}

std::optional<std::int64_t> optional_integer_of(py::handle argument, const char* name) {
  if (argument.is_none()) return std::nullopt;
  if (PyBool_Check(argument.ptr()) || !PyIndex_Check(argument.ptr()))
    throw py::type_error(std::string(name) + " must be an integer or None, not " +
                         type_name(argument));
  const auto index = py::reinterpret_steal<py::object>(PyNumber_Index(argument.ptr()));
  if (!index) throw py::error_already_set();
  int overflow = 0;
  const long long value = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
  if (overflow != 0)
    return overflow > 0 ? std::numeric_limits<std::int64_t>::max()
                        : std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

}  // namespace quorv::detail
