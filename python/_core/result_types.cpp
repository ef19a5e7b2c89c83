// The reprs of the module's result types (python/_core/result_types.h).
#include "result_types.h"

#include <pybind11/numpy.h>

namespace py = pybind11;
using namespace pybind11::literals;

namespace quorv::detail {

// Builds a result's one-line text by reading each named field back through its Python property, in
// the order given, so it shows the values a caller would get.
std::string repr_of(py::handle self, const std::string& type_name,
                    const std::vector<std::string>& fields) {
  const py::object array2string = py::module_::import("numpy").attr("array2string");
  std::string text = type_name + "(";
  const char* separator = "";
  for (const std::string& field : fields) {
    const py::object value = self.attr(field.c_str());
    // Past 8 elements numpy shortens a table to its ends around an ellipsis; scalars keep their
    // own repr.
    const py::str shown = py::isinstance<py::array>(value)
                              ? py::str(array2string(value, "separator"_a = ", ", "threshold"_a = 8))
                              : py::repr(value);
    text += separator + field + "=" + std::string(shown);
    // Set only after the first field, which gives name(a=1, b=2).
    separator = ", ";
  }
  return text + ")";
}

}  // namespace quorv::detail
