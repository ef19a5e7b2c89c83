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

from quorv import _accumulator, _arguments, _batch, _core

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
                 n_sigma=1.0, max_lag=1024, split_every=4):
    """quorv.gamma_method over the chain and draw dims of data, the chains the
    replicas: a Dataset with one variable per field of quorv.gamma_results.

    A DataArray that Dask holds in several chunks along draw_dim is streamed
    instead, without rechunking it: each chunk's series go into
    quorv.Accumulator objects of lags up to max_lag (one per chain and
    parameter), which are merged in a tree of split_every chunks at a time in
    the order of the draws, and the Gamma-method is formed from the merged
    ones. The result equals the in-memory call within a few units of
    rounding (with the window searched up to max_lag), and the tree depends
    on the chunks alone, so the same chunks give the same bits on any number
    of workers. The other dims are brought into one chunk each."""
    _arguments.thread_count(threads)
    dtypes = _batch.column_dtypes("gamma_result")
    fields = tuple(dtypes)
    if _chunked_along(data, draw_dim):
        return _streamed_gamma_method(data, chain_dim, draw_dim, fields, dtypes,
                                      dict(S=S, window=window, tau_exp=tau_exp, n_sigma=n_sigma),
                                      _arguments.whole_number(max_lag, "max_lag", 1, 2**24 - 1),
                                      _arguments.whole_number(split_every, "split_every", 2, 2**20))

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


def _chunked_along(data, dim):
    """Whether data is a DataArray that Dask holds in more than one chunk along dim."""
    chunks = getattr(data, "chunksizes", None) if hasattr(data, "dims") and not hasattr(data, "data_vars") else None
    return bool(chunks) and dim in chunks and len(chunks[dim]) > 1


def _accumulate_block(block, max_lag):
    """One chunk (chain, draw, parameter): an Accumulator per chain and parameter."""
    return [[_accumulator.Accumulator(max_lag).add(block[c, :, k]) for k in range(block.shape[2])]
            for c in range(block.shape[0])]


def _merge_in_order(*parts):
    """Consecutive chunks' accumulators, merged in the order of the draws."""
    merged = [[_accumulator.Accumulator.from_bytes(a.to_bytes()) for a in row] for row in parts[0]]
    for later in parts[1:]:
        for row, later_row in zip(merged, later):
            for a, b in zip(row, later_row):
                a.merge(b)
    return merged


def _streamed_figures(accumulators, fields, options):
    """The Gamma-method of each parameter, its chains the replicas: one array per field."""
    columns = {field: [] for field in fields}
    for k in range(len(accumulators[0])):
        result = _accumulator.gamma_method_of([row[k] for row in accumulators], **options)
        for field in fields:
            value = getattr(result, field)
            if field == "verdict":
                value = sum(1 << _core.gamma_reasons.index(word) for word in value)
            columns[field].append(value)
    return columns


def _streamed_gamma_method(data, chain_dim, draw_dim, fields, dtypes, options, max_lag, split_every):
    import dask

    others = [d for d in data.dims if d not in (chain_dim, draw_dim)]
    ordered = data.transpose(chain_dim, draw_dim, *others)
    shape = tuple(ordered.sizes[d] for d in others)
    x = ordered.data.rechunk({0: -1, **{2 + k: -1 for k in range(len(others))}})
    x = x.reshape(x.shape[:2] + (int(np.prod(shape, dtype=np.int64)),))
    level = [dask.delayed(_accumulate_block)(block, max_lag) for block in x.to_delayed()[0, :, 0]]
    while len(level) > 1:
        level = [dask.delayed(_merge_in_order)(*level[i:i + split_every])
                 for i in range(0, len(level), split_every)]
    columns = dask.delayed(_streamed_figures)(level[0], fields, options).compute()
    coords = {d: data.coords[d] for d in others if d in data.coords}
    return _xarray().Dataset({
        field: (others, np.asarray(columns[field], dtype=dtypes[field]).reshape(shape))
        for field in fields
    }, coords=coords)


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
