// quorv._core.Accumulator: the library's series_accumulator for the module.
#pragma once

#include <pybind11/pybind11.h>

namespace quorv::detail {

// Adds the class Accumulator (quorv.Accumulator subclasses it) to the module.
void bind_accumulator(pybind11::module_& m);

}  // namespace quorv::detail
