"""The inputs of quorv.compat: arrays of real numbers, in their own dtype."""

import numpy as np


def real_array(values, name):
    """values as a numpy array (not copied when it is one), its dtype kept, so
    that the packages' numpy arithmetic on it can be repeated exactly.

    Raises TypeError for None and for values that are not real numbers
    (complex numbers, strings, objects)."""
    if values is None:
        raise TypeError(f"{name} must be an array of real numbers, not None")
    array = np.asarray(values)
    if array.dtype.kind not in "biuf":
        raise TypeError(f"{name} must hold real numbers, not {array.dtype}")
    return array


def float64(values):
    """values as the compiled sums read them: a C-contiguous float64 array
    (the same array when it is one already)."""
    return np.ascontiguousarray(values, dtype=np.float64)
