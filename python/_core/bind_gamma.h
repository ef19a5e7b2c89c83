// The Γ-method functions of the Python module and their result type.
#pragma once

#include <pybind11/pybind11.h>

#include <quorv/quorv.hpp>

namespace quorv::detail {

// S and window as gamma_method takes them: TypeError for what is not a
// real number, or not an integer or None.
quorv::gamma_options gamma_options_of(pybind11::handle S, pybind11::handle window,
                                      pybind11::handle tau_exp, pybind11::handle n_sigma);

// Adds gamma_method, derived_gamma_method and gamma_result to the module.
void bind_gamma(pybind11::module_& m);

}  // namespace quorv::detail
