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


def real_number(value, name):
    """value, a real number (a Python or numpy scalar, or a 0-d array), as a
    float. Raises TypeError for anything else (a string, None, complex),
    which the packages' own arithmetic refuses only on some of its paths."""
    array = None if value is None else np.asarray(value)
    if array is None or array.dtype.kind not in "biuf" or array.ndim != 0:
        raise TypeError(f"{name} must be a real number, not {type(value).__name__}")
    return float(value)


def float64(values):
    """values as the compiled sums read them: a C-contiguous float64 array
    (the same array when it is one already)."""
    return np.ascontiguousarray(values, dtype=np.float64)
