"""quorv's analyses over arrays of many series: the axes put in order, the
work handed to the compiled batch functions, the results shaped like the
leading axes of the input."""

import math
import operator

import numpy as np

from quorv import _core

_METHODS = {
    "rhat": ("rank", "basic"),
    "ess": ("bulk", "tail", "mean", "median", "sd", "quantile", "basic"),
    "mcse": ("mean", "median", "sd", "quantile"),
}


def _thread_count(threads):
    """0 for the default, else the positive number asked for."""
    if threads is None:
        return 0
    if isinstance(threads, bool):
        raise TypeError("threads must be an integer or None, not bool")
    try:
        count = operator.index(threads)
    except TypeError:
        raise TypeError(f"threads must be an integer or None, not {type(threads).__name__}") from None
    if not 1 <= count <= 2**31 - 1:
        raise ValueError(f"threads must be a positive integer, not {count}")
    return count


def _real_array(x, name):
    """x as a native, aligned float64 array: read in place when it is one
    already, whatever its strides, otherwise converted once. Integers and
    floating point only, as everywhere in the module: None, strings, bytes,
    booleans, complex numbers and other objects are TypeError."""
    if x is None or isinstance(x, (str, bytes, bytearray)):
        raise TypeError(f"{name} must be an array of real numbers, not {type(x).__name__ if x is not None else None}")
    a = np.asarray(x)
    if a.dtype.kind not in "fiu":
        given = {"U": "str", "S": "bytes"}.get(a.dtype.kind, a.dtype.name)
        if a.dtype.kind == "O" and a.ndim == 0:
            given = type(x).__name__
        raise TypeError(f"{name} must be an array of real numbers, not {given}")
    if a.dtype != np.float64 or not a.dtype.isnative or not a.flags.aligned:
        a = a.astype(np.float64)
    return a


def _optional_integer(value, name):
    if value is None:
        return None
    if isinstance(value, bool):
        raise TypeError(f"{name} must be an integer or None, not bool")
    try:
        return operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be an integer or None, not {type(value).__name__}") from None


def _axis_index(axis, ndim, name):
    if isinstance(axis, bool):
        raise TypeError(f"{name} must be an integer, not bool")
    try:
        index = operator.index(axis)
    except TypeError:
        raise TypeError(f"{name} must be an integer, not {type(axis).__name__}") from None
    if not -ndim <= index < ndim:
        raise ValueError(f"{name} {index} is out of bounds for an array of {ndim} dimensions")
    return index % ndim


def _method(function, method):
    if not isinstance(method, str):
        raise TypeError(f"method must be a string, not {type(method).__name__}")
    if method not in _METHODS[function]:
        choices = " or ".join(repr(m) for m in _METHODS[function])
        raise ValueError(f"method must be {choices}, not {method!r}")
    return method


def _probability(prob, name, method):
    """prob as a float in [0, 1] for method "quantile"; 0 (unused) for another
    method, which takes none."""
    if method != "quantile":
        if prob is not None:
            raise ValueError(f"{name} applies to method 'quantile' only, not {method!r}")
        return 0.0
    if prob is None:
        raise ValueError(f"method 'quantile' needs {name}")
    if isinstance(prob, (bool, np.bool_)) or not isinstance(prob, (int, float, np.integer, np.floating)):
        raise TypeError(f"{name} must be a real number, not {type(prob).__name__}")
    value = float(prob)
    if not 0 <= value <= 1:
        raise ValueError(f"{name} must lie in [0, 1], not {value!r}")
    return value


def _superchain_ids(superchains, chains):
    """Each chain's superchain as 0 ... K - 1: an integer K for K equal groups
    of consecutive chains, or a label per chain (numbered in the order they
    first appear)."""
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
    count = _thread_count(threads)
    a = _real_array(x, name)
    if a.ndim < 2:
        raise ValueError(f"{name} must have a chain and a draw axis, not {a.ndim} dimension(s)")
    chain = _axis_index(chain_axis, a.ndim, "chain_axis")
    draw = _axis_index(draw_axis, a.ndim, "draw_axis")
    if chain == draw:
        raise ValueError("chain_axis and draw_axis name the same axis")
    a = np.moveaxis(a, (chain, draw), (-2, -1))
    if a.shape[-2] == 0 or a.shape[-1] == 0:
        raise ValueError(f"{name} has no draws: its chain and draw axes have lengths {a.shape[-2]} and {a.shape[-1]}")
    leading = a.shape[:-2]
    return _shaped(_in_place(analysis, a, 2, arguments, count), leading)


def over_values(analysis, values, threads, *arguments):
    """analysis(series × value array, *arguments, threads) for every series
    along the last axis of values; gives the result and the leading axes."""
    count = _thread_count(threads)
    a = _real_array(values, "values")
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


series_summaries = _fields_type(
    "series_summaries",
    {k: f"{v.__doc__}; an array over the series"
     for k, v in vars(_core.series_summary).items() if isinstance(v, property)},
    "The summaries of many evenly spaced series, as summarize_series gives them\n"
    "for an array of more than one dimension: each field a read-only array over\n"
    "the leading axes, its values those of series_summary for each series.",
)

chains_summaries = _fields_type(
    "chains_summaries",
    {
        "rhat": "rhat(x): the larger of the R-hat of the rank-normalised split chains and of their folds",
        "ess_bulk": "ess(x, 'bulk'): the effective sample size of the rank-normalised split chains",
        "ess_tail": "ess(x, 'tail'): the smaller of the ESS of the indicators x <= q05 and x <= q95",
    },
    "What a posterior's summary reports for every parameter, as summarize_chains\n"
    "gives it: rhat, ess_bulk and ess_tail, each a read-only array over the\n"
    "leading axes of the draws.",
)


posterior_summaries = _fields_type(
    "posterior_summaries",
    {
        "mean": "the mean of all draws",
        "median": "the median of all draws",
        "sd": "the standard deviation of all draws (divisor S - 1)",
        "mad": "1.4826 times the median of |x - median| (R's mad)",
        "q5": "the quantile of type 7 at 0.05",
        "q95": "the quantile of type 7 at 0.95",
        "rhat": "rhat(x): the larger of the R-hat of the rank-normalised split chains and of their folds",
        "ess_bulk": "ess(x, 'bulk')",
        "ess_tail": "ess(x, 'tail')",
        "mcse_mean": "mcse(x, 'mean')",
        "mcse_median": "mcse(x, 'median')",
        "mcse_sd": "mcse(x, 'sd')",
        "mcse_q5": "mcse(x, 'quantile', prob=0.05)",
        "mcse_q95": "mcse(x, 'quantile', prob=0.95)",
        "hdi_low": "the lower end of the shortest interval holding floor(hdi_prob*S) + 1 sorted draws",
        "hdi_high": "its upper end",
    },
    "The posterior summary of every parameter, as summary gives it: the columns\n"
    "of posterior's summarise_draws with its default measures and the shortest\n"
    "interval, each a read-only array over the leading axes of the draws.",
)


gamma_results = _fields_type(
    "gamma_results",
    {k: f"{v.__doc__}; an array over the leading axes"
     for k, v in vars(_core.gamma_result).items() if isinstance(v, property) and k != "autocorrelation"},
    "Wolff's Gamma-method of many series, as gamma_method gives it for an array\n"
    "of three or more dimensions: each field a read-only array over the leading\n"
    "axes, its values those of gamma_result for each series (its chains the\n"
    "replicas). The autocorrelation, whose length differs from series to series,\n"
    "is left out: gamma_method of one series gives it.",
)


def _gamma_arrays(values, S, window, chain_axis, draw_axis, threads):
    """The Gamma-method of every series of values (any number of leading axes):
    a dict of the fields of gamma_results, numpy scalars for none."""
    return over_chains(_core._gamma_method, values, chain_axis, draw_axis, threads, S, window, name="values")


def gamma_method(values, S=1.5, window=None, chain_axis=0, draw_axis=1, threads=None):
    # A list stays a list of replicas, as it always was, whatever it holds.
    if isinstance(values, np.ndarray) and values.ndim >= 3:
        return gamma_results(_gamma_arrays(values, S, window, chain_axis, draw_axis, threads))
    _thread_count(threads)
    if isinstance(values, np.ndarray) and values.ndim == 2:
        chain = _axis_index(chain_axis, 2, "chain_axis")
        if chain == _axis_index(draw_axis, 2, "draw_axis"):
            raise ValueError("chain_axis and draw_axis name the same axis")
        return _core.gamma_method(values if chain == 0 else values.T, S, window)
    if (chain_axis, draw_axis) != (0, 1):
        raise ValueError("chain_axis and draw_axis apply to an array of two or more dimensions, "
                         "not to one chain or a list of replicas")
    return _core.gamma_method(values, S, window)


def summarize_chains(x, chain_axis=0, draw_axis=1, threads=None):
    arrays = over_chains(_core._summarize_chains, x, chain_axis, draw_axis, threads)
    return chains_summaries(arrays)


def _summaries(series, threads):
    return _core._summarize_series(series, threads)


def summarize_series(values, threads=None):
    if np.ndim(values) <= 1:
        _thread_count(threads)
        return _core.summarize_series(values)
    arrays, leading = over_values(_summaries, values, threads)
    return series_summaries({k: v.reshape(leading) for k, v in arrays.items()})


def autocorrelation(values, max_lag=None, threads=None):
    if np.ndim(values) <= 1:
        _thread_count(threads)
        return _core.autocorrelation(values, max_lag)

    lag = _optional_integer(max_lag, "max_lag")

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

Each figure is that of the R package posterior (1.4.0), as docs/chains.md
states it, after Vehtari, Gelman, Simpson, Carpenter and Buerkner,
"Rank-normalization, folding, and localization: an improved R-hat for
assessing convergence of MCMC", Bayesian Analysis 16 (2021) 667-718: each
chain is split in halves (the middle draw of an odd chain dropped), so M
chains of N draws become 2M of N/2 and S = 2M*floor(N/2) draws are kept;
rank normalisation ranks all kept draws together, ties sharing their mean
rank r, and takes z = Phi^-1((r - 3/8)/(S + 1/4)). A figure is nan where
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
    return over_chains(_core._rhat, x, chain_axis, draw_axis, threads, _method("rhat", method))


rhat.__doc__ = """rhat(x: ArrayLike, method: str = 'rank', chain_axis: int = 0, draw_axis: int = 1, threads: int | None = None) -> numpy.ndarray

The potential scale reduction R-hat of every parameter: near 1 when the
chains have mixed, above 1.01 when they disagree.

method: "rank" (the default) for the larger of the R-hat of the
rank-normalised split chains (bulk) and of the rank-normalised folded ones
|x - median| (tail); "basic" for the R-hat of the split chains themselves.
For M chains of N draws, R-hat = sqrt((N*B/W + N - 1)/N), B the variance of
the chain means, W the mean of the chain variances (divisors one less than
the count).
""" + _DIAGNOSTICS


def ess(x, method="bulk", relative=False, prob=None, chain_axis=0, draw_axis=1, threads=None):
    if not isinstance(relative, (bool, np.bool_)):
        raise TypeError(f"relative must be True or False, not {type(relative).__name__}")
    method = _method("ess", method)
    p = _probability(prob, "prob", method)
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
ESS = S/tau, tau = -1 + 2*(rho(0) + ... + rho(T - 1)) + rho(T), the
autocorrelations rho(t) = 1 - (W - mean of the chains' autocovariances at
lag t)/var+ (divisor N; W with divisor N - 1, var+ = (N - 1)/N*W + B)
summed over Geyer's initial positive sequence of the pairs
rho(t) + rho(t + 1), made monotone, and tau at least 1/log10(S). The lags
are summed directly, a block at a time, only as far as that sequence goes.
""" + _DIAGNOSTICS


def mcse(x, method="mean", prob=None, chain_axis=0, draw_axis=1, threads=None):
    method = _method("mcse", method)
    p = _probability(prob, "prob", method)
    return over_chains(_core._mcse, x, chain_axis, draw_axis, threads, method, p)


def rhat_nested(x, superchains, chain_axis=0, draw_axis=1, threads=None):
    chains = _chain_count(x, chain_axis)
    ids = _superchain_ids(superchains, chains)
    return over_chains(_core._rhat_nested, x, chain_axis, draw_axis, threads, ids)


def _chain_count(x, chain_axis):
    a = np.asarray(x) if not isinstance(x, np.ndarray) else x
    if a.ndim < 2:
        raise ValueError(f"x must have a chain and a draw axis, not {a.ndim} dimension(s)")
    return a.shape[_axis_index(chain_axis, a.ndim, "chain_axis")]


def summary(x, hdi_prob=0.94, chain_axis=0, draw_axis=1, threads=None):
    if isinstance(hdi_prob, (bool, np.bool_)) or not isinstance(hdi_prob, (int, float, np.integer, np.floating)):
        raise TypeError(f"hdi_prob must be a real number, not {type(hdi_prob).__name__}")
    if not 0 < float(hdi_prob) < 1:
        raise ValueError(f"hdi_prob must lie in (0, 1), not {float(hdi_prob)!r}")
    return posterior_summaries(over_chains(_core._summary, x, chain_axis, draw_axis, threads, float(hdi_prob)))


summarize_chains.__doc__ = """summarize_chains(x: ArrayLike, chain_axis: int = 0, draw_axis: int = 1, threads: int | None = None) -> chains_summaries

What a posterior's summary reports for every parameter: rhat(x),
ess(x, "bulk") and ess(x, "tail"), bit for bit, from one sort of each
parameter's draws, in about half the time of the three calls.
Returns a chains_summaries with the fields rhat, ess_bulk and ess_tail.
""" + _DIAGNOSTICS

mcse.__doc__ = """mcse(x: ArrayLike, method: str = 'mean', prob: float | None = None, chain_axis: int = 0, draw_axis: int = 1, threads: int | None = None) -> numpy.ndarray

The Monte Carlo standard error of every parameter's mean, median, standard
deviation or quantile.

method: "mean" (the default), the standard deviation of all draws (divisor
S - 1) over the square root of ess(x, "mean"); "quantile" (with prob), half
the distance between the sorted draws x(max(floor(a*S), 1)) and
x(min(ceil(b*S), S)), a and b the 0.1586553 and 0.8413447 quantiles of
beta(E*prob + 1, E*(1 - prob) + 1), E = ess(x, "quantile", prob=prob);
"median", "quantile" at 0.5; "sd", sqrt((m4 - m2^2)/E/m2/4) of the
deviations d = x - mean, m2 and m4 the means of d^2 and d^4, E the ESS of
the split chains of d^2.
""" + _DIAGNOSTICS

rhat_nested.__doc__ = """rhat_nested(x: ArrayLike, superchains: int | Sequence, chain_axis: int = 0, draw_axis: int = 1, threads: int | None = None) -> numpy.ndarray

Nested R-hat for many short chains grouped in superchains (Margossian,
Bradley, Hoffman, Gelman, "Nested R-hat: assessing the convergence of
Markov chain Monte Carlo when running many short chains", Bayesian Analysis
2024), defined for one draw per chain too.

superchains: K, for K superchains of consecutive chains (chains 0 ... M-1
the first, M = chains/K), or one label per chain, each label holding the
same number M of chains.
nR-hat = sqrt(1 + B/W): B the variance of the K superchain means (divisor
K - 1); W the mean over the superchains of (the variance of their M chain
means, divisor M - 1, or 0 for M = 1) plus (the mean of their chains'
variances, divisor N - 1, or 0 for N = 1). No splitting, no ranks; nan when
the draws are not all finite or are constant, or for K = 1.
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


def _described(function, signature, one_series, many):
    """The signature, the compiled function's description, then what an
    array of many series gives."""
    text = one_series.__doc__.split("\n\n", 1)[1] if "\n\n" in one_series.__doc__ else ""
    function.__doc__ = signature + "\n\n" + text.rstrip() + "\n\n" + many
    return function


_described(summarize_series,
           "summarize_series(values: ArrayLike, threads: int | None = None) -> series_summary | series_summaries",
           _core.summarize_series, """Many series at once: values of more than one dimension hold one series
along the last axis at each index of the leading ones. Returns a
series_summaries, whose fields are read-only arrays over the leading axes,
each value bit for bit that of summarize_series on that series alone.
threads: the threads the series are spread over; None for
QUORV_NUM_THREADS when it is set, otherwise every processor the process may
use. A one-dimensional series is read as it always was.
""")

_described(autocorrelation,
           "autocorrelation(values: ArrayLike, max_lag: int | None = None, threads: int | None = None) -> numpy.ndarray",
           _core.autocorrelation, """Many series at once: values of more than one dimension hold one series
along the last axis at each index of the leading ones. Returns a read-only
array of the leading shape plus one axis of max_lag + 1 lags; threads as
for summarize_series.
""")


gamma_method.__doc__ = ("gamma_method(values: ArrayLike | Sequence[ArrayLike], S: float = 1.5, window: int | None = None, "
                        "chain_axis: int = 0, draw_axis: int = 1, threads: int | None = None) "
                        "-> gamma_result | gamma_results\n\n"
                        + _core.gamma_method.__doc__.split("\n\n", 1)[1].rstrip() + """

Many series at once: a numpy array of three or more dimensions holds, at each index
of the leading axes, one series of replicas of one length, its chains along
chain_axis and its draws along draw_axis (by default the last two, as
ArviZ's chain_axis=0, draw_axis=1; for a two-dimensional array they say
which axis holds the replicas). Returns a gamma_results, whose fields are
read-only arrays over the leading axes, each value bit for bit that of
gamma_method on that series alone; the autocorrelation is left out. A
float64 array is read in place through its strides.
threads: the threads the series are spread over; None for
QUORV_NUM_THREADS when it is set, otherwise every processor the process may
use. The results are the same bits whatever the number. The options and the
shape are checked once, before the first series: what one call would raise.
""")
