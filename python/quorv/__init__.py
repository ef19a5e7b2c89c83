"""quorv: averages with error bars, autocorrelation and histograms of numpy arrays.

DESCRIPTION
    The analyses of the quorv program for arrays held in memory, with the
    same numbers: for up to 100001 values every figure is bit for bit what
    quorv prints from the same values, and there is no limit on the length.

    - summarize_series(values): the mean of a correlated, evenly spaced
      series with its variance, its plain error, the correlation time summed
      from the autocorrelation function, the error of the mean corrected for
      that correlation, and the drift of the series, named transient
      (quorv -a and -s).
    - autocorrelation(values, max_lag=None): the normalised autocorrelation
      function of such a series, lag by lag (quorv -c).
    - summarize_uneven_series(times, values, bin_width=None): for (time,
      value) pairs at uneven spacing, a lag-binned, smoothed autocorrelation
      function, the effective number of independent points and the
      corrected error (quorv -r; quorv --bin-width=DT -r with a bin_width).
    - plain_histogram(values) and weighted_histogram(values, errors):
      forty-bin density histograms, plain or weighted by the inverse square
      of each value's error (quorv -i and -w).
    - summary(x): the posterior summary of many parameters sampled by
      several chains, x an array (chain, draw, *shape) as ArviZ holds it:
      the columns of posterior's summarise_draws (mean, median, sd, mad,
      q5, q95, rhat, ess_bulk, ess_tail and the MCSEs) and the shortest
      interval, on every core; rhat(x), rhat_nested(x, superchains),
      ess(x), mcse(x) and summarize_chains(x) give each diagnostic of
      posterior alone. summarize_series and autocorrelation take arrays
      of many series too, one along the last axis. quorv.xarray gives them
      for xarray DataArrays with named dims, dask-backed ones chunk by chunk.
    - gamma_method(values, S=1.5, window=None, chain_axis=0, draw_axis=1,
      threads=None) and
      derived_gamma_method(f, observables, S=1.5, window=None,
      gradient=None): Wolff's Gamma-method, the error of a mean or of a
      function of several means (a ratio, a cumulant) over one chain or
      several replicas, with an automatic window, the error of the error,
      the correlation time with its error, and a verdict on whether to
      trust them (quorv --gamma for one chain); for an array of three or
      more dimensions, of every series of chains at once (a gamma_results).

    Every figure is the direct evaluation of its formula in IEEE 754 double
    precision, in a fixed order, so the same values give the same bits on
    every call. Inputs are any array-likes of real numbers (floating point
    or integer) of one dimension; a C-contiguous float64 array is read in
    place, anything else is converted once. Results are small objects with
    named, read-only fields; their tables are read-only numpy arrays. The computations run without the interpreter lock, so
    other threads go on meanwhile, and the functions may be called from
    several threads at once.

EXAMPLE
    >>> import numpy as np, quorv
    >>> s = quorv.summarize_series(np.arange(1.0, 7.0))
    >>> s.mean, s.correlation_time, s.positive_run
    (3.5, 3.6057142857142854, 2)
    >>> quorv.autocorrelation([1, 2, 3, 4, 5, 6])
    array([1.        , 0.96      , 0.34285714])

DEFINITIONS
    Every figure is defined in the manual page quorv(1), section
    DEFINITIONS, and in the library's header quorv/quorv.hpp; the help of
    each result type (help(quorv.series_summary), help(quorv.uneven_summary),
    help(quorv.gamma_result), ...) gives each field's formula. Every sum is
    accumulated in order and rounded to a double after each addition. The
    correlation time is tau = 1 + 2*sum rho(i), in records, so that
    error^2 = tau*var/n; texts that define tau = 1/2 + sum rho(i) get half
    of it.

ERRORS
    The reports of the quorv program become ValueError with the same text:
    "not enough data" (fewer than 2 values), "data not monotonous" (a time
    smaller than the one before it) and "error cannot be zero for
    weighting!". An input of other than one dimension (but to summarize_series,
    autocorrelation and the diagnostics), inputs of different
    lengths and a max_lag outside 0 ... n - 1 are ValueError too. None,
    strings, bytes, booleans, complex numbers and other objects in place of
    an array of real numbers are TypeError, as is a max_lag that is not an
    integer or None.
    Arithmetic never raises: a zero variance, a Neff of 1 or less, or a
    value that is not a number gives nan or inf in the results.

SEE ALSO
    The quorv(1) manual page.
"""

from quorv._accumulator import Accumulator
from quorv._analyses import (
    derived_gamma_method,
    plain_histogram,
    summarize_uneven_series,
    weighted_histogram,
)
from quorv._batch import (
    autocorrelation,
    chains_summaries,
    ess,
    gamma_method,
    gamma_results,
    mcse,
    posterior_summaries,
    rhat,
    rhat_nested,
    series_summaries,
    summary,
    summarize_chains,
    summarize_series,
)
from quorv._core import (
    __version__,
    density_histogram,
    gamma_reasons,
    gamma_result,
    series_summary,
    uneven_summary,
)

__all__ = [
    "Accumulator",
    "summarize_series",
    "autocorrelation",
    "summarize_uneven_series",
    "plain_histogram",
    "weighted_histogram",
    "gamma_method",
    "derived_gamma_method",
    "series_summary",
    "uneven_summary",
    "density_histogram",
    "rhat",
    "rhat_nested",
    "ess",
    "mcse",
    "summary",
    "posterior_summaries",
    "series_summaries",
    "summarize_chains",
    "chains_summaries",
    "gamma_result",
    "gamma_results",
]
