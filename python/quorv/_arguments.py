"""The rules for quorv's arguments, in one place: what the caller may give,
the message for what it may not, and the float64 arrays that the compiled
quorv._core then reads (it takes nothing else)."""

import numbers
import operator

import numpy as np

_INT64 = (-(2**63), 2**63 - 1)


def _name_of_type(x):
    return type(x).__name__


def real_array(x, name):
    """x as a native, aligned float64 array of any number of axes: read in
    place when it is one already, whatever its strides, otherwise converted
    once. Integers and floating point only: None, strings, bytes, booleans
    (more often a mask given in place of the values than measurements),
    complex numbers and other objects are TypeError. They are looked at
    before numpy sees them: numpy reads None as nan and a string of digits
    as its number."""
    if x is None:
        raise TypeError(f"{name} must be an array of real numbers, not None")
    if isinstance(x, (str, bytes, bytearray)):
        raise TypeError(f"{name} must be an array of real numbers, not {_name_of_type(x)}")
    a = np.asarray(x)
    if a.dtype.kind not in "fiu":
        given = {"U": "str", "S": "bytes"}.get(a.dtype.kind, a.dtype.name)
        if a.dtype.kind == "O" and a.ndim == 0:
            given = _name_of_type(x)
        raise TypeError(f"{name} must be an array of real numbers, not {given}")
    if a.dtype != np.float64 or not a.dtype.isnative or not a.flags.aligned:
        a = a.astype(np.float64)
    return a


def real_values(x, name):
    """x as a one-dimensional C-contiguous float64 array, by the rules of
    real_array; other than one dimension is ValueError."""
    a = real_array(x, name)
    if a.ndim != 1:
        raise ValueError(f"{name} must be a one-dimensional array, not {a.ndim}-dimensional")
    return np.ascontiguousarray(a)


def _integer(value, name, expected):
    """value as a Python int: a Python or numpy integer; booleans (more often
    a flag given in the wrong place than a count) and anything else are
    TypeError("<name> must be <expected>, not <type>")."""
    if not isinstance(value, (bool, np.bool_)):
        try:
            return operator.index(value)
        except TypeError:
            pass
    raise TypeError(f"{name} must be {expected}, not {_name_of_type(value)}")


def optional_integer(value, name):
    """None, or a Python or numpy integer (beyond the 64-bit range, the
    nearest 64-bit value); booleans and anything else are TypeError."""
    if value is None:
        return None
    return min(max(_integer(value, name, "an integer or None"), _INT64[0]), _INT64[1])


def real_number(number, name):
    """A Python or numpy integer or float, or a 0-dimensional array of one,
    as a float; booleans, strings, None, complex numbers and other objects
    are TypeError."""
    zero_dimensional = isinstance(number, np.ndarray) and number.ndim == 0 and number.dtype.kind in "fiu"
    real = not isinstance(number, (bool, np.bool_)) and (
        isinstance(number, (float, int, np.floating, np.integer)) or zero_dimensional
    )
    if not real:
        raise TypeError(f"{name} must be a real number, not {_name_of_type(number)}")
    return float(number)


def optional_real_number(value, name):
    """None, or a real number (numbers.Real, not a boolean) as a float."""
    if value is None:
        return None
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a real number or None, not {_name_of_type(value)}")
    return float(value)


def thread_count(threads):
    """0 for the default, else the positive number asked for."""
    if threads is None:
        return 0
    count = _integer(threads, "threads", "an integer or None")
    if not 1 <= count <= 2**31 - 1:
        raise ValueError(f"threads must be a positive integer, not {count}")
    return count


def axis_index(axis, ndim, name):
    """The axis as an index 0 ... ndim - 1 (negative ones count from the end)."""
    index = _integer(axis, name, "an integer")
    if not -ndim <= index < ndim:
        raise ValueError(f"{name} {index} is out of bounds for an array of {ndim} dimensions")
    return index % ndim


def chain_and_draw_axes(chain_axis, draw_axis, ndim):
    """The two axes as indices, which must differ."""
    chain = axis_index(chain_axis, ndim, "chain_axis")
    draw = axis_index(draw_axis, ndim, "draw_axis")
    if chain == draw:
        raise ValueError("chain_axis and draw_axis name the same axis")
    return chain, draw


def chain_and_draw_dimensions(a, name):
    """a has at least the two axes of chains and draws."""
    if a.ndim < 2:
        raise ValueError(f"{name} must have a chain and a draw axis, not {a.ndim} dimension(s)")


def draws_array(x, chain_axis, draw_axis, name):
    """x by the rules of real_array, its chain and draw axes moved last; at
    least one chain of one draw."""
    a = real_array(x, name)
    chain_and_draw_dimensions(a, name)
    chain, draw = chain_and_draw_axes(chain_axis, draw_axis, a.ndim)
    a = np.moveaxis(a, (chain, draw), (-2, -1))
    if a.shape[-2] == 0 or a.shape[-1] == 0:
        raise ValueError(f"{name} has no draws: its chain and draw axes have lengths {a.shape[-2]} and {a.shape[-1]}")
    return a


def default_axes(chain_axis, draw_axis):
    """The axes left as they are: one chain or a list of replicas has none."""
    if (chain_axis, draw_axis) != (0, 1):
        raise ValueError("chain_axis and draw_axis apply to an array of two or more dimensions, "
                         "not to one chain or a list of replicas")


def choice(method, choices):
    """method, one of the strings choices."""
    if not isinstance(method, str):
        raise TypeError(f"method must be a string, not {_name_of_type(method)}")
    if method not in choices:
        listed = " or ".join(repr(m) for m in choices)
        raise ValueError(f"method must be {listed}, not {method!r}")
    return method


def probability(prob, name, method):
    """prob as a float in [0, 1] for method "quantile"; 0 (unused) for
    another method, which takes none."""
    if method != "quantile":
        if prob is not None:
            raise ValueError(f"{name} applies to method 'quantile' only, not {method!r}")
        return 0.0
    if prob is None:
        raise ValueError(f"method 'quantile' needs {name}")
    value = real_number(prob, name)
    if not 0 <= value <= 1:
        raise ValueError(f"{name} must lie in [0, 1], not {value!r}")
    return value


def open_probability(prob, name):
    """prob as a float in (0, 1)."""
    value = real_number(prob, name)
    if not 0 < value < 1:
        raise ValueError(f"{name} must lie in (0, 1), not {value!r}")
    return value


def superchain_ids(superchains, chains):
    """Each chain's superchain as 0 ... K - 1: an integer K for K equal groups
    of consecutive chains, or a label per chain (numbered in the order they
    first appear), every superchain holding as many chains."""
    if isinstance(superchains, (bool, np.bool_)):
        raise TypeError("superchains must be an integer or a sequence of labels, not bool")
    if isinstance(superchains, (int, np.integer)):
        count = int(superchains)
        if count < 1 or chains % count != 0:
            raise ValueError(f"superchains {count} must be positive and divide the {chains} chains")
        return [m // (chains // count) for m in range(chains)]
    labels = list(superchains)
    if len(labels) != chains:
        raise ValueError(f"superchains has {len(labels)} labels for {chains} chains")
    numbers = {}
    ids = [numbers.setdefault(label, len(numbers)) for label in labels]
    sizes = [ids.count(k) for k in range(len(numbers))]
    if len(set(sizes)) != 1:
        raise ValueError(f"every superchain must hold the same number of chains, not {sizes}")
    return ids


def flag(value, name):
    """True or False (a Python or numpy boolean)."""
    if not isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name} must be True or False, not {_name_of_type(value)}")
    return bool(value)


def _is_list_of_replicas(values):
    """A list or tuple whose first element is itself an array-like of
    numbers: replicas that may differ in length."""
    if not isinstance(values, (list, tuple)) or len(values) == 0:
        return False
    first = values[0]
    return isinstance(first, (list, tuple)) or (isinstance(first, np.ndarray) and first.ndim >= 1)


def replicas(values, name):
    """(the replicas as one-dimensional float64 arrays, whether values is one
    chain): one chain (one dimension), replicas of one length (a
    two-dimensional array, replicas x draws) or a list of replicas of any
    lengths; each replica by the rules of real_values."""
    if _is_list_of_replicas(values):
        return [real_values(replica, f"{name}[{r}]") for r, replica in enumerate(values)], False
    if isinstance(values, np.ndarray):
        if values.ndim == 2:
            return [real_values(replica, f"{name}[{r}]") for r, replica in enumerate(values)], False
        if values.ndim != 1:
            raise ValueError(
                f"{name} must be a one-dimensional array (one chain), a two-dimensional one "
                f"(replicas x draws) or a list of one-dimensional arrays (replicas), not "
                f"{values.ndim}-dimensional"
            )
    return [real_values(values, name)], True


def observables(values):
    """Each observable's replicas, read as replicas() reads them, and whether
    each is one chain."""
    if not isinstance(values, (list, tuple, np.ndarray)):
        raise TypeError(f"observables must be a list with one entry per observable, not {_name_of_type(values)}")
    return [replicas(observable, f"observables[{alpha}]") for alpha, observable in enumerate(values)]


def function(f):
    """f, which must be callable."""
    if not callable(f):
        raise TypeError(f"f must be callable, not {_name_of_type(f)}")
    return f


def whole_number(value, name, low, high):
    """A Python or numpy integer low ... high; booleans and other types are
    TypeError, other integers ValueError."""
    number = _integer(value, name, "an integer")
    if not low <= number <= high:
        raise ValueError(f"{name} must lie in {low} ... {high}, not {number}")
    return number


def samples(x, observables):
    """Samples for an accumulator of `observables` observables: a
    one-dimensional array-like (one observable) or samples x observables,
    as a float64 array read in place (any strides) when it is one already."""
    a = real_array(x, "samples")
    if a.ndim == 1 and observables == 1:
        return a
    if a.ndim == 2 and a.shape[1] == observables:
        return a
    raise ValueError(
        f"samples must be a one-dimensional array (one observable) or samples x observables "
        f"({observables} columns), not of shape {a.shape}"
    )


def byte_form(data):
    """bytes, bytearray or a memoryview of bytes."""
    if not isinstance(data, (bytes, bytearray, memoryview)):
        raise TypeError(f"data must be bytes, not {_name_of_type(data)}")
    return bytes(data)
