"""quorv's analyses for xarray: DataArrays (and Datasets) with named dims.

The convergence diagnostics, the posterior summary and the Gamma-method
take dims (chain, draw, ...), as samplers write them; the one-chain analyses take a draw dim. Every other dim is a
parameter dim, and the result has those. Dask-backed data is computed
chunk by chunk through xarray.apply_ufunc(..., dask="parallelized"), so that
the work spreads over a dask.distributed cluster; the chain and draw dims
must then lie within one chunk, the parameter dims may be chunked at will.
Each chunk's figures are bit for bit those of the whole array in one call.
Every function takes a Dataset too: a function of one figure gives a
Dataset of the same variables; one of several fields (summarize_chains,
gamma_method, summarize_series) a dict of such Datasets, one per field;
summary a DataFrame with the rows of every variable.

    >>> import quorv.xarray as qx                           # doctest: +SKIP
    >>> qx.rhat(posterior.chunk({"parameter": 10_000}))     # doctest: +SKIP

threads: the threads of each chunk's call (None: QUORV_NUM_THREADS, else
every processor the worker may use). With several worker threads or
processes on one machine, threads=1 keeps them from competing.

xarray (Debian: python3-xarray), and dask for chunked data, are imported
only here and only when called.
"""

import numpy as np

from quorv import _arguments, _batch

__all__ = ["summary", "rhat", "rhat_nested", "ess", "mcse", "summarize_chains", "gamma_method",
           "summarize_series", "autocorrelation"]


def _xarray():
    try:
        import xarray
    except ImportError as missing:
        raise ImportError("quorv.xarray needs the xarray package (Debian: python3-xarray)") from missing
    return xarray


def _over_chains(function, data, chain_dim, draw_dim, **arguments):
    _arguments.thread_count(arguments["threads"])
    arguments.setdefault("chain_axis", -2)  # apply_ufunc puts the core dims last
    arguments.setdefault("draw_axis", -1)
    return _xarray().apply_ufunc(
        function, data,
        input_core_dims=[[chain_dim, draw_dim]],
        kwargs=arguments,
        dask="parallelized",
        output_dtypes=[np.float64],
    )


def _fields_of(data, apply, fields):
    """apply(data) for a DataArray gives one output per field: a Dataset of the
    fields. For a Dataset, a dict of Datasets, one per field, each with the
    input's variables."""
    outputs = apply(data)
    if isinstance(data, _xarray().Dataset):
        return dict(zip(fields, outputs))
    return _xarray().Dataset(dict(zip(fields, outputs)))


def _parameter_names(name, array):
    """ArviZ's row names: name, or name[i, j] of the coordinates of the other dims."""
    dims = array.dims
    if not dims:
        return [name]
    coordinates = [array[d].values if d in array.coords else np.arange(array.sizes[d]) for d in dims]
    return [f"{name}[{', '.join(str(c) for c in index)}]"
            for index in np.array(np.meshgrid(*coordinates, indexing="ij")).reshape(len(dims), -1).T.tolist()]


def summary(data, hdi_prob=0.94, chain_dim="chain", draw_dim="draw", threads=None):
    """quorv.summary over the chain and draw dims of data, as a pandas
    DataFrame indexed by parameter, as ArviZ's az.summary gives it: one row
    per index of the other dims (named as ArviZ names them, theta[0]), one
    column per field of quorv.posterior_summaries; a Dataset gives the rows
    of every variable in turn. See help(quorv.summary). Needs pandas
    (Debian: python3-pandas)."""
    try:
        import pandas
    except ImportError as missing:
        raise ImportError("quorv.xarray.summary needs the pandas package (Debian: python3-pandas)") from missing
    variables = data.data_vars.items() if isinstance(data, _xarray().Dataset) else [(data.name or "x", data)]
    fields = _batch.posterior_summaries._fields
    rows, names = [], []
    for name, array in variables:
        ordered = array.transpose(chain_dim, draw_dim, ...)
        s = _batch.summary(ordered.values, hdi_prob=hdi_prob, threads=threads)
        columns = [np.atleast_1d(getattr(s, field)).ravel() for field in fields]
        rows.append(np.column_stack(columns))
        names += _parameter_names(name, ordered.isel({chain_dim: 0, draw_dim: 0}, drop=True))
    table = np.concatenate(rows) if rows else np.empty((0, len(fields)))
    return pandas.DataFrame(table, index=pandas.Index(names, name="parameter"), columns=list(fields))


def rhat_nested(data, superchains, chain_dim="chain", draw_dim="draw", threads=None):
    """quorv.rhat_nested over the chain and draw dims of data; see help(quorv.rhat_nested)."""
    return _over_chains(_batch.rhat_nested, data, chain_dim, draw_dim, superchains=superchains,
                        chain_axis=-2, draw_axis=-1, threads=threads)


def rhat(data, method="rank", chain_dim="chain", draw_dim="draw", threads=None):
    """quorv.rhat over the chain and draw dims of data; see help(quorv.rhat)."""
    _arguments.choice(method, _batch._METHODS["rhat"])
    return _over_chains(_batch.rhat, data, chain_dim, draw_dim, method=method, threads=threads)


def ess(data, method="bulk", relative=False, prob=None, chain_dim="chain", draw_dim="draw", threads=None):
    """quorv.ess over the chain and draw dims of data; see help(quorv.ess)."""
    _arguments.probability(prob, "prob", _arguments.choice(method, _batch._METHODS["ess"]))
    return _over_chains(_batch.ess, data, chain_dim, draw_dim, method=method, relative=relative,
                        prob=prob, threads=threads)


def mcse(data, method="mean", prob=None, chain_dim="chain", draw_dim="draw", threads=None):
    """quorv.mcse over the chain and draw dims of data; see help(quorv.mcse)."""
    _arguments.probability(prob, "prob", _arguments.choice(method, _batch._METHODS["mcse"]))
    return _over_chains(_batch.mcse, data, chain_dim, draw_dim, method=method, prob=prob, threads=threads)


def summarize_chains(data, chain_dim="chain", draw_dim="draw", threads=None):
    """quorv.summarize_chains over the chain and draw dims of data: a Dataset
    of rhat, ess_bulk and ess_tail."""
    _arguments.thread_count(threads)
    dtypes = _batch.column_dtypes("chains_summary")
    fields = tuple(dtypes)

    def summaries(x):
        s = _batch.summarize_chains(x, chain_axis=-2, draw_axis=-1, threads=threads)
        return tuple(np.asarray(getattr(s, field)) for field in fields)

    return _fields_of(data, lambda d: _xarray().apply_ufunc(
        summaries, d,
        input_core_dims=[[chain_dim, draw_dim]],
        output_core_dims=[[] for _ in fields],
        dask="parallelized",
        output_dtypes=list(dtypes.values()),
    ), fields)


def gamma_method(data, S=1.5, window=None, chain_dim="chain", draw_dim="draw", threads=None, tau_exp=None,
                 n_sigma=1.0):
    """quorv.gamma_method over the chain and draw dims of data, the chains the
    replicas: a Dataset with one variable per field of quorv.gamma_results."""
    _arguments.thread_count(threads)
    dtypes = _batch.column_dtypes("gamma_result")
    fields = tuple(dtypes)

    def results(x):
        arrays = _batch._gamma_arrays(x, S, window, -2, -1, threads, tau_exp, n_sigma)
        return tuple(np.asarray(arrays[field]) for field in fields)

    return _fields_of(data, lambda d: _xarray().apply_ufunc(
        results, d,
        input_core_dims=[[chain_dim, draw_dim]],
        output_core_dims=[[] for _ in fields],
        dask="parallelized",
        output_dtypes=list(dtypes.values()),
    ), fields)


def summarize_series(data, dim="draw", threads=None):
    """quorv.summarize_series along dim of data, for every other index (each
    chain of each parameter); a Dataset with one variable per field of
    quorv.series_summary."""
    _arguments.thread_count(threads)
    dtypes = _batch.column_dtypes("series_summary")
    fields = tuple(dtypes)

    def summaries(values):
        series = values.reshape((-1, values.shape[-1]))
        s = _batch.summarize_series(series, threads=threads)
        return tuple(getattr(s, field).reshape(values.shape[:-1]) for field in fields)

    return _fields_of(data, lambda d: _xarray().apply_ufunc(
        summaries, d,
        input_core_dims=[[dim]],
        output_core_dims=[[] for _ in fields],
        dask="parallelized",
        output_dtypes=list(dtypes.values()),
    ), fields)


def autocorrelation(data, dim="draw", max_lag=None, lag_dim="lag", threads=None):
    """quorv.autocorrelation along dim of data, for every other index, the
    lags 0 ... max_lag (by default n/3) along a new dim lag_dim."""
    _arguments.thread_count(threads)
    lags = data.sizes[dim] // 3 if max_lag is None else int(max_lag)

    def table(values):
        series = values.reshape((-1, values.shape[-1]))
        return _batch.autocorrelation(series, lags, threads=threads).reshape(values.shape[:-1] + (lags + 1,))

    return _xarray().apply_ufunc(
        table, data,
        input_core_dims=[[dim]],
        output_core_dims=[[lag_dim]],
        dask="parallelized",
        output_dtypes=[np.float64],
        dask_gufunc_kwargs={"output_sizes": {lag_dim: lags + 1}},
    )
