// The bindings of quorv.compat's sums, registered into the compiled module.
#pragma once

#include <pybind11/pybind11.h>

// Adds the submodule _compat to m.
void bind_compat(pybind11::module_& m);
