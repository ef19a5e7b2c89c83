# Many series at once: the diagnostics over arrays of parameters against
# per-series calls and a numpy/scipy implementation of their definitions,
# thread counts, axes and layouts, the caller's mistakes, the one-chain
# analyses over leading axes, and xarray with Dask on a local cluster.
import math
import os
import tracemalloc
import warnings

import numpy as np
import pytest
from conftest import same_bits

import quorv

try:
    import chains_reference as reference
except ImportError:  # scipy missing: the comparison with the numpy definitions is skipped
    reference = None


def draws(shape=(2, 3, 4, 60), seed=1):
    """AR(1) chains whose correlation and offset differ from parameter to parameter."""
    rng = np.random.default_rng(seed)
    noise = rng.standard_normal(shape)
    rho = rng.uniform(0, 0.9, shape[:-1])[..., None]
    x = np.empty(shape)
    x[..., 0] = noise[..., 0]
    for n in range(1, shape[-1]):
        x[..., n] = rho[..., 0] * x[..., n - 1] + noise[..., n]
    return x + rng.uniform(-1, 1, shape[:-1])[..., None] * 0.3


def trailing(k):
    """The axis arguments for arrays (..., chain, draw), as these tests make
    them, unless k names others; the default is (chain, draw, ...)."""
    return {"chain_axis": -2, "draw_axis": -1, **k}


# Each diagnostic as quorv computes it and as the numpy implementation does,
# for one (chain, draw) array.
DIAGNOSTICS = {
    "rhat": (lambda x, **k: quorv.rhat(x, **trailing(k)), lambda x: reference.rhat(x)),
    "rhat basic": (lambda x, **k: quorv.rhat(x, "basic", **trailing(k)), lambda x: reference.rhat(x, "basic")),
    "ess bulk": (lambda x, **k: quorv.ess(x, **trailing(k)), lambda x: reference.ess(x)),
    "ess tail": (lambda x, **k: quorv.ess(x, "tail", **trailing(k)), lambda x: reference.ess(x, "tail")),
    "ess mean": (lambda x, **k: quorv.ess(x, "mean", **trailing(k)), lambda x: reference.ess(x, "mean")),
    "ess relative": (
        lambda x, **k: quorv.ess(x, relative=True, **trailing(k)),
        lambda x: reference.ess(x) / (x.shape[0] * 2 * (x.shape[1] // 2)),
    ),
    "mcse": (lambda x, **k: quorv.mcse(x, **trailing(k)), lambda x: reference.mcse(x)),
}


def per_parameter(function, x):
    return np.array([function(x[index]) for index in np.ndindex(x.shape[:-2])]).reshape(x.shape[:-2])


@pytest.mark.parametrize("name", DIAGNOSTICS)
def test_the_batch_gives_the_bits_of_one_call_per_parameter_and_the_numpy_definitions(name):
    ours, theirs = DIAGNOSTICS[name]
    x = draws()
    x[0, 1, :, 7] = 0.5  # ties across chains
    x[1, 2, 3, 9] = np.nan
    x[1, 0] = 2.0  # a constant parameter
    batch = ours(x)
    assert isinstance(batch, np.ndarray) and batch.shape == (2, 3) and batch.dtype == np.float64
    assert not batch.flags.writeable
    assert same_bits(batch, per_parameter(ours, x))
    if reference is None:
        pytest.skip("scipy is not installed (Debian: python3-scipy): no comparison with the numpy definitions")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)
        expected = per_parameter(theirs, x)
    assert np.array_equal(np.isnan(batch), np.isnan(expected))
    assert np.isnan(batch[1, 2]) and np.isnan(batch[1, 0])
    finite = ~np.isnan(expected)
    assert np.allclose(batch[finite], expected[finite], rtol=1e-12, atol=0)


def test_the_summary_of_the_chains_has_the_bits_of_the_three_diagnostics():
    x = draws((5, 3, 4, 41), seed=9)
    x[0, 1, 2, 3] = np.nan
    x[1, 2] = 0.25
    for threads in (1, 2, None):
        s = quorv.summarize_chains(x, threads=threads, **trailing({}))
        assert isinstance(s, quorv.chains_summaries) and s._fields == ("rhat", "ess_bulk", "ess_tail")
        assert same_bits(s.rhat, quorv.rhat(x, **trailing({})))
        assert same_bits(s.ess_bulk, quorv.ess(x, **trailing({})))
        assert same_bits(s.ess_tail, quorv.ess(x, "tail", **trailing({})))
        assert s.rhat.shape == (5, 3) and not s.ess_tail.flags.writeable
    one = quorv.summarize_chains(x[2, 1])
    assert isinstance(one.rhat, np.float64) and one.rhat == quorv.rhat(x[2, 1])


@pytest.mark.parametrize("name", DIAGNOSTICS)
def test_every_thread_count_gives_the_same_bits(name):
    ours, _ = DIAGNOSTICS[name]
    x = draws((40, 3, 50), seed=2)
    one = ours(x, threads=1)
    for threads in (2, 7, None, np.int64(3)):
        assert same_bits(ours(x, threads=threads), one)


# The same draws in other layouts and types: each must give the bits of the
# (..., chain, draw) float64 array.
LAYOUTS = {
    "chain, draw, parameters (as samplers write)": (lambda x: np.moveaxis(x, (-2, -1), (0, 1)), 0, 1),
    "draw before chain": (lambda x: np.swapaxes(x, -1, -2), -1, -2),
    "Fortran order": (np.asfortranarray, -2, -1),
    "every other draw of a wider array": (lambda x: np.repeat(x, 2, axis=-1)[..., ::2], -2, -1),
    "reversed leading axes": (lambda x: x[::-1, ::-1].copy()[::-1, ::-1], -2, -1),
    "parameter axes on both sides": (lambda x: np.moveaxis(x, 1, -1), 1, 2),
    "float32": (lambda x: x.astype(np.float32), -2, -1),
    "big-endian": (lambda x: x.astype(">f8"), -2, -1),
    "nested lists": (lambda x: x.tolist(), -2, -1),
}


@pytest.mark.parametrize("layout", LAYOUTS)
def test_any_layout_of_the_same_draws_gives_the_same_bits(layout):
    make, chain_axis, draw_axis = LAYOUTS[layout]
    x = draws((3, 2, 4, 30), seed=3)
    if layout == "float32":
        x = x.astype(np.float32).astype(np.float64)
    for name, (ours, _) in DIAGNOSTICS.items():
        assert same_bits(ours(make(x), chain_axis=chain_axis, draw_axis=draw_axis), ours(x)), name


def test_a_float64_array_is_read_in_place_whatever_its_strides():
    x = draws((30, 40, 4, 100), seed=4)  # (a, b, chain, draw)
    views = [
        np.moveaxis(x, (-2, -1), (0, 1)).copy(),  # (chain, draw, a, b), as samplers write
        np.moveaxis(x, 1, -1).copy(),  # (a, chain, draw, b): a and b cannot be read as one axis
    ]
    for view, axes in zip(views, [(0, 1), (1, 2)]):
        tracemalloc.start()
        try:
            rhat = quorv.rhat(view, chain_axis=axes[0], draw_axis=axes[1])
            s = quorv.summarize_series(np.moveaxis(view, axes[1], -1))
            peak = tracemalloc.get_traced_memory()[1]
        finally:
            tracemalloc.stop()
        assert peak < x.nbytes // 4  # the results; a copy of the draws would be all of x.nbytes
        assert not rhat.flags.writeable and not s.mean.flags.writeable
        assert same_bits(rhat, quorv.rhat(x, **trailing({}))), axes


def test_known_cases():
    rng = np.random.default_rng(5)
    normal = rng.standard_normal((4, 1000))
    assert abs(quorv.rhat(normal) - 1) < 0.01 and isinstance(quorv.rhat(normal), np.float64)
    for method in ("bulk", "tail", "mean"):
        assert 0.85 * 4000 < quorv.ess(normal, method) < 1.15 * 4000
    assert quorv.mcse(normal) == pytest.approx(1 / math.sqrt(4000), rel=0.1)
    shifted = normal + np.array([0, 0, 0, 1.0])[:, None]
    assert quorv.rhat(shifted) > 1.1 and quorv.rhat(shifted, "basic") > 1.1
    stuck = np.cumsum(rng.standard_normal((4, 1000)), axis=1)
    assert quorv.rhat(stuck) > 1.01 and quorv.ess(stuck) < 200
    broken = [np.full((4, 100), 3.0), normal[:, :100].copy(), normal[:, :100].copy()]
    broken[1][2, 5], broken[2][0, 0] = np.nan, np.inf
    for x in broken:
        assert np.isnan(quorv.ess(x, "tail")) and np.isnan(quorv.mcse(x))
    # Ranks are finite for an infinite draw: posterior's rank R-hat and bulk ESS stand.
    assert np.isnan(quorv.rhat(broken[0])) and np.isnan(quorv.rhat(broken[1]))
    assert np.isfinite(quorv.rhat(broken[2])) and np.isfinite(quorv.ess(broken[2]))
    short = rng.standard_normal((2, 5))
    assert not np.isnan(quorv.rhat(short)) and np.isnan(quorv.ess(short))


@pytest.mark.parametrize(
    "call,error,message",
    [
        (lambda: quorv.rhat(np.ones(10)), ValueError, "chain and a draw axis"),
        (lambda: quorv.rhat(np.ones((2, 10)), chain_axis=1, draw_axis=-1), ValueError, "same axis"),
        (lambda: quorv.ess(np.ones((2, 10)), chain_axis=2), ValueError, "out of bounds"),
        (lambda: quorv.ess(np.ones((2, 10)), draw_axis=1.0), TypeError, "draw_axis must be an integer"),
        (lambda: quorv.mcse(np.ones((0, 10))), ValueError, "no draws"),
        (lambda: quorv.rhat(np.ones((3, 0, 2))), ValueError, "no draws"),
        (lambda: quorv.rhat([["a", "b"], ["c", "d"]]), TypeError, "real numbers"),
        (lambda: quorv.ess(np.ones((2, 10), dtype=complex)), TypeError, "real numbers"),
        (lambda: quorv.mcse(None), TypeError, "^x must be an array of real numbers, not None$"),
        (lambda: quorv.rhat(np.zeros((2, 10), dtype=bool)), TypeError, "^x must be an array of real numbers, not bool$"),
        (lambda: quorv.summarize_series(np.zeros((2, 10), dtype=bool)), TypeError, "not bool$"),
        (lambda: quorv.autocorrelation(np.ones((3, 9)), max_lag=2.0), TypeError, "max_lag must be an integer or None"),
        (lambda: quorv.rhat(np.ones((2, 10)), method="folded"), ValueError, "'rank' or 'basic'"),
        (lambda: quorv.ess(np.ones((2, 10)), "quantile"), ValueError, "method 'quantile' needs prob"),
        (lambda: quorv.ess(np.ones((2, 10)), "bulk", prob=0.5), ValueError, "prob applies to method 'quantile' only"),
        (lambda: quorv.mcse(np.ones((2, 10)), "quantile", prob=1.5), ValueError, r"prob must lie in \[0, 1\]"),
        (lambda: quorv.mcse(np.ones((2, 10)), "quantile", prob="x"), TypeError, "prob must be a real number"),
        (lambda: quorv.mcse(np.ones((2, 10)), "variance"), ValueError, "method must be"),
        (lambda: quorv.summary(np.ones((2, 10)), hdi_prob=1.0), ValueError, r"hdi_prob must lie in \(0, 1\)"),
        (lambda: quorv.summary(np.ones((2, 10)), hdi_prob=True), TypeError, "hdi_prob must be a real number"),
        (lambda: quorv.rhat_nested(np.ones((6, 10)), 4), ValueError, "must be positive and divide"),
        (lambda: quorv.rhat_nested(np.ones((6, 10)), [0, 0, 1, 1, 1, 2]), ValueError, "same number of chains"),
        (lambda: quorv.rhat_nested(np.ones((6, 10)), [0, 1]), ValueError, "2 labels for 6 chains"),
        (lambda: quorv.rhat_nested(np.ones((6, 10)), True), TypeError, "not bool"),
        (lambda: quorv.ess(np.ones((2, 10)), method=2), TypeError, "method must be a string"),
        (lambda: quorv.ess(np.ones((2, 10)), relative="yes"), TypeError, "relative"),
        (lambda: quorv.rhat(np.ones((2, 10)), threads=0), ValueError, "threads must be a positive"),
        (lambda: quorv.rhat(np.ones((2, 10)), threads=2.0), TypeError, "threads must be an integer"),
        (lambda: quorv.summarize_series(np.ones((2, 10)), threads=-1), ValueError, "threads"),
        (lambda: quorv.summarize_series(np.ones((3, 1))), ValueError, "^not enough data$"),
        (lambda: quorv.autocorrelation(np.ones((3, 5)), max_lag=5), ValueError, "max_lag"),
    ],
)
def test_the_callers_mistakes_are_clear_errors(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_quorv_num_threads_sets_the_default(monkeypatch):
    monkeypatch.setenv("QUORV_NUM_THREADS", "3")
    assert quorv._core._default_threads() == 3
    monkeypatch.setenv("QUORV_NUM_THREADS", "many")
    with pytest.raises(ValueError, match="QUORV_NUM_THREADS"):
        quorv.rhat(draws((3, 2, 20)))
    assert quorv.rhat(draws((2, 20, 3)), threads=2).shape == (3,)


def test_the_one_chain_analyses_take_series_along_the_last_axis():
    x = draws((2, 3, 80), seed=6)
    s = quorv.summarize_series(x, threads=2)
    assert isinstance(s, quorv.series_summaries) and repr(s).startswith("series_summaries(count=[[80, 80, 80]")
    c = quorv.autocorrelation(x)
    assert c.shape == (2, 3, 27) and not c.flags.writeable
    assert quorv.autocorrelation(x, max_lag=4).shape == (2, 3, 5)
    def centred(series):
        """The series less its exact mean, as the batch summarises it."""
        high = sum(series.tolist()) / series.size  # summed in order, as the library sums
        low = sum((v - high) for v in series.tolist()) / series.size
        return [(v - high) - low for v in series.tolist()], high, low

    for field in quorv.series_summaries._fields:
        values = getattr(s, field)
        assert values.shape == (2, 3) and not values.flags.writeable
        single = []
        for index in np.ndindex(2, 3):
            series, high, low = centred(x[index])
            figure = getattr(quorv.summarize_series(series), field)
            single.append(high + (low + figure) if field == "mean" else figure)
        assert same_bits(values.ravel(), single), field
    for index in np.ndindex(2, 3):
        assert same_bits(c[index], quorv.autocorrelation(x[index]))
    with pytest.raises(AttributeError):
        s.mean = 0
    assert isinstance(quorv.summarize_series(x[0, 0]), quorv.series_summary)
    assert quorv.summarize_series(np.ones((0, 4))).mean.shape == (0,)


def _xarray_or_skip():
    try:
        import xarray
    except ImportError:
        pytest.skip("xarray is not installed (Debian: python3-xarray)")
    return xarray


def test_xarray_data_arrays_with_named_dims():
    xr = _xarray_or_skip()
    import quorv.xarray as qx

    x = draws((4, 50, 2, 3), seed=7)  # chain, draw, parameters
    data = xr.DataArray(x, dims=("chain", "draw", "a", "b"), coords={"a": [10, 20]})
    r = qx.rhat(data)
    assert r.dims == ("a", "b") and list(r.a) == [10, 20]
    assert same_bits(r.values, quorv.rhat(x, chain_axis=0, draw_axis=1))
    assert same_bits(qx.ess(data, "tail", relative=True).values,
                     quorv.ess(x, "tail", relative=True, chain_axis=0, draw_axis=1))
    swapped = data.rename({"chain": "c", "draw": "d"}).transpose("d", "a", "c", "b")
    assert same_bits(qx.mcse(swapped, chain_dim="c", draw_dim="d").transpose("a", "b").values,
                     quorv.mcse(x, chain_axis=0, draw_axis=1))
    chains = qx.summarize_chains(data)
    assert set(chains.data_vars) == {"rhat", "ess_bulk", "ess_tail"}
    assert same_bits(chains["ess_tail"].values, quorv.ess(x, "tail", chain_axis=0, draw_axis=1))
    summaries = qx.summarize_series(data)
    assert summaries["mean"].dims == ("chain", "a", "b") and summaries["count"].dtype == np.int64
    assert same_bits(summaries["correlation_time"].values,
                     quorv.summarize_series(np.moveaxis(x, 1, -1)).correlation_time)
    acf = qx.autocorrelation(data, max_lag=5)
    assert acf.dims == ("chain", "a", "b", "lag") and acf.sizes["lag"] == 6


@pytest.mark.filterwarnings("ignore::DeprecationWarning")
def test_dask_workers_on_a_local_cluster_give_the_in_process_bits():
    xr = _xarray_or_skip()
    try:
        import dask.array  # noqa: F401
        from dask.distributed import Client, LocalCluster
    except ImportError:
        pytest.skip("dask and dask.distributed are not installed (Debian: python3-dask, python3-distributed)")
    import quorv.xarray as qx

    series = 12_000
    x = np.moveaxis(draws((series, 4, 40), seed=8), 0, -1)  # chain, draw, parameter: the default
    data = xr.DataArray(x, dims=("chain", "draw", "parameter")).chunk({"parameter": 3_000})
    with LocalCluster(n_workers=3, threads_per_worker=1, processes=True, dashboard_address=None,
                      silence_logs=50) as cluster, Client(cluster) as client:
        lazy = {
            "rhat": qx.rhat(data, threads=1),
            "bulk": qx.ess(data, threads=1),
            "tail": qx.ess(data, "tail", threads=1),
            "mcse": qx.mcse(data, threads=1),
            "summary tail": qx.summarize_chains(data, threads=1)["ess_tail"],
        }
        computed = dict(zip(lazy, client.compute([v.data for v in lazy.values()], sync=True)))
        workers = client.run(os.getpid)
    assert len(set(workers.values())) == 3
    expected = {
        "rhat": quorv.rhat(x, chain_axis=0, draw_axis=1),
        "bulk": quorv.ess(x, chain_axis=0, draw_axis=1),
        "tail": quorv.ess(x, "tail", chain_axis=0, draw_axis=1),
        "mcse": quorv.mcse(x, chain_axis=0, draw_axis=1),
        "summary tail": quorv.ess(x, "tail", chain_axis=0, draw_axis=1),
    }
    for name, values in computed.items():
        assert values.shape == (series,) and same_bits(values, expected[name]), name


def shortest_interval_by_definition(values, prob):
    """ArviZ's hdi: of the sorted draws, the first of the shortest windows of
    floor(prob*S) + 1 draws."""
    v = np.sort(values.ravel())
    inside = int(math.floor(prob * v.size))
    widths = [v[i + inside] - v[i] for i in range(v.size - inside)]
    best = int(np.argmin(widths))
    return v[best], v[best + inside]


def test_the_posterior_summary_has_the_bits_of_each_function_and_arviz_hdi():
    x = np.moveaxis(draws((5, 3, 4, 41), seed=10), (-2, -1), (0, 1))  # (chain, draw, 5, 3)
    x[:, :, 0, 1] = 0.25
    x[1, 2, 2, 2] = np.nan
    single = {
        "rhat": quorv.rhat(x), "ess_bulk": quorv.ess(x), "ess_tail": quorv.ess(x, "tail"),
        "mcse_mean": quorv.mcse(x), "mcse_median": quorv.mcse(x, "median"), "mcse_sd": quorv.mcse(x, "sd"),
        "mcse_q5": quorv.mcse(x, "quantile", prob=0.05), "mcse_q95": quorv.mcse(x, "quantile", prob=0.95),
    }
    for threads in (1, 4, None):
        s = quorv.summary(x, hdi_prob=0.8, threads=threads)
        assert isinstance(s, quorv.posterior_summaries) and s.mean.shape == (5, 3)
        assert not s.mcse_sd.flags.writeable and "posterior_summaries(mean=" in repr(s)
        for field, values in single.items():
            assert same_bits(getattr(s, field), values), field
    s = quorv.summary(x, hdi_prob=0.8)
    for index in np.ndindex(5, 3):
        if index in ((0, 1), (2, 2)):
            continue
        values = x[(slice(None), slice(None)) + index]
        assert (s.hdi_low[index], s.hdi_high[index]) == shortest_interval_by_definition(values, 0.8)
        assert s.q5[index] == pytest.approx(np.quantile(values, 0.05), rel=1e-15)  # numpy interpolates otherwise
        assert s.median[index] == np.median(values)
        assert s.mad[index] == pytest.approx(1.4826 * np.median(np.abs(values - np.median(values))), rel=1e-15)
    assert np.isnan(s.hdi_low[2, 2]) and np.isnan(s.mean[2, 2]) and np.isnan(s.rhat[0, 1])
    assert s.sd[0, 1] == 0 and s.hdi_low[0, 1] == 0.25


def test_the_default_layout_is_chain_draw_then_the_parameter_axes():
    x = draws((3, 2, 4, 30), seed=12)  # (a, b, chain, draw)
    sampler = np.moveaxis(x, (-2, -1), (0, 1))  # (chain, draw, a, b)
    assert same_bits(quorv.rhat(sampler), quorv.rhat(x, chain_axis=-2, draw_axis=-1))
    emcee_like = np.moveaxis(sampler.reshape(4, 30, 6), (0, 1), (1, 0))  # (step, walker, dim)
    assert same_bits(quorv.ess(emcee_like, chain_axis=1, draw_axis=0), quorv.ess(sampler).reshape(6))


def test_xarray_summary_is_a_dataframe_by_parameter_and_datasets_are_taken():
    xr = _xarray_or_skip()
    pandas = pytest.importorskip("pandas", reason="pandas is not installed (Debian: python3-pandas)")
    import quorv.xarray as qx

    x = np.moveaxis(draws((2, 3, 4, 50), seed=13), (-2, -1), (0, 1))  # (chain, draw, 2, 3)
    theta = xr.DataArray(x, dims=("chain", "draw", "i", "j"), coords={"i": [10, 20]})
    mu = xr.DataArray(x[:, :, 0, 0] + 1, dims=("chain", "draw"))
    data = xr.Dataset({"mu": mu, "theta": theta})
    table = qx.summary(data, hdi_prob=0.9)
    assert isinstance(table, pandas.DataFrame) and table.index.name == "parameter"
    assert list(table.index[:3]) == ["mu", "theta[10, 0]", "theta[10, 1]"] and len(table) == 7
    assert list(table.columns) == list(quorv.posterior_summaries._fields)
    assert same_bits(table.loc["theta[20, 2]"].values,
                     [getattr(quorv.summary(x[:, :, 1, 2], hdi_prob=0.9), f) for f in table.columns])
    assert same_bits(qx.rhat(data)["theta"].values, quorv.rhat(x))
    chains = qx.summarize_chains(data)
    assert set(chains) == {"rhat", "ess_bulk", "ess_tail"} and same_bits(chains["ess_tail"]["mu"].values, quorv.ess(x[:, :, 0, 0] + 1, "tail"))
    assert same_bits(qx.rhat_nested(data, 2)["theta"].values, quorv.rhat_nested(x, 2))
    assert set(qx.gamma_method(data)) == set(quorv.gamma_results._fields)
    assert set(qx.summarize_series(data)) == set(quorv.series_summaries._fields)
