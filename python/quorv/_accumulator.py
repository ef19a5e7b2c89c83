"""quorv.Accumulator: a series fed sample by sample, merged with the
accumulators of the segments that follow it, pickled, and analysed by the
Gamma-method and blocking without keeping its values."""

from quorv import _arguments, _core


class Accumulator(_core.Accumulator):
    """Accumulator(max_lag: int, observables: int = 1)

    The lag sums Gamma(0) ... Gamma(max_lag) of one or several observables,
    fed sample by sample, in memory of order observables^2 * max_lag (about
    1.1 kB a lag) whatever the number of samples.

    add(samples): one observable's values (a one-dimensional array-like), or
    samples x observables; float64 arrays are read in place (any strides),
    without the interpreter lock.
    merge(later): appends the accumulator of the segment that follows in time,
    the pairs across the seam included. Any order of merging the same
    segments gives the same bits; an empty accumulator changes nothing.
    gamma_method(...), derived_gamma_method(f, ...): the Gamma-method as
    quorv.gamma_method of the values gives it (within a few units of
    rounding), the window searched up to max_lag; blocking(): the blocking
    error of Flyvbjerg and Petersen at Jonsson's level. Values whose largest
    magnitude lies beyond about 3e-136 ... 3e141 give nan for every figure
    but the value (the segments' own sums are plain doubles).
    pickle, to_bytes() and Accumulator.from_bytes(data): a versioned, checked
    byte form; damaged or foreign bytes raise ValueError.

    The definitions: docs/gamma-method.md, "Streaming".
    """

    def __init__(self, max_lag, observables=1):
        super().__init__(_arguments.whole_number(max_lag, "max_lag", 1, 2**24 - 1),
                         _arguments.whole_number(observables, "observables", 1, 1024))

    def add(self, samples):
        """Adds samples (see help(quorv.Accumulator)); returns self."""
        self._add(_arguments.samples(samples, self.observables))
        return self

    def merge(self, later):
        """Appends `later`, an Accumulator of the values that follow; returns self."""
        if not isinstance(later, _core.Accumulator):
            raise TypeError(f"later must be an Accumulator, not {type(later).__name__}")
        self._merge(later)
        return self

    @classmethod
    def from_bytes(cls, data):
        """The accumulator of to_bytes(); ValueError for damaged or foreign bytes."""
        restored = cls.__new__(cls)
        _core.Accumulator.__init__(restored, 1, 1)
        restored._restore(_arguments.byte_form(data))
        return restored

    def __reduce__(self):
        return (Accumulator.from_bytes, (self.to_bytes(),))

    def __repr__(self):
        return (f"quorv.Accumulator(max_lag={self.max_lag}, observables={self.observables}, "
                f"count={self.count})")

    def gamma_method(self, S=1.5, window=None, tau_exp=None, n_sigma=1.0):
        """The Gamma-method of the accumulated series: a gamma_result; see
        help(quorv.gamma_method)."""
        return gamma_method_of([self], S, window, tau_exp, n_sigma)

    def derived_gamma_method(self, f, S=1.5, window=None, gradient=None, tau_exp=None, n_sigma=1.0):
        """F = f(means of the observables): a gamma_result; see
        help(quorv.derived_gamma_method)."""
        return derived_gamma_method_of(f, [self], S, window, gradient, tau_exp, n_sigma)

    def blocking(self, observable=0):
        """(error, level, levels, found) of the blocking analysis of one observable."""
        return self._blocking(_arguments.whole_number(observable, "observable", 0, self.observables - 1))


def _replicas(accumulators):
    if isinstance(accumulators, _core.Accumulator):
        return [accumulators]
    replicas = list(accumulators)
    for r, a in enumerate(replicas):
        if not isinstance(a, _core.Accumulator):
            raise TypeError(f"replicas[{r}] must be an Accumulator, not {type(a).__name__}")
    return replicas


def gamma_method_of(accumulators, S=1.5, window=None, tau_exp=None, n_sigma=1.0):
    """The Gamma-method of one Accumulator or of replicas, one Accumulator each."""
    return _core._accumulated_gamma_method(
        _replicas(accumulators), _arguments.real_number(S, "S"),
        _arguments.optional_integer(window, "window"),
        _arguments.optional_real_number(tau_exp, "tau_exp"), _arguments.real_number(n_sigma, "n_sigma"))


def derived_gamma_method_of(f, accumulators, S=1.5, window=None, gradient=None, tau_exp=None, n_sigma=1.0):
    """F = f(means) of the observables of one Accumulator or of replicas."""
    function = _arguments.function(f)
    g = None if gradient is None else _arguments.real_values(gradient, "gradient")
    return _core._accumulated_derived_gamma_method(
        lambda means: _arguments.real_number(function(means), "the value of f"),
        _replicas(accumulators), _arguments.real_number(S, "S"),
        _arguments.optional_integer(window, "window"), g,
        _arguments.optional_real_number(tau_exp, "tau_exp"), _arguments.real_number(n_sigma, "n_sigma"))


def is_accumulated(values):
    """Whether values is an Accumulator or a non-empty list of them."""
    if isinstance(values, _core.Accumulator):
        return True
    return isinstance(values, (list, tuple)) and len(values) > 0 and all(
        isinstance(v, _core.Accumulator) for v in values)

