"""quorv's analyses of one series (or of one set of observables) that have
no form over many series: the arguments checked by quorv._arguments, then
the compiled function."""

from quorv import _accumulator, _arguments, _core


def summarize_uneven_series(times, values, bin_width=None):
    """summarize_uneven_series(times: ArrayLike, values: ArrayLike, bin_width: float | None = None) -> uneven_summary

    The analysis of (time, value) pairs at uneven spacing, as quorv -r prints it.

    times, values: t(1) ... t(n), non-decreasing, and y(1) ... y(n), array-likes
    of numbers of the same length.
    bin_width: None (the default) for lag bins 2/3 of the smallest spacing wide,
    K = (t(n) - t(1))/(2*dtmin) of them; or a positive finite width dt, as
    quorv --bin-width=DT -r: K is then the number of bins that fit in a third
    of the span. K is at most 1000 either way.
    Returns an uneven_summary: count, mean, variance, lag_bin_count (K),
    lag_bin_width (dt), bin_centres and smoothed (the table of quorv -r, as
    read-only numpy arrays), cutoff (J), effective_points (Neff),
    corrected_error, transient and resolved.

    The pairs are binned by their lag and smoothed into S(b), and each point
    weighted by its pairs within the cut-off J, as the manual page quorv(1)
    (DEFINITIONS) and quorv/quorv.hpp define them. A time that is not a
    number, or equal times when dt = 0, make Neff nan.

    The run of positive S(1), S(2), ... that sets J ends where S is no longer
    positive, where a bin's kernel holds no pair (the table has no information
    there), or at bin K - 2. When it ends at such an empty bin, or at bin K - 2
    of a table capped at 1000 bins, the weights would miss the correlated
    pairs and Neff would come out near n: resolved is then False, and
    effective_points and corrected_error are nan. One close pair of times is
    enough to make the default bins far too narrow; a bin_width near the
    typical spacing gives a table that reaches the correlation's decay.

    Raises ValueError("not enough data") for fewer than 2 pairs,
    ValueError("data not monotonous") when a time is smaller than the one
    before it, ValueError when the lengths differ or bin_width is not positive
    and finite, and TypeError when bin_width is not a real number or None.
    """
    t = _arguments.real_values(times, "times")
    y = _arguments.real_values(values, "values")
    return _core.summarize_uneven_series(t, y, _arguments.optional_real_number(bin_width, "bin_width"))


def plain_histogram(values):
    """plain_histogram(values: ArrayLike) -> density_histogram

    The forty-bin density histogram of the values, as quorv -i prints it.

    values: any array-like of numbers (one dimension).
    Returns a density_histogram with the numpy arrays centres and densities.

    A value v falls in bin floor(40/(max - min)*(v - min)*0.999999), so the
    largest value is in bin 39 and a value on a bin boundary in the lower bin;
    every value adds 1/(n*w) to its bin, w = (max - min)/40. A value that is not
    a finite number makes every density nan.

    Raises ValueError("not enough data") for fewer than 2 values.
    """
    return _core.plain_histogram(_arguments.real_values(values, "values"))


def weighted_histogram(values, errors):
    """weighted_histogram(values: ArrayLike, errors: ArrayLike) -> density_histogram

    The forty-bin density histogram of values weighted by 1/error^2, as quorv -w prints it.

    values, errors: array-likes of numbers of the same length; the sign of an
    error does not matter.
    Returns a density_histogram with the numpy arrays centres and densities.

    Value k falls in its bin as in plain_histogram and adds (g(k)/G)/w to it,
    g(k) = 1/errors[k]^2 and G the sum of all g. A value that is not a finite
    number makes every density nan; an error that is not a number makes G nan,
    and with it the density of every bin that holds a value.

    Raises ValueError("error cannot be zero for weighting!") for an error of 0,
    ValueError("not enough data") for fewer than 2 values, and ValueError when
    the lengths differ.
    """
    v = _arguments.real_values(values, "values")
    return _core.weighted_histogram(v, _arguments.real_values(errors, "errors"))


def _returning_a_real_number(f):
    """f, its value checked and made a float for the compiled method."""
    return lambda means: _arguments.real_number(f(means), "the value of f")


def derived_gamma_method(f, observables, S=1.5, window=None, gradient=None, tau_exp=None, n_sigma=1.0):
    """derived_gamma_method(f: Callable[[NDArray[np.float64]], float], observables: Sequence[ArrayLike | Sequence[ArrayLike]], S: float = 1.5, window: int | None = None, gradient: ArrayLike | None = None, tau_exp: float | None = None, n_sigma: float = 1.0) -> gamma_result

    Wolff's Gamma-method for a function of several means, such as a ratio.

    f: a callable that takes a numpy array of the p means and returns F as a
    real number, e.g. lambda m: m[0] / m[1].
    observables: a list with one entry per observable, each shaped as the
    values of gamma_method (one chain, replicas x draws, or a list of
    replicas), all with the same replica lengths.
    S, window, tau_exp, n_sigma: as for gamma_method.
    gradient: the p derivatives of f at the means; by default central
    differences (f(abar + h_a*e_a) - f(abar - h_a*e_a))/(2*h_a) with
    h_a = sqrt(Gamma_aa(0)/N)/2, Gamma_aa(0) the variance of observable a with
    divisor N (h_a = 0 gives the derivative 0).
    Returns a gamma_result.

    The deviations of the observables, projected on the gradient, are
    analysed as by gamma_method (the definitions: the manual page quorv(1)
    and quorv/quorv.hpp). f is called from the computation itself, with the interpreter
    lock, for f(abar), for the gradient, then for each replica's means, so the
    figures are exactly those of the C++ library with the same f. What f raises
    passes through.

    Raises TypeError when f is not callable or returns other than a real
    number, ValueError for observables of different shapes and a gradient of
    other than p values, and as gamma_method.
    """
    if _accumulator.is_accumulated(observables):
        return _accumulator.derived_gamma_method_of(f, observables, S, window, gradient, tau_exp, n_sigma)
    f = _arguments.function(f)
    inputs = _arguments.observables(observables)
    S = _arguments.real_number(S, "S")
    window = _arguments.optional_integer(window, "window")
    if gradient is not None:
        gradient = _arguments.real_values(gradient, "gradient")
    columns = bool(inputs) and all(one_chain for _, one_chain in inputs)
    tau_exp = _arguments.optional_real_number(tau_exp, "tau_exp")
    n_sigma = _arguments.real_number(n_sigma, "n_sigma")
    return _core.derived_gamma_method(_returning_a_real_number(f), [replicas for replicas, _ in inputs],
                                      columns, S, window, gradient, tau_exp, n_sigma)
