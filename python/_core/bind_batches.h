// The bindings of the batch analyses (rhat, ess, mcse, summarize_chains, the
// Γ-method and the one-chain analyses over many series), registered into the
// compiled module.
#pragma once

#include <pybind11/pybind11.h>

// Adds the batch functions _rhat, _ess, ... and the fields of chains_summary
// to m; python/quorv/_batch.py wraps them.
void bind_batches(pybind11::module_& m);
