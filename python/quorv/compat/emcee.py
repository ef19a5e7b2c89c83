"""quorv.compat.emcee: emcee's autocorrelation functions from exact lag sums.

DESCRIPTION
    The functions of emcee.autocorr (emcee 3.1.4, as Debian's python3-emcee
    ships it) with their arguments and answers:

        from quorv.compat import emcee as autocorr      # for: from emcee import autocorr
        tau = autocorr.integrated_time(chain)           # chain: (n_steps, n_walkers, n_dim)

    - integrated_time(x, c=5, tol=50, quiet=False): the integrated
      autocorrelation time of every parameter, in Sokal's window.
    - function_1d(x): the normalised autocorrelation function of a series.
    - auto_window(taus, c): the window of a table tau(0), tau(1), ...
    - get_autocorr_time(chain, discard=0, thin=1, c=5, tol=50, quiet=False):
      what an EnsembleSampler's get_autocorr_time gives, from the array its
      get_chain() returns (or from the sampler or backend itself).
    - AutocorrError: raised when the chain is too short for its estimate,
      which it carries as its attribute tau; where emcee is installed, a
      subclass of emcee's own, so that "except emcee.autocorr.AutocorrError"
      catches it too.

DEFINITIONS
    For a walker's series x(0) ... x(n - 1), d(j) = x(j) - mean(x) (numpy's
    mean, as emcee takes it) and

        r(t)   = sum over j of d(j)*d(j + t), t = 0 ... n - 1,
        rho(t) = r(t)/r(0),

    averaged over the walkers, f(t) = (rho_1(t) + ... + rho_W(t))/W, and
    tau(M) = 2*(f(0) + ... + f(M)) - 1. The window is the smallest M with
    M >= c*tau(M), and the estimate is tau(M).

    emcee forms r(t) by an FFT of the whole series padded to 2*2^k values;
    here every r(t) is summed directly, its products in increasing j, a
    block of lags at a time for all walkers (on every processor where the
    work pays, QUORV_NUM_THREADS when it is set: the same bits on any
    number), and the sum stops at the block that holds the window. The
    figures agree with emcee's to the FFT's rounding (1e-8 relative at
    worst, far closer in practice), at a cost of O(n*M*walkers) instead of
    O(n log n * walkers): a converged chain, whose window is short, costs a
    fraction of the FFT. Where the window needs more lags than one FFT of
    the series costs (a chain far too short for its correlation, such as a
    random walk, or any chain early in a run), the lags summed so far are
    dropped and the answer is emcee's own FFT, the same operations in the
    same order, so the same bits as emcee's; function_1d likewise takes
    emcee's FFT once the series is longer than the lags that FFT costs
    (about 8000 on one core at 512 bits).

KEPT FROM EMCEE
    - The window is found as emcee finds it, as the first index of the
      smallest value of the mask "M < c*tau(M)": when no M satisfies the
      window condition, the mask is all true and the window is 0, so the
      estimate is tau(0) = 1 (a random walk or a constant of inexact mean,
      shorter than its correlation, gives 1). When the mask starts false
      (tau(0) not a number, c <= 0) the window is 0 if it turns true
      anywhere, the last lag otherwise.
    - A chain shorter than tol*tau raises AutocorrError(tau, message) with
      emcee's message; with quiet=True the message goes to the logging
      module as a warning (logger "quorv.compat.emcee"), as emcee logs it,
      not to the warnings module.
    - A walker whose deviations are all 0 (a constant of exact mean, one
      step) makes f and the estimate not a number, with numpy's
      RuntimeWarning "invalid value encountered in divide"; a not-a-number
      estimate never raises AutocorrError (the comparison is false).
    - x of one dimension is one walker of one parameter, of two dimensions
      (n_steps, n_walkers); the estimate is always an array of n_dim values.

NOT KEPT
    - An empty chain raises ValueError (emcee: IndexError).
    - Complex values, strings, None and objects raise TypeError (emcee
      takes the real part of a complex FFT of complex values), and so does
      a c that is not a real number (emcee refuses a string only on some
      of its paths).
    - get_autocorr_time of an array keeps, as a sampler's get_chain does,
      the steps before the chain's end: a negative thin leaves none
      (ValueError) instead of reversing the chain.
"""

import logging
from concurrent.futures import ThreadPoolExecutor

import numpy as np

from quorv import _core
from quorv._core import _compat
from quorv.compat._arrays import float64, real_array, real_number

__all__ = ["function_1d", "integrated_time", "auto_window", "get_autocorr_time", "AutocorrError"]

logger = logging.getLogger(__name__)


try:  # emcee's own class, so that code catching emcee's error catches this one
    from emcee.autocorr import AutocorrError as _PackageAutocorrError
except ImportError:
    _PackageAutocorrError = Exception


class AutocorrError(_PackageAutocorrError):
    """Raised if the chain is too short to estimate an autocorrelation time.

    The estimate made anyway is its attribute tau. Where emcee is installed,
    a subclass of emcee.autocorr.AutocorrError."""

    def __init__(self, tau, *args, **kwargs):
        self.tau = tau
        Exception.__init__(self, *args, **kwargs)  # the message alone, whichever the base


def function_1d(x):
    """The normalised autocorrelation function rho(0) ... rho(n - 1) of a series.

    rho(t) = r(t)/r(0), r(t) = sum over j of d(j)*d(j + t), d = x - mean(x),
    every r(t) summed directly: O(n^2). Raises ValueError for x of other
    than one dimension and for an empty x."""
    x = np.atleast_1d(real_array(x, "x"))
    if len(x.shape) != 1:
        raise ValueError("invalid dimensions for 1D autocorrelation function")
    if x.size == 0:
        raise ValueError("x must hold at least one value")
    if x.size - 1 > _compat.fft_lag_budget():
        return _fft_function_1d(x)
    acf = _compat.lag_sums_to_end(float64(x - np.mean(x)))
    acf /= acf[0]
    return acf


def _next_pow_two(n):
    """The smallest power of two at least n (1 for n <= 1)."""
    i = 1
    while i < n:
        i = i << 1
    return i


def _fft_function_1d(x):
    """emcee's function_1d as emcee forms it: numpy's FFT of the deviations
    padded to twice the next power of two, the same operations in the same
    order, so the same bits."""
    return _fft_of_deviations(x - np.mean(x))


def _fft_of_deviations(d):
    """emcee's function_1d from the deviations x - np.mean(x) that it forms
    first."""
    n = _next_pow_two(len(d))
    f = np.fft.fft(d, n=2 * n)
    acf = np.fft.ifft(f * np.conjugate(f))[: len(d)].real
    acf /= acf[0]
    return acf


def _walker_functions(deviations):
    """emcee's function_1d of each walker's row of deviations, in walker
    order. numpy's FFT releases the GIL: where there are several walkers,
    several threads (quorv's default) and FFTs of _THREADED_FFT_POINTS or
    more, the walkers are transformed on threads, as many at once as keep
    their buffers within _FFT_MEMORY."""
    n_w, n_t = deviations.shape
    points = 2 * _next_pow_two(n_t)
    workers = min(_core._default_threads(), n_w, max(1, _FFT_MEMORY // (48 * points)))
    if workers < 2 or points < _THREADED_FFT_POINTS:
        for row in deviations:
            yield _fft_of_deviations(row)
        return
    with ThreadPoolExecutor(workers) as pool:
        yield from pool.map(_fft_of_deviations, deviations)


def auto_window(taus, c):
    """The window M of a table taus = tau(0), tau(1), ...: the first index of
    the smallest value of the mask "M < c*tau(M)", the last index when the
    mask is all false."""
    m = np.arange(len(taus)) < c * taus
    if np.any(m):
        return np.argmin(m)
    return len(taus) - 1


# Values per tile of the transposition: a tile (256 KiB of float64) stays
# in the cache between its reading and its writing.
_TILE_VALUES = 32768


def _walkers_as_rows(chain):
    """chain (n_steps, n_walkers) as a new C-contiguous array of shape
    (n_walkers, n_steps), transposed a tile of steps at a time: numpy's own
    transposition writes a cache line per value, which makes the whole
    integrated_time of 10^5 steps of 32 walkers 1.5 times slower."""
    rows = np.empty(chain.shape[::-1], dtype=chain.dtype)
    steps = max(1, _TILE_VALUES // max(1, chain.shape[1]))
    for start in range(0, chain.shape[0], steps):
        rows[:, start : start + steps] = chain[start : start + steps].T
    return rows


def _walker_deviations(chain):
    """Each walker's deviations from its own mean, as emcee's function_1d forms
    them (x - np.mean(x), in x's dtype), as rows of float64. numpy's mean of
    a walker as a row has the same bits as of the column emcee reads."""
    walkers = _walkers_as_rows(chain)
    # float64 walkers become their deviations in place.
    deviations = walkers if walkers.dtype == np.float64 else np.empty(walkers.shape)
    for walker, deviation in zip(walkers, deviations):
        np.subtract(walker, np.mean(walker), out=deviation)  # in walker's dtype, then float64
    return deviations


def _window(chain, c):
    """(tau(M), M) of one parameter's chain of shape (n_steps, n_walkers)."""
    n_t, n_w = chain.shape
    if n_w == 0:  # emcee's mean over no walkers: 0/0 at every lag
        f = np.zeros(n_t)
        f /= n_w
        taus = 2.0 * np.cumsum(f) - 1.0
        window = auto_window(taus, c)
        return taus[window], window
    deviations = float64(_walker_deviations(chain))
    window, tau, zero_lags = _compat.sokal_window(deviations, float(c), _compat.fft_lag_budget())
    if window < 0:  # a window beyond what the exact sums pay for: emcee's own FFT
        return _fft_window(deviations, c)
    # emcee normalises each walker by its lag 0: the same division, for
    # numpy's warning when that is 0.
    np.divide(zero_lags, zero_lags)
    return tau, window


# The most memory the walkers' FFTs on threads hold at once: each holds
# about three arrays of 2*2^k complex values.
_FFT_MEMORY = 1 << 30

# The fewest points of an FFT worth a thread: in smaller ones the Python
# work around each FFT, which holds the GIL, takes much of the time (32
# walkers on 15 threads: 0.87 to 1.1 times the serial time at 32768 points,
# 1.7 times faster at 65536, 2 to 3 times at 131072 and more).
_THREADED_FFT_POINTS = 1 << 16


def _fft_window(deviations, c):
    """(tau(M), M) as emcee finds them, from its FFT of each walker, given
    the walkers' deviations as rows (the same bits as emcee's x - np.mean(x)
    of each column, which need not be formed again). Their functions are
    added in walker order, as emcee adds them."""
    n_w, n_t = deviations.shape
    f = np.zeros(n_t)
    for acf in _walker_functions(deviations):
        f += acf
    f /= n_w
    taus = 2.0 * np.cumsum(f) - 1.0
    window = auto_window(taus, c)
    return taus[window], window


def _estimates(x, c):
    """The estimates and the windows of every parameter of x (n_steps, n_walkers, n_dim)."""
    n_t, n_w, n_d = x.shape
    tau_est = np.empty(n_d)
    windows = np.empty(n_d, dtype=int)
    for d in range(n_d):
        tau_est[d], windows[d] = _window(x[:, :, d], c)
    return tau_est, windows


def _as_chain(x):
    """x as an array of shape (n_steps, n_walkers, n_dim)."""
    x = np.atleast_1d(real_array(x, "x"))
    if len(x.shape) == 1:
        x = x[:, np.newaxis, np.newaxis]
    if len(x.shape) == 2:
        x = x[:, :, np.newaxis]
    if len(x.shape) != 3:
        raise ValueError("invalid dimensions")
    if x.shape[0] == 0 and x.shape[1] * x.shape[2] > 0:
        raise ValueError("x must hold at least one step")
    return x


def integrated_time(x, c=5, tol=50, quiet=False):
    """The integrated autocorrelation time of every parameter of a chain.

    x: the chain, of shape (n_steps,), (n_steps, n_walkers) or
    (n_steps, n_walkers, n_dim). c: the step of the window search, the
    window being the smallest M with M >= c*tau(M). tol: the number of
    autocorrelation times the chain must be long to trust the estimate.
    quiet: whether a chain that is too short logs a warning instead of
    raising AutocorrError.

    Returns a numpy array of n_dim estimates tau(M) = 2*(f(0) + ... + f(M))
    - 1, f the walkers' mean normalised autocorrelation (see the module's
    help). Raises AutocorrError, with the estimates as its attribute tau,
    when tol*tau > n_steps for a parameter and quiet is false."""
    x = _as_chain(x)
    real_number(c, "c")
    n_t = x.shape[0]
    tau_est, _ = _estimates(x, c)

    flag = tol * tau_est > n_t
    if np.any(flag):
        msg = (
            "The chain is shorter than {0} times the integrated "
            "autocorrelation time for {1} parameter(s). Use this estimate "
            "with caution and run a longer chain!\n"
        ).format(tol, np.sum(flag))
        msg += "N/{0} = {1:.0f};\ntau: {2}".format(tol, n_t / tol, tau_est)
        if not quiet:
            raise AutocorrError(tau_est, msg)
        logger.warning(msg)

    return tau_est


def get_autocorr_time(chain, discard=0, thin=1, c=5, tol=50, quiet=False):
    """The autocorrelation time of a sampler's chain, as emcee's
    EnsembleSampler.get_autocorr_time(discard=, thin=, **kwargs) gives it.

    chain: the array of shape (n_steps, n_walkers, n_dim) that the
    sampler's get_chain() returns, or the sampler (or its backend) itself.
    discard: the steps dropped as burn-in; thin: every thin-th step kept
    after them. As emcee: the steps chain[discard + thin - 1 : n_steps : thin] (the
    first kept is the thin-th after the burn-in), and the estimate is thin
    times integrated_time of them with c, tol and quiet, so that it is in
    steps, not in thinned steps."""
    if hasattr(chain, "get_chain"):
        steps = chain.get_chain(discard=discard, thin=thin)
    else:
        steps = real_array(chain, "chain")
        steps = steps[discard + thin - 1 : len(steps) : thin]
    return thin * integrated_time(steps, c=c, tol=tol, quiet=quiet)
