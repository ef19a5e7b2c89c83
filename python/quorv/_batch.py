"""quorv's analyses over arrays of many series: the axes put in order, the
work handed to the compiled batch functions, the results shaped like the
leading axes of the input."""

import math

import numpy as np

from quorv import _accumulator, _arguments, _core

_METHODS = {
    "rhat": ("rank", "basic"),
    "ess": ("bulk", "tail", "mean", "median", "sd", "quantile", "basic"),
    "mcse": ("mean", "median", "sd", "quantile"),
}


def _shaped(result, leading):
    """The results over the series reshaped to the leading axes; for no
    leading axes, a numpy scalar. A dict of such results field by field."""
    if isinstance(result, dict):
        return {field: _shaped(values, leading) for field, values in result.items()}
    shaped = result.reshape(leading + result.shape[1:])
    return shaped[()] if shaped.ndim == 0 else shaped


def _one_stride(shape, strides):
    """Whether axes of these lengths and strides can be read as one axis."""
    kept = [(n, s) for n, s in zip(shape, strides) if n != 1]
    return all(outer == inner * n for (_, outer), (n, inner) in zip(kept, kept[1:]))


def _in_place(analysis, a, core, arguments, threads):
    """analysis over the leading axes of a merged into one series axis, the
    core axes last; when the leading axes cannot be read with one stride,
    one call per index of the outermost, so that no copy of the input is
    made. The results are flat over the series, in C order."""
    leading = a.shape[:-core]
    if 0 in leading or _one_stride(leading, a.strides[:-core]):
        return analysis(a.reshape((math.prod(leading),) + a.shape[-core:]), *arguments, threads)
    parts = [_in_place(analysis, part, core, arguments, threads) for part in a]
    if isinstance(parts[0], dict):
        return {field: _read_only(np.concatenate([p[field] for p in parts])) for field in parts[0]}
    return _read_only(np.concatenate(parts))


def _read_only(array):
    array.setflags(write=False)
    return array


def over_chains(analysis, x, chain_axis, draw_axis, threads, *arguments, name="x"):
    """analysis(series × chain × draw array, *arguments, threads) for every
    series of x, whose other axes are the leading ones, shaped like them;
    name is x's in the messages."""
    count = _arguments.thread_count(threads)
    a = _arguments.draws_array(x, chain_axis, draw_axis, name)
    leading = a.shape[:-2]
    return _shaped(_in_place(analysis, a, 2, arguments, count), leading)


def over_values(analysis, values, threads, *arguments):
    """analysis(series × value array, *arguments, threads) for every series
    along the last axis of values; gives the result and the leading axes."""
    count = _arguments.thread_count(threads)
    a = _arguments.real_array(values, "values")
    leading = a.shape[:-1]
    return _in_place(analysis, a, 1, arguments, count), leading


class _field_arrays:
    """Named arrays of results over the leading axes of the input."""

    __slots__ = ("_arrays",)
    _fields = ()

    def __init__(self, arrays):
        object.__setattr__(self, "_arrays", arrays)

    def __setattr__(self, name, value):
        raise AttributeError(f"{type(self).__name__} is read-only")

    def __repr__(self):
        shown = ", ".join(
            f"{field}={np.array2string(self._arrays[field], separator=', ', threshold=8)}"
            for field in self._fields
        )
        return f"{type(self).__name__}({shown})"


def _fields_type(name, fields, doc):
    """A type of read-only arrays, one per field; fields maps each name to its doc."""
    namespace = {"__doc__": doc, "__slots__": (), "_fields": tuple(fields), "__module__": "quorv"}
    for field, field_doc in fields.items():
        namespace[field] = property(lambda self, field=field: self._arrays[field], doc=field_doc)
    return type(name, (_field_arrays,), namespace)


def _columns(result_type, suffix=""):
    """The fields of one result type (quorv._core._result_fields) that a batch
    holds as arrays (not its tables), each with its doc and suffix."""
    return {name: doc + suffix for name, kind, doc in _core._result_fields[result_type] if kind != "array"}


# The dtype of each kind of field as an array over the series.
DTYPES = {"float": np.float64, "int": np.int64, "bool": np.bool_, "verdict": np.uint32}


def column_dtypes(result_type):
    """The numpy dtype of each batch column of a result type, in order."""
    return {name: DTYPES[kind] for name, kind, _ in _core._result_fields[result_type] if kind != "array"}


series_summaries = _fields_type(
    "series_summaries",
    _columns("series_summary", "; an array over the series"),
    "The summaries of many evenly spaced series, as summarize_series gives them\n"
    "for an array of more than one dimension: each field a read-only array over\n"
    "the leading axes, its values those of series_summary for each series.",
)

chains_summaries = _fields_type(
    "chains_summaries",
    _columns("chains_summary"),
    "What a posterior's summary reports for every parameter, as summarize_chains\n"
    "gives it: rhat, ess_bulk and ess_tail, each a read-only array over the\n"
    "leading axes of the draws.",
)


posterior_summaries = _fields_type(
    "posterior_summaries",
    _columns("posterior_summary"),
    "The posterior summary of every parameter, as summary gives it: the columns\n"
    "of posterior's summarise_draws with its default measures and the shortest\n"
    "interval, each a read-only array over the parameter axes of the draws.",
)


gamma_results = _fields_type(
    "gamma_results",
    _columns("gamma_result", "; an array over the leading axes"),
    "Wolff's Gamma-method of many series, as gamma_method gives it for an array\n"
    "of three or more dimensions: each field a read-only array over the leading\n"
    "axes, its values those of gamma_result for each series (its chains the\n"
    "replicas). The autocorrelation, whose length differs from series to series,\n"
    "is left out: gamma_method of one series gives it.",
)


def _gamma_arrays(values, S, window, chain_axis, draw_axis, threads, tau_exp=None, n_sigma=1.0):
    """The Gamma-method of every series of values (any number of leading axes):
    a dict of the fields of gamma_results, numpy scalars for none."""

    def analysis(series, count):
        S_ = _arguments.real_number(S, "S")
        return _core._gamma_method(series, S_, _arguments.optional_integer(window, "window"),
                                   _arguments.optional_real_number(tau_exp, "tau_exp"),
                                   _arguments.real_number(n_sigma, "n_sigma"), count)

    return over_chains(analysis, values, chain_axis, draw_axis, threads, name="values")


def gamma_method(values, S=1.5, window=None, chain_axis=0, draw_axis=1, threads=None, tau_exp=None, n_sigma=1.0):
    """gamma_method(values: ArrayLike | Sequence[ArrayLike], S: float = 1.5, window: int | None = None, chain_axis: int = 0, draw_axis: int = 1, threads: int | None = None, tau_exp: float | None = None, n_sigma: float = 1.0) -> gamma_result | gamma_results

    Wolff's Gamma-method: the error of a mean with an automatic window, the error of the error and the error of tau.

    values: one chain (a one-dimensional array-like of numbers), replicas of one
    length (a two-dimensional one, replicas x draws) or replicas of different
    lengths (a list of one-dimensional array-likes). Every replica needs at
    least 2 values.
    S: the ratio of the window to tau_W, 1.5 by default (Wolff); 0 gives W = 0.
    window: a window W of your own, 0 ... W_max: no search.
    tau_exp: the exponential time of the slowest mode, > 0 (Schaefer, Sommer,
    Virotta, Nucl. Phys. B 845 (2011) 93, as pyerrors forms it): the window is
    the first W whose rho(W) - n_sigma*drho(W) < 0 and the tail
    2*tau_exp*|rho(W + 1)| is added to tau (docs/gamma-method.md).
    n_sigma: that rule's number of standard errors, 1 by default.
    Returns a gamma_result.

    The definitions (U. Wolff, Comput. Phys. Commun. 156 (2004) 143: Gamma(t)
    over the replicas, the automatic window, the bias correction, the error of
    the error and of tau, Q) are stated in the manual page quorv(1)
    (DEFINITIONS) and in the library's header quorv/quorv.hpp; the fields of
    gamma_result say what each figure is.

    Every sum is accumulated in a fixed order (each replica's in input order,
    the replicas' sums in replica order), so the same values give the same bits
    on every call; the lags are summed a block at a time only until the window
    is found. A constant series gives error 0, tau = 1 and W = 0; a value that
    is not a finite number makes every figure nan.

    Raises ValueError("not enough data") for one chain of fewer than 2 values,
    ValueError for a replica of fewer than 2 values, S < 0 or not finite and a
    window outside 0 ... W_max, TypeError for values that are not real numbers.

    Many series at once: a numpy array of three or more dimensions holds, at each index
    of the leading axes, one series of replicas of one length, its chains along
    chain_axis and its draws along draw_axis (by default (chain, draw, *shape)
    as ArviZ holds them, chain_axis=0, draw_axis=1; emcee's get_chain() is
    chain_axis=1, draw_axis=0; for a two-dimensional array they say which
    axis holds the replicas). Returns a gamma_results, whose fields are
    read-only arrays over the leading axes, each value bit for bit that of
    gamma_method on that series alone; the autocorrelation is left out. A
    float64 array is read in place through its strides.
    threads: the threads the series are spread over, one series to a thread;
    None for QUORV_NUM_THREADS when it is set, otherwise every processor the
    process may use. The results are the same bits whatever the number. The
    options and the shape are checked once, before the first series: what one
    call would raise.

    One chain or a list of replicas: threads share its lags instead, by blocks
    of lags after the first block, as many of them as the work pays for (each
    given some 4e6 products), the same bits on any number.

    An Accumulator, or a list of them (replicas): the Gamma-method of the
    accumulated series (see help(quorv.Accumulator)).
    """
    if _accumulator.is_accumulated(values):
        _arguments.thread_count(threads)  # checked as for arrays; the sums are formed already
        _arguments.default_axes(chain_axis, draw_axis)
        return _accumulator.gamma_method_of(values, S, window, tau_exp, n_sigma)
    # A list stays a list of replicas, as it always was, whatever it holds.
    if isinstance(values, np.ndarray) and values.ndim >= 3:
        return gamma_results(_gamma_arrays(values, S, window, chain_axis, draw_axis, threads, tau_exp, n_sigma))
    count = _arguments.thread_count(threads)
    if isinstance(values, np.ndarray) and values.ndim == 2:
        chain, _ = _arguments.chain_and_draw_axes(chain_axis, draw_axis, 2)
        return _one_gamma_method(values if chain == 0 else values.T, S, window, tau_exp, n_sigma, count)
    _arguments.default_axes(chain_axis, draw_axis)
    return _one_gamma_method(values, S, window, tau_exp, n_sigma, count)


def _one_gamma_method(values, S, window, tau_exp, n_sigma, threads):
    replicas, one_chain = _arguments.replicas(values, "values")
    S = _arguments.real_number(S, "S")
    return _core.gamma_method(replicas, one_chain, S, _arguments.optional_integer(window, "window"),
                              _arguments.optional_real_number(tau_exp, "tau_exp"),
                              _arguments.real_number(n_sigma, "n_sigma"), threads)


def summarize_chains(x, chain_axis=0, draw_axis=1, threads=None):
    arrays = over_chains(_core._summarize_chains, x, chain_axis, draw_axis, threads)
    return chains_summaries(arrays)


def _summaries(series, threads):
    return _core._summarize_series(series, threads)


def summarize_series(values, threads=None):
    """summarize_series(values: ArrayLike, threads: int | None = None) -> series_summary | series_summaries

    The summary of an evenly spaced series, as quorv -a and -s print it.

    values: the series x(1) ... x(n), any array-like of numbers (one dimension).
    Returns a series_summary: count, mean, variance, plain_error,
    correlation_time, corrected_error, corrected_error_divisor_n, transient and
    positive_run.

    The autocorrelation c(i) (see autocorrelation) is summed lag by lag only
    until the leading run of positive values ends, so the cost is
    O(n*(positive_run + 128)). tau = 1 + 2*(c(1) + ... + c(L)) counts how many
    consecutive records carry the information of one independent value: 1 for
    uncorrelated data, (1 + rho)/(1 - rho) for an AR(1) series.

    Raises ValueError("not enough data") for fewer than 2 values.

    Many series at once: values of more than one dimension hold one series
    along the last axis at each index of the leading ones. Returns a
    series_summaries, whose fields are read-only arrays over the leading axes,
    each value that of summarize_series on that series less its exact mean
    (the mean added back): the same to the last digits for values near zero,
    and the variance, errors and tau of values far from zero (1e12 plus
    noise of 1e-3), whose one-pass variance a single call loses.
    threads: the threads the series are spread over, one series to a thread;
    None for QUORV_NUM_THREADS when it is set, otherwise every processor the
    process may use. For one series the threads share its lags instead, by
    blocks of lags, as many of them as the work pays for (each given some 4e6
    products): a long positive run, such as a random walk's, then takes a
    fraction of the time. The same bits on any number.
    """
    if np.ndim(values) <= 1:
        count = _arguments.thread_count(threads)
        return _core.summarize_series(_arguments.real_values(values, "values"), count)
    arrays, leading = over_values(_summaries, values, threads)
    return series_summaries({k: v.reshape(leading) for k, v in arrays.items()})


def autocorrelation(values, max_lag=None, threads=None):
    """autocorrelation(values: ArrayLike, max_lag: int | None = None, threads: int | None = None) -> numpy.ndarray

    The normalised autocorrelation function c(0) ... c(max_lag), as quorv -c prints it.

    values: the series x(1) ... x(n), any array-like of numbers (one dimension).
    max_lag: the last lag, from 0 to n - 1; by default n/3 rounded down.
    Returns a numpy array of max_lag + 1 values, c(0) = 1; c(i) is defined in
    the manual page quorv(1) (DEFINITIONS) and in quorv/quorv.hpp, with the
    bias correction for the sample mean. Every lag is summed in full:
    O(n*max_lag), so the default is O(n^2).

    Raises ValueError("not enough data") for fewer than 2 values, and
    ValueError for a max_lag outside 0 ... n - 1.

    Many series at once: values of more than one dimension hold one series
    along the last axis at each index of the leading ones. Returns a read-only
    array of the leading shape plus one axis of max_lag + 1 lags; threads as
    for summarize_series.
    """
    if np.ndim(values) <= 1:
        count = _arguments.thread_count(threads)
        x = _arguments.real_values(values, "values")
        return _core.autocorrelation(x, _arguments.optional_integer(max_lag, "max_lag"), count)

    lag = _arguments.optional_integer(max_lag, "max_lag")

    def table(series, count):
        last = series.shape[1] // 3 if lag is None else lag
        return _core._autocorrelation(series, last, count).reshape(series.shape[0], -1)

    result, leading = over_values(table, values, threads)
    return result.reshape(leading + result.shape[1:])


_DIAGNOSTICS = """
x: the draws, any array-like of real numbers with a chain and a draw axis,
by default (chain, draw, *shape) as ArviZ, PyMC and NumPyro hold them
(chain_axis=0, draw_axis=1); every other axis is a parameter axis, and the
result has the shape of those axes, in their order. Other layouts through
the axis arguments: emcee's get_chain(), (step, walker, dim), is
chain_axis=1, draw_axis=0; cmdstanpy's draws(), (draw, chain, column), is
chain_axis=1, draw_axis=0 too. A float64 array is read in place through
its strides.
threads: the threads the parameters are spread over; None for
QUORV_NUM_THREADS when it is set, otherwise every processor the process may
use. The results are the same bits whatever the number.
Returns a read-only float64 array over the parameter axes (a numpy scalar
for a (chain, draw) array).

Each figure is that of the R package posterior (1.4.0), after Vehtari,
Gelman, Simpson, Carpenter and Buerkner, "Rank-normalization, folding, and
localization: an improved R-hat for assessing convergence of MCMC",
Bayesian Analysis 16 (2021) 667-718; docs/chains.md of the source tree
(and the library's header quorv/quorv.hpp) states every definition: the
split chains, the ranks and z-scores, each figure. A figure is nan where
posterior gives NA: when what it is formed from (the draws, their ranks,
their indicators) holds a value that is not finite or is spread by less
than the double epsilon, and for chains of fewer than 4 draws (rhat) or 6
draws (ess, mcse). The draws are centred on their exact mean, so that draws
far from zero keep their digits.

Raises TypeError for draws that are not real numbers, ValueError for an
array of fewer than two axes, axes out of range or the same, an empty chain
or draw axis, an unknown method, and threads that are not positive.
"""


def rhat(x, method="rank", chain_axis=0, draw_axis=1, threads=None):
    return over_chains(_core._rhat, x, chain_axis, draw_axis, threads, _arguments.choice(method, _METHODS["rhat"]))


rhat.__doc__ = """rhat(x: ArrayLike, method: str = 'rank', chain_axis: int = 0, draw_axis: int = 1, threads: int | None = None) -> numpy.ndarray

The potential scale reduction R-hat of every parameter: near 1 when the
chains have mixed, above 1.01 when they disagree.

method: "rank" (the default) for the larger of the R-hat of the
rank-normalised split chains (bulk) and of the rank-normalised folded ones
|x - median| (tail); "basic" for the R-hat of the split chains themselves.
""" + _DIAGNOSTICS


def ess(x, method="bulk", relative=False, prob=None, chain_axis=0, draw_axis=1, threads=None):
    relative = _arguments.flag(relative, "relative")
    method = _arguments.choice(method, _METHODS["ess"])
    p = _arguments.probability(prob, "prob", method)
    return over_chains(_core._ess, x, chain_axis, draw_axis, threads, method, p, bool(relative))


ess.__doc__ = """ess(x: ArrayLike, method: str = 'bulk', relative: bool = False, prob: float | None = None, chain_axis: int = 0, draw_axis: int = 1, threads: int | None = None) -> numpy.ndarray

The effective sample size of every parameter.

method: "bulk" (the default), of the rank-normalised split chains; "tail",
the smaller of "quantile" at 0.05 and at 0.95; "quantile" (with prob), of
the split chains of the indicators x <= q, q the quantile of type 7 of all
draws at prob ((S - 1/2)/S for prob = 1); "median", "quantile" at 0.5;
"mean" and "basic" (the same in posterior), of the split chains
themselves; "sd", of the split chains of |x - mean|.
relative: True for the ESS per kept draw, ESS/S.
The lags of the autocorrelation are summed directly, a block at a time,
only as far as Geyer's initial sequence goes.
""" + _DIAGNOSTICS


def mcse(x, method="mean", prob=None, chain_axis=0, draw_axis=1, threads=None):
    method = _arguments.choice(method, _METHODS["mcse"])
    p = _arguments.probability(prob, "prob", method)
    return over_chains(_core._mcse, x, chain_axis, draw_axis, threads, method, p)


def rhat_nested(x, superchains, chain_axis=0, draw_axis=1, threads=None):
    a = _arguments.real_array(x, "x")
    _arguments.chain_and_draw_dimensions(a, "x")
    chains = a.shape[_arguments.axis_index(chain_axis, a.ndim, "chain_axis")]
    ids = _arguments.superchain_ids(superchains, chains)
    return over_chains(_core._rhat_nested, a, chain_axis, draw_axis, threads, ids)


def summary(x, hdi_prob=0.94, chain_axis=0, draw_axis=1, threads=None):
    prob = _arguments.open_probability(hdi_prob, "hdi_prob")
    return posterior_summaries(over_chains(_core._summary, x, chain_axis, draw_axis, threads, prob))


summarize_chains.__doc__ = """summarize_chains(x: ArrayLike, chain_axis: int = 0, draw_axis: int = 1, threads: int | None = None) -> chains_summaries

What a posterior's summary reports for every parameter: rhat(x),
ess(x, "bulk") and ess(x, "tail"), bit for bit, from one sort of each
parameter's draws, in about half the time of the three calls.
Returns a chains_summaries with the fields rhat, ess_bulk and ess_tail.
""" + _DIAGNOSTICS

mcse.__doc__ = """mcse(x: ArrayLike, method: str = 'mean', prob: float | None = None, chain_axis: int = 0, draw_axis: int = 1, threads: int | None = None) -> numpy.ndarray

The Monte Carlo standard error of every parameter's mean, median, standard
deviation or quantile.

method: "mean" (the default), the standard deviation of all draws over
the square root of ess(x, "mean"); "quantile" (with prob), from the sorted
draws at the beta quantiles that ess(x, "quantile", prob=prob) sets;
"median", "quantile" at 0.5; "sd", from the second and fourth moments of
the deviations from the mean.
""" + _DIAGNOSTICS

rhat_nested.__doc__ = """rhat_nested(x: ArrayLike, superchains: int | Sequence, chain_axis: int = 0, draw_axis: int = 1, threads: int | None = None) -> numpy.ndarray

Nested R-hat for many short chains grouped in superchains (Margossian,
Bradley, Hoffman, Gelman, "Nested R-hat: assessing the convergence of
Markov chain Monte Carlo when running many short chains", Bayesian Analysis
2024), defined for one draw per chain too.

superchains: K, for K superchains of consecutive chains (chains 0 ... M-1
the first, M = chains/K), or one label per chain, each label holding the
same number M of chains.
nR-hat compares the spread of the superchain means with that within the
superchains; no splitting, no ranks; nan when the draws are not all finite
or are constant, or for K = 1.
""" + _DIAGNOSTICS

summary.__doc__ = """summary(x: ArrayLike, hdi_prob: float = 0.94, chain_axis: int = 0, draw_axis: int = 1, threads: int | None = None) -> posterior_summaries

The posterior summary of every parameter, from one sort of its draws:
what posterior's summarise_draws(x, default_summary_measures(),
default_convergence_measures(), default_mcse_measures()) gives (mean,
median, sd, mad, q5, q95, rhat, ess_bulk, ess_tail, mcse_mean, mcse_median,
mcse_sd, mcse_q5, mcse_q95), each the bits of its own function, and the
shortest interval holding floor(hdi_prob*S) + 1 of the S sorted draws
(hdi_low, hdi_high: ArviZ's hdi, the first of the shortest). The quantiles
are R's type 7; sd has divisor S - 1; mad is 1.4826 * median(|x - median|).
quorv.xarray.summary gives the same as a pandas DataFrame indexed by
parameter, as ArviZ's az.summary.
""" + _DIAGNOSTICS
