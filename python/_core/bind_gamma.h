// The Γ-method functions of the compiled module and their result type.
#pragma once

#include <pybind11/pybind11.h>

namespace quorv::detail {

// Adds gamma_method, derived_gamma_method and gamma_result to the module.
void bind_gamma(pybind11::module_& m);

}  // namespace quorv::detail
