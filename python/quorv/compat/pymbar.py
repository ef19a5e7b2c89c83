"""quorv.compat.pymbar: pymbar's timeseries functions from exact lag sums.

DESCRIPTION
    The functions of pymbar.timeseries (pymbar 3.1.0, as Debian's
    python3-pymbar ships it; its module calls itself 3.0.5) with their
    arguments and answers, under the names of pymbar 4 and, as aliases, of
    pymbar 3:

        from quorv.compat import pymbar as timeseries   # for: from pymbar import timeseries
        t0, g, neff_max = timeseries.detect_equilibration(energies)
        indices = timeseries.subsample_correlated_data(energies[t0:], g=g)

    - statistical_inefficiency(A_n, B_n=None, fast=False, mintime=3,
      fft=False), alias statisticalInefficiency: g of one series, or the
      cross inefficiency of two.
    - statistical_inefficiency_multiple(A_kn, fast=False,
      return_correlation_function=False), alias
      statisticalInefficiencyMultiple: g of several series of one process.
    - detect_equilibration(A_t, fast=True, nskip=1), alias
      detectEquilibration: (t0, g, Neff_max), the start that maximises the
      effective number of samples of the rest.
    - subsample_correlated_data(A_t, g=None, fast=False, conservative=False,
      verbose=False), alias subsampleCorrelatedData: the indices of an
      effectively uncorrelated subsample.
    - statistical_inefficiency_fft(A_n, mintime=3, memsafe=None), alias
      statisticalInefficiency_fft: g by pymbar's FFT definition.
    - detect_equilibration_binary_search(A_t, bs_nodes=10), alias
      detectEquilibration_binary_search: t0 by pymbar's search over a
      shrinking grid of starts, with the FFT g.
    - normalized_fluctuation_correlation_function(A_n, B_n=None,
      N_max=None, norm=True) and ..._multiple(A_kn, B_kn=None, N_max=None,
      norm=True, truncate=False), aliases
      normalizedFluctuationCorrelationFunction(Multiple): C(t) of one or
      several (pairs of) series.
    - integrated_autocorrelation_time(A_n, B_n=None, fast=False, mintime=3)
      and ..._multiple(A_kn, fast=False), aliases
      integratedAutocorrelationTime(Multiple): (g - 1)/2.
    - ParameterError: raised for a zero covariance and mismatched series.

DEFINITIONS
    dA = A - mean(A), dB = B - mean(B) (numpy's means, as pymbar takes them;
    B = A when it is not given), sigma2 = mean(dA*dB), and for the lags
    t = 1, 2, ... while t < N - 1

        C(t) = sum over j of (dA(j)*dB(j + t) + dB(j)*dA(j + t)) / (2*(N - t)*sigma2),
        g    = 1 + sum of 2*C(t)*(1 - t/N)*step,

    stopped at the first C(t) <= 0 with t > mintime; fast takes the lags
    1, 2, 4, 7, 11, ..., each step one longer than the one before and each
    term weighted by its step; g is at least 1. Over several series
    (statistical_inefficiency_multiple) the deviations are from the mean of
    all values, C(t) = (sum over the series longer than t of their lag-t
    sums) / (the number of their pairs) / sigma2, the stop comes at the
    first C(t) <= 0 with t > 10, and the terms use (1 - t/Navg), Navg the
    mean length. fft=True (with B_n None) takes pymbar's FFT definition,
    C(t) = (r(t)/(N - t))/(r(0)/N) with r the lag sums of the deviations
    from the mean of A as float64, its terms summed up to the lag before the
    first C(t) <= 0 with t > mintime, and g = max(1, 1 + their sum).

    detect_equilibration takes, for every start t0 = 0, nskip, 2*nskip, ...
    below T - 1, g of A_t[t0:] (fast and mintime 3) and
    Neff(t0) = (T - t0 + 1)/g, both stored as float32 as pymbar stores them,
    and gives the first t0 with the largest Neff, its g and that Neff.

    Every lag sum runs directly, its products in increasing j, a block of
    lags at a time, and stops at the block where the rule stops, instead of
    one numpy pass (its pairwise sum) per lag. The figures agree with
    pymbar's to rounding (about 1e-12 relative), and the cost follows the
    lags the rule needs.

THE SHARED SUMS OF detect_equilibration
    pymbar restarts statistical_inefficiency at every candidate start,
    O(T^2*L) for runs of L lags. Here the starts share their sums: e(j) is
    the deviation of A_t[j] from one reference r (the mean of the last half
    of the series), and for every lag one pass from the end of the series
    down to the first start still summing adds e(j)*e(j + t), so that at
    each start t0 it holds P = sum over j >= t0 of e(j)*e(j + t). With the
    suffix sums E(s) of e and the start's mean m = r + E(t0)/N,

        sum over j of (A(j) - m)*(A(j + t) - m) = P - (m - r)*(E(t0) - E(T - t) + E(t0 + t))
                                                + (N - t)*(m - r)^2,

    and the start's variance is (sum over j >= t0 of e(j)^2)/N - (m - r)^2.
    A start leaves the passes when its rule stops it, so the cost is O(T*L),
    L the lags of the longest run, one pass per lag: for N = 10^5 values
    with nskip = 1, about 0.02 s with the fast lags and 1 s without.

    The figures of each start are the same formulas, but their sums are
    grouped otherwise than in a restart: the products from one reference
    and corrected for the start's own mean, each added to a running sum
    from the end rather than by numpy's pairwise sum, and the mean from a
    suffix sum rather than numpy's. So g and Neff of a start can differ
    from a restart's in the last bits of a float64, by a relative 1e-13 or
    so. They are then rounded to float32 as pymbar rounds them, 6e-8
    relative, a million times coarser; t0 is the first largest of those
    float32 values. So t0 can change only at a tie: when a float64 figure lies within its
    rounding of the midpoint between two float32 values and the two
    roundings decide the largest Neff, or when a C(t) lies within its
    rounding of 0 and ends a start's run one lag apart. For a float32
    series the starts' means are taken in float64, where pymbar takes them
    in float32 (a difference of 1e-8 of the mean, not of the spread).

    A start whose values lie many of their own standard deviations away
    from the reference (a tail that jumps to a new, nearly constant level)
    would get its variance and products as the difference of two nearly
    equal sums, losing as many digits as the square of that distance over
    the variance has. Where that ratio passes 10^6 (a mean more than 1000
    standard deviations from the reference) the start is summed on its own,
    as a restart would sum it, at O(N*L) for each such start.

KEPT FROM PYMBAR
    - Neff(t0) = (T - t0 + 1)/g, one more than the number of samples, and
      g and Neff stored as float32: the returned g and Neff_max are
      numpy.float32, t0 a numpy integer; starts that nskip passes over
      keep g = Neff = 1. A series of zero standard deviation gives
      (0, 1, 1) as Python ints.
    - The last start, two values, has g = 1 and Neff = 3: a series whose
      best Neff is below 3 starts at T - 2.
    - A start whose covariance is 0 (a constant tail) has g = T - t0 + 1 and
      Neff = 1. Whether a constant tail's covariance is 0 depends, in
      pymbar, on whether numpy's mean of it is exact: when it is not, the
      deviations are all the same tiny number, C(t) = 1 at every lag and
      g = N - 2/N. That is kept too: numpy's pairwise sum of a constant is
      repeated here for each such tail (and numpy's std for the whole
      series, which for 0.1 repeated is not 0).
    - A value that is not a number makes g of the series (and of every
      start before it) not a number: C(t) <= 0 is never true, and pymbar's
      sum runs to the last lag; here it stops, with the same answer.
      detect_equilibration then gives t0 = 0 (numpy's argmax takes a
      not-a-number value as the largest).
    - statistical_inefficiency_multiple stops at t > 10 whatever mintime,
      weighs with the mean length, and divides by a zero variance
      (constant series) with numpy's RuntimeWarning (given once here, once
      per lag by pymbar) into a g that is not a number.
    - subsample_correlated_data repeats pymbar's index rules exactly: g
      None or 0 is computed (with B_n = A_t), conservative gives
      range(0, T, ceil(g)), otherwise the indices are round(n*g) (with
      Python's rounding, in g's own type, so a float32 g from
      detect_equilibration rounds as there), and a g below 1 raises
      IndexError as there; a negative g, for which pymbar's loop never
      ends, raises ValueError; a mintime that is not a real number (a
      string) raises TypeError on every path, not only where pymbar's
      arithmetic refuses it.
    - fft=True needs no statsmodels: its definition (statsmodels' acf with
      unbiased=True, by FFT) is summed here directly while the run of
      positive C(t) is foreseen within the lags that one FFT of the series
      costs (about 8000 at 512 bits; 3*g, or 3*(g + the geometric rest of
      the terms), beyond them), and formed beyond that by numpy's FFT as
      statsmodels forms it (padded to the next 2^a*3^b*5^c above 2N);
      pymbar's own raises ImportError without statsmodels, and on Debian
      TypeError with statsmodels 0.13, which renamed the keyword.

NOT KEPT
    - Array-likes are taken where pymbar needs numpy arrays (a list for
      detect_equilibration, lists of lists for
      statistical_inefficiency_multiple); A_n and every series must be of
      one dimension (ValueError), where pymbar fails or flattens.
    - No series, or only empty ones, in statistical_inefficiency_multiple
      raises ValueError (pymbar: ZeroDivisionError).
    - Complex values, strings, None and objects raise TypeError.
    - ParameterError is a subclass of ValueError (pymbar's of Exception), so
      both catch it.
    - float32 series in statistical_inefficiency_multiple: their deviations
      are pymbar's (float32), but their lag sums are taken in float64 where
      pymbar adds float32 products in float32 (its figures then err by
      about 1e-7).
    - The results are Python floats where pymbar gives numpy.float64 or
      float depending on the path (np.float64 is a float: they compare and
      print alike).
"""

import math
import warnings

import numpy as np

from quorv._core import _compat
from quorv.compat._arrays import float64, real_array, real_number

__all__ = [
    "statistical_inefficiency",
    "statistical_inefficiency_fft",
    "statistical_inefficiency_multiple",
    "integrated_autocorrelation_time",
    "integrated_autocorrelation_time_multiple",
    "normalized_fluctuation_correlation_function",
    "normalized_fluctuation_correlation_function_multiple",
    "detect_equilibration",
    "detect_equilibration_binary_search",
    "subsample_correlated_data",
    "statisticalInefficiency",
    "statisticalInefficiency_fft",
    "statisticalInefficiencyMultiple",
    "integratedAutocorrelationTime",
    "integratedAutocorrelationTimeMultiple",
    "normalizedFluctuationCorrelationFunction",
    "normalizedFluctuationCorrelationFunctionMultiple",
    "detectEquilibration",
    "detectEquilibration_binary_search",
    "subsampleCorrelatedData",
    "ParameterError",
]


class ParameterError(ValueError):
    """An error in the input parameters has been detected."""


def _series(values, name):
    """values as a numpy array of one dimension (not copied when it is one)."""
    array = real_array(values, name)
    if array.ndim != 1:
        raise ValueError(f"{name} must be one-dimensional, not {array.ndim}-dimensional")
    return array


def _deviations(A_n):
    """pymbar's A_n.astype(np.float64) - A_n.mean(), in one pass."""
    return np.subtract(A_n, A_n.mean(), dtype=np.float64)


def _next_regular(target):
    """The smallest 2^a * 3^b * 5^c at least target (target itself up to 6):
    the FFT length statsmodels pads to."""
    if target <= 6:
        return target
    best = 1 << (target - 1).bit_length()
    p5 = 1
    while p5 < best:
        p35 = p5
        while p35 < best:
            p2 = 1 << (-(-target // p35) - 1).bit_length()
            best = min(best, p2 * p35)
            p35 *= 3
        best = min(best, p35)
        p5 *= 5
    return min(best, p5)


def _fft_terms(d, mintime):
    """The terms 2*C(t)*(1 - t/N) of pymbar's FFT-based g as pymbar forms
    them: statsmodels' adjusted autocorrelation by numpy's FFT of the
    deviations padded to the next regular length above 2N, up to the lag
    before the first C(t) <= 0 with t > mintime."""
    N = d.size
    f = np.fft.fft(d, n=_next_regular(2 * N + 1))
    acov = (np.fft.ifft(f * np.conjugate(f))[:N] / np.arange(N, 0, -1)).real
    C_t = acov / acov[0]
    t_grid = np.arange(N).astype("float")
    g_t = 2.0 * C_t * (1.0 - t_grid / float(N))
    stops = np.where((C_t <= 0) & (t_grid > mintime))[0]
    return g_t[1 : stops[0] if stops.size else N]


def _fft_inefficiency(A_n, mintime):
    """pymbar's FFT-based g (statsmodels' adjusted autocorrelation): its lags
    summed directly while they cost less than the FFT, by the FFT beyond."""
    x = np.asarray(A_n, dtype=np.float64)
    if x.size == 0:
        raise ValueError("A_n must hold at least one value")
    d = float64(x - x.mean())
    terms, complete = _compat.adjusted_inefficiency_terms(d, float(mintime), _compat.fft_lag_budget())
    if not complete:
        terms = _fft_terms(d, mintime)
    g = 1.0 + terms.sum()
    return max(1.0, g)


def _pymbar_float(g):
    """g as pymbar returns it: 1.0 (a float) where it starts or is floored
    there, numpy.float64 once a numpy term has been added."""
    return 1.0 if g == 1.0 else np.float64(g)


def statistical_inefficiency(A_n, B_n=None, fast=False, mintime=3, fft=False):
    """The (cross) statistical inefficiency g of one (two) series.

    A_n, B_n: the series (B_n None: the autocorrelation of A_n). fast: the
    lags 1, 2, 4, 7, ... with growing steps. mintime: the lag beyond which
    the first C(t) <= 0 ends the sum. fft: pymbar's FFT definition (B_n
    None only). Returns g >= 1, 1 + 2*tau for the correlation time tau.
    Raises ParameterError when the lengths differ or the covariance is 0.
    See the module's help for the definitions."""
    A_n = _series(A_n, "A_n")
    real_number(mintime, "mintime")
    if fft and B_n is None:
        return _fft_inefficiency(A_n, mintime)
    if B_n is None:  # pymbar's copy of A_n gives the same mean and deviations
        dA_n = _deviations(A_n)
        sigma2_AB = (dA_n * dA_n).mean()
        dB_n = None
    else:
        B_n = _series(B_n, "B_n")
        if A_n.shape != B_n.shape:
            raise ParameterError("A_n and B_n must have same dimensions.")
        dA_n = _deviations(A_n)
        dB_n = _deviations(B_n)
        sigma2_AB = (dA_n * dB_n).mean()
        if np.array_equal(dA_n, dB_n):
            dB_n = None
    if sigma2_AB == 0:
        raise ParameterError(
            "Sample covariance sigma_AB^2 = 0 -- cannot compute statistical inefficiency"
        )
    return _pymbar_float(
        _compat.statistical_inefficiency(
            float64(dA_n), None if dB_n is None else float64(dB_n), float(sigma2_AB), bool(fast), float(mintime)
        )
    )


def statistical_inefficiency_fft(A_n, mintime=3, memsafe=None):
    """pymbar's FFT-based statistical inefficiency g of one series.

    C(t) = (r(t)/(N - t))/(r(0)/N), r the lag sums of the deviations from
    the mean (statsmodels' adjusted autocorrelation), g = max(1, 1 + the
    sum of 2*C(t)*(1 - t/N) up to the lag before the first C(t) <= 0 with
    t > mintime). The lags are summed directly while that costs less than
    the FFT of the series, and by numpy's FFT as pymbar does beyond.
    memsafe does nothing (pymbar: a FutureWarning when it is given)."""
    A_n = _series(A_n, "A_n")
    real_number(mintime, "mintime")
    if memsafe is not None:
        warnings.warn(
            "NumPy's FFT pack now uses an LRU cache to fix the very problem that the memsafe keyword "
            "was protecting. This argument no longer changes the code and will be removed in a future "
            "version.",
            FutureWarning,
        )
    return _fft_inefficiency(A_n, mintime)


def statistical_inefficiency_multiple(A_kn, fast=False, return_correlation_function=False):
    """The statistical inefficiency g of several series of one process.

    A_kn: the series, of any lengths (a list of arrays, or the rows of a
    two-dimensional array). fast: as for statistical_inefficiency.
    return_correlation_function: whether to return (g, Ct) with Ct the list
    of (t, C(t)) formed. See the module's help for the definitions."""
    if isinstance(A_kn, np.ndarray):
        A_kn = [A_kn] if A_kn.ndim == 1 else list(A_kn)
    A_kn = [_series(A_n, "A_kn[k]") for A_n in A_kn]
    K = len(A_kn)
    N_k = np.zeros([K], np.int32)
    for k in range(K):
        N_k[k] = A_kn[k].size
    N = np.sum(N_k)
    if N == 0:
        raise ValueError("A_kn must hold at least one value")
    Navg = np.array(N_k, np.float64).mean()

    mu = 0.0
    for k in range(K):
        mu += np.sum(A_kn[k])
    mu /= float(N)
    dA_kn = [A_kn[k] - mu for k in range(K)]
    sigma2 = 0.0
    for k in range(K):
        sigma2 += np.sum(dA_kn[k] ** 2)
    sigma2 /= float(N)

    g, lags, values = _compat.statistical_inefficiency_multiple(
        [float64(dA_n) for dA_n in dA_kn],
        float(sigma2),
        float(Navg),
        bool(fast),
        bool(return_correlation_function),
    )
    if sigma2 == 0 and N_k.max() > 2:
        np.float64(0.0) / sigma2  # pymbar's C/sigma2, for numpy's warning
    g = _pymbar_float(g)
    if return_correlation_function:
        return (g, [(t, C) for t, C in zip(lags.tolist(), values)])
    return g


def integrated_autocorrelation_time(A_n, B_n=None, fast=False, mintime=3):
    """The integrated autocorrelation time (g - 1)/2 of statistical_inefficiency."""
    g = statistical_inefficiency(A_n, B_n, fast, mintime)
    return (g - 1.0) / 2.0


def integrated_autocorrelation_time_multiple(A_kn, fast=False):
    """The integrated autocorrelation time (g - 1)/2 of statistical_inefficiency_multiple."""
    g = statistical_inefficiency_multiple(A_kn, fast, False)
    return (g - 1.0) / 2.0


def normalized_fluctuation_correlation_function(A_n, B_n=None, N_max=None, norm=True):
    """pymbar's normalised fluctuation (cross) correlation function C(0) ... C(N_max).

    C(t) = sum over j of (dA(j)*dB(j + t) + dB(j)*dA(j + t)) / (2*(N - t)*sigma2),
    dA, dB the deviations from the means, sigma2 = mean(dA*dB); N_max None,
    0 or beyond N - 1: N - 1. norm=False gives C(t)*sigma2 + mean(A)*mean(B).
    Every lag summed directly, O(N*N_max). Raises ParameterError when the
    lengths differ or sigma2 is 0, ValueError for an empty series."""
    A_n = _series(A_n, "A_n")
    B_n = A_n if B_n is None else _series(B_n, "B_n")
    N = A_n.size
    if (not N_max) or (N_max > N - 1):
        N_max = N - 1
    if A_n.shape != B_n.shape:
        raise ParameterError("A_n and B_n must have same dimensions.")
    if N == 0:
        raise ValueError("A_n must hold at least one value")
    mu_A = A_n.mean()
    mu_B = B_n.mean()
    dA_n = _deviations(A_n)
    dB_n = _deviations(B_n)
    sigma2_AB = (dA_n * dB_n).mean()
    if sigma2_AB == 0:
        raise ParameterError(
            "Sample covariance sigma_AB^2 = 0 -- cannot compute statistical inefficiency"
        )
    numerators = np.empty(N_max + 1)  # N_max = -1: pymbar's empty function
    # Lag 0 by numpy's sum, as pymbar's, so that C(0) is pymbar's to the bit.
    if N_max >= 0:
        numerators[0] = np.sum(dA_n * dB_n + dB_n * dA_n)
    if N_max >= 1 and np.array_equal(dA_n, dB_n):
        numerators[1:] = 2.0 * _compat.lag_products(float64(dA_n), None, 1, int(N_max))
    elif N_max >= 1:
        a, b = float64(dA_n), float64(dB_n)
        numerators[1:] = _compat.lag_products(a, b, 1, int(N_max)) + _compat.lag_products(b, a, 1, int(N_max))
    C_n = numerators / (2.0 * (N - np.arange(N_max + 1)).astype(np.float64) * sigma2_AB)
    if norm:
        return C_n
    return C_n * sigma2_AB + mu_A * mu_B


def _correlation_rounds(dA_kn, dB_kn, zero_lags, N_k, N_max, truncate):
    """The lag-t products of every series, (K, lags) for t = 0, 1, ...
    (zero_lags at t = 0): all lags up to N_max at once, or, when a negative
    numerator may end the function, a round of lags at a time until one
    does."""
    K = len(dA_kn)
    width = N_max + 1 if not truncate else 256
    first = 0
    while first <= N_max:
        last = min(N_max, first + width - 1)
        sums = np.zeros((K, last - first + 1))
        for k in range(K):
            top = min(last, int(N_k[k]) - 1)
            low = first
            if first == 0 and top >= 0:
                sums[k, 0] = zero_lags[k]
                low = 1
            if low <= top:
                partner = None if dB_kn is None else dB_kn[k]
                sums[k, low - first : top - first + 1] = _compat.lag_products(
                    float64(dA_kn[k]), None if partner is None else float64(partner), low, top
                )
        yield first, sums
        first = last + 1
        width *= 2


def normalized_fluctuation_correlation_function_multiple(
    A_kn, B_kn=None, N_max=None, norm=True, truncate=False
):
    """pymbar's normalised fluctuation (cross) correlation function over several series.

    C(t) = (sum over the series longer than t of sum over j of
    dA_k(j)*dB_k(j + t)) / (the number of their pairs) / sigma2, with the
    deviations from the means of all values and sigma2 their mean product,
    for t = 0 ... N_max - 1 (N_max None, 0 or beyond: the longest length
    less one), as pymbar returns it (the last lag it forms is left out).
    truncate: stop at the first lag where the running sum over the series
    turns negative, that lag left out. norm=False gives C(t)*sigma2 +
    mean(A)*mean(B). Raises ParameterError unless A_kn (and B_kn) are lists
    of matching series."""
    if B_kn is None:
        B_kn = A_kn
    if (type(A_kn) is not list) or (type(B_kn) is not list):
        raise ParameterError("A_kn and B_kn must each be a list of numpy arrays.")
    if len(A_kn) != len(B_kn):
        raise ParameterError(
            "A_kn and B_kn must contain corresponding timeseries -- different numbers of timeseries detected in each."
        )
    same = B_kn is A_kn
    A_kn = [_series(A_n, "A_kn[k]") for A_n in A_kn]
    B_kn = A_kn if same else [_series(B_n, "B_kn[k]") for B_n in B_kn]
    K = len(A_kn)
    for k in range(K):
        if A_kn[k].size != B_kn[k].size:
            raise ParameterError(
                "A_kn and B_kn must contain corresponding timeseries -- lack of correspondence in timeseries lenghts detected."
            )
    N_k = np.array([A_n.size for A_n in A_kn], np.int32)
    N = np.sum(N_k)
    if K == 0 or N == 0:
        raise ValueError("A_kn must hold at least one value")
    if (not N_max) or (N_max > max(N_k) - 1):
        N_max = max(N_k) - 1
    mu_A = 0.0
    mu_B = 0.0
    for k in range(K):
        mu_A += np.sum(A_kn[k])
        mu_B += np.sum(B_kn[k])
    mu_A /= float(N)
    mu_B /= float(N)
    dA_kn = [np.asarray(A_kn[k] - mu_A, dtype=np.float64) for k in range(K)]
    dB_kn = dA_kn if same else [np.asarray(B_kn[k] - mu_B, dtype=np.float64) for k in range(K)]
    # Lag 0 by numpy's sums, as pymbar's, each taken once, for sigma2 and C(0)
    # alike: C(0) is then 1 exactly, as there.
    zero_lags = [np.sum(dA_kn[k] * dB_kn[k]) for k in range(K)]
    sigma2_AB = 0.0
    for k in range(K):
        sigma2_AB += zero_lags[k]
    sigma2_AB /= float(N)

    C_n = np.zeros([N_max + 1], np.float64)
    t = 0
    rounds = _correlation_rounds(dA_kn, None if same else dB_kn, zero_lags, N_k, N_max, truncate)
    for first, sums in rounds:
        lags = first + np.arange(sums.shape[1])
        longer = lags[np.newaxis, :] < N_k[:, np.newaxis]
        # The running numerator over the series, in series order, as pymbar adds it.
        running = np.cumsum(np.where(longer, sums, 0.0), axis=0)
        denominators = np.sum(np.where(longer, (N_k[:, np.newaxis] - lags).astype(np.float64), 0.0), axis=0)
        C_n[first : first + sums.shape[1]] = running[-1] / denominators / sigma2_AB
        t = lags[-1]
        if truncate:
            negative = np.flatnonzero(np.any(longer & (running < 0), axis=0))
            if negative.size:
                t = lags[negative[0]]
                break
    if norm:
        return C_n[:t]
    return C_n[:t] * sigma2_AB + mu_A * mu_B


def _mean_type(dtype):
    """The scalar type numpy's mean of an array of `dtype` accumulates in."""
    if np.issubdtype(dtype, np.integer) or dtype == np.bool_:
        return np.float64
    if dtype == np.float16:
        return np.float32
    return dtype.type


class _constant_means:
    """numpy's mean of n copies of one value, for any n: its pairwise sum
    (blocks of 8 interleaved sums up to 128 values, halves beyond) of each
    buffer of 8192 values, the buffers added in order, then the division of
    numpy's _mean. The sums of each length are kept, so a constant tail of
    K values costs O(K log K) in all."""

    BUFFER = 8192

    def __init__(self, value, dtype):
        self.accumulate = _mean_type(dtype)
        self.result = dtype.type if dtype == np.float16 else self.accumulate
        self.value = self.accumulate(value)
        self.sums = {}

    def pairwise(self, n):
        if n not in self.sums:
            v = self.value
            if n < 8:
                total = self.accumulate(0.0)
                for _ in range(n):
                    total = total + v
            elif n <= 128:
                r = v
                for _ in range(n // 8 - 1):
                    r = r + v
                total = ((r + r) + (r + r)) + ((r + r) + (r + r))
                for _ in range(n % 8):
                    total = total + v
            else:
                half = n // 2
                half -= half % 8
                total = self.pairwise(half) + self.pairwise(n - half)
            self.sums[n] = total
        return self.sums[n]

    def mean(self, n):
        total = self.pairwise(min(n, self.BUFFER))
        for start in range(self.BUFFER, n, self.BUFFER):
            total = total + self.pairwise(min(self.BUFFER, n - start))
        return self.result(total / np.intp(n))


def _unit_correlation_inefficiency(N, fast):
    """pymbar's g when C(t) = 1 at every lag t < N - 1 (a constant tail of inexact mean)."""
    if not fast:  # 1 + the sum over t = 1 ... N - 2 of 2*(1 - t/N)
        return N - 2.0 / N
    # The lags t(k) = 1 + k(k + 1)/2 with steps k + 1, for k = 0 ... m - 1,
    # m the first k whose lag reaches N - 1.
    m = max(0, (math.isqrt(8 * max(N - 2, 0) + 1) - 1) // 2 - 1)
    while 1 + m * (m + 1) // 2 < N - 1:
        m += 1
    steps = m * (m + 1) // 2  # the sum of k + 1
    # The sum of t(k)*(k + 1) = (k + 1) + k*(k + 1)^2/2, by the sums of k, k^2 and k^3.
    s1 = (m - 1) * m // 2
    s2 = (m - 1) * m * (2 * m - 1) // 6
    weighted = steps + (s1 * s1 + 2 * s2 + s1) // 2
    return 1.0 + 2.0 * (steps - weighted / N)


def _constant_tail_inefficiencies(A_t, starts, fast):
    """g of the starts whose tails A_t[t0:] are constant, as pymbar finds them."""
    T = A_t.size
    means = _constant_means(A_t[-1], A_t.dtype)
    value = np.float64(A_t[-1])
    g = np.empty(len(starts))
    for i, t0 in enumerate(starts):
        N = T - t0
        deviation = value - np.float64(means.mean(N))
        g[i] = N + 1 if deviation * deviation == 0 else _unit_correlation_inefficiency(N, fast)
    return g


# The type numpy gives a Python int over a float32 scalar, pymbar's
# (T - t + 1) / g_t[t]: float64 in NumPy 1, float32 in NumPy 2.
_NEFF_TYPE = type(1 / np.float32(1))


def detect_equilibration(A_t, fast=True, nskip=1):
    """The start of the equilibrated part of a series: (t0, g, Neff_max).

    A_t: the series. fast: the fast lags of statistical_inefficiency.
    nskip: the spacing of the candidate starts 0, nskip, 2*nskip, ...
    Returns the first start t0 with the largest Neff = (T - t0 + 1)/g,
    g the statistical inefficiency of A_t[t0:], g and Neff_max as float32.
    See the module's help for the definitions, the shared sums, and where
    the figures can differ from pymbar's in the last bits."""
    A_t = real_array(A_t, "A_t")
    if A_t.ndim != 1:
        raise ValueError(f"A_t must be one-dimensional, not {A_t.ndim}-dimensional")
    T = A_t.size

    if A_t.std() == 0.0:
        return (0, 1, 1)

    g_t = np.ones([T - 1], np.float32)
    Neff_t = np.ones([T - 1], np.float32)
    range(0, T - 1, nskip)  # pymbar's candidates: the same errors for a bad nskip
    nskip = min(nskip, T)  # any step from T - 1 on gives the one start 0
    starts = np.arange(0, T - 1, nskip)
    x = np.ascontiguousarray(A_t, dtype=np.float64)
    differs = np.flatnonzero(x != x[-1])
    constant_from = int(differs[-1]) + 1 if differs.size else 0
    shared = starts < constant_from
    g = np.empty(starts.size)
    if shared.any():
        g[shared] = _compat.equilibration_inefficiencies(x, int(nskip), constant_from, bool(fast), 3.0)
    g[~shared] = _constant_tail_inefficiencies(A_t, starts[~shared], fast)

    g_t[starts] = g
    Neff_t[starts] = (T - starts + 1).astype(_NEFF_TYPE) / g_t[starts].astype(_NEFF_TYPE)
    Neff_max = Neff_t.max()
    t = Neff_t.argmax()
    g = g_t[t]
    return (t, g, Neff_max)


def detect_equilibration_binary_search(A_t, bs_nodes=10):
    """The start of the equilibrated part by pymbar's search over a grid of starts.

    Neff(t) = (T - t + 1)/g(t), g(t) statistical_inefficiency_fft of
    A_t[t:], over bs_nodes starts spaced evenly in log(t) between start = 1
    and end = T - 1; the grid then narrows to the neighbours of its best
    start until end - start < 4. Returns (t, g, Neff_max) of the last
    grid's best start, a local maximum of Neff; a series of zero standard
    deviation gives (0, 1, T). Raises AssertionError for bs_nodes <= 4, as
    pymbar does."""
    assert bs_nodes > 4, "Number of nodes for binary search must be > 4"
    A_t = _series(A_t, "A_t")
    T = A_t.size
    if T == 0:
        raise ValueError("A_t must hold at least one value")
    if A_t.std() == 0.0:
        return (0, 1, T)
    start = 1
    end = T - 1
    n_grid = min(bs_nodes, T)
    while True:
        time_grid = np.unique(
            (10 ** np.linspace(np.log10(start), np.log10(end), n_grid)).round().astype("int")
        )
        g_t = np.ones(time_grid.size)
        Neff_t = np.ones(time_grid.size)
        for k, t in enumerate(time_grid):
            if t < T - 1:
                g_t[k] = _fft_inefficiency(A_t[t:], 3)
                Neff_t[k] = (T - t + 1) / g_t[k]
        Neff_max = Neff_t.max()
        k = Neff_t.argmax()
        t = time_grid[k]
        g = g_t[k]
        if end - start < 4:
            break
        if k == 0:
            start, end = time_grid[0], time_grid[1]
        elif k == time_grid.size - 1:
            start, end = time_grid[-2], time_grid[-1]
        else:
            start, end = time_grid[k - 1], time_grid[k + 1]
    return (t, g, Neff_max)


def subsample_correlated_data(A_t, g=None, fast=False, conservative=False, verbose=False):
    """The indices of an effectively uncorrelated subsample of a series.

    A_t: the series. g: its statistical inefficiency (computed when None or
    0). fast: as for statistical_inefficiency. conservative: the indices
    range(0, T, ceil(g)); otherwise round(n*g) for n = 0, 1, ... below T,
    about T/g indices. verbose: print what is done."""
    A_t = np.array(real_array(A_t, "A_t"))
    T = A_t.size

    if not g:
        if verbose:
            print("Computing statistical inefficiency...")
        g = statistical_inefficiency(A_t, A_t, fast=fast)
        if verbose:
            print("g = %f" % g)

    if g < 0:  # pymbar's loop would never end, its list growing without bound
        raise ValueError(f"g must be a statistical inefficiency, at least 1, not {g}")
    if conservative:
        stride = int(math.ceil(g))
        if verbose:
            print("conservative subsampling: using stride of %d" % stride)
        indices = range(0, T, stride)
    else:
        indices = []
        n = 0
        while int(round(n * g)) < T:
            t = int(round(n * g))
            if (n == 0) or (t != indices[n - 1]):
                indices.append(t)
            n += 1
        if verbose:
            print("standard subsampling: using average stride of %f" % g)

    N = len(indices)
    if verbose:
        print("The resulting subsampled set has %d samples (original timeseries had %d)." % (N, T))
    return indices


statisticalInefficiency = statistical_inefficiency
statisticalInefficiencyMultiple = statistical_inefficiency_multiple
statisticalInefficiency_fft = statistical_inefficiency_fft
detectEquilibration = detect_equilibration
detectEquilibration_binary_search = detect_equilibration_binary_search
subsampleCorrelatedData = subsample_correlated_data
integratedAutocorrelationTime = integrated_autocorrelation_time
integratedAutocorrelationTimeMultiple = integrated_autocorrelation_time_multiple
normalizedFluctuationCorrelationFunction = normalized_fluctuation_correlation_function
normalizedFluctuationCorrelationFunctionMultiple = normalized_fluctuation_correlation_function_multiple
