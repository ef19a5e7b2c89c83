# quorv.Accumulator against quorv.gamma_method of the values in memory, its
# pickled and byte forms, its arguments, and quorv.xarray.gamma_method on a
# DataArray chunked along its draws, on a LocalCluster of worker processes.
import math
import os
import pickle

import numpy as np
import pytest

import quorv

FIELDS = ("value", "error", "error_of_error", "correlation_time", "correlation_time_error")


def ar1(seed, shape, rho):
    rng = np.random.default_rng(seed)
    shape = (shape,) if isinstance(shape, int) else shape
    noise = rng.standard_normal(shape)
    x = np.empty(shape)
    x[..., 0] = noise[..., 0]
    for i in range(1, shape[-1]):
        x[..., i] = rho * x[..., i - 1] + noise[..., i]
    return x


def assert_agree(streamed, in_memory, tolerance=1e-12):
    for field in FIELDS:
        assert getattr(streamed, field) == pytest.approx(getattr(in_memory, field), rel=tolerance), field
    assert (streamed.window, streamed.window_found, streamed.count) == (
        in_memory.window, in_memory.window_found, in_memory.count)
    assert streamed.verdict == in_memory.verdict


@pytest.mark.parametrize("offset", [0.0, 1e12])
def test_merged_segments_give_the_figures_of_the_values(offset):
    x = ar1(1, 60_000, 0.9) + offset
    pieces = [quorv.Accumulator(400).add(part) for part in np.array_split(x, 7)]
    merged = pieces[0]
    for later in pieces[1:]:
        merged.merge(later)
    assert merged.count == x.size
    assert_agree(merged.gamma_method(), quorv.gamma_method(x))
    assert_agree(quorv.gamma_method(merged), quorv.gamma_method(x))
    # replicas, one accumulator each
    replicas = [x[:30_000], x[30_000:]]
    assert_agree(quorv.gamma_method([quorv.Accumulator(400).add(r) for r in replicas]),
                 quorv.gamma_method(replicas))


@pytest.mark.parametrize("scale", [1e140, 1e-130, 1e160, 1e-170])
def test_values_far_from_one_give_the_figures_or_none(scale):
    # The running sums are plain doubles: within about 1e+-135 they give the
    # figures of the values, beyond it none (their squares would overflow, or
    # fall below the normal range and give plausible, wrong figures).
    x = ar1(5, 4_000, 0.5) * scale
    streamed, in_memory = quorv.Accumulator(64).add(x), quorv.gamma_method(x)
    if 1e-135 < scale < 1e141:
        assert_agree(streamed.gamma_method(), in_memory)
        assert streamed.blocking()[0] / scale == pytest.approx(in_memory.error / scale, rel=0.5)
    else:
        result = streamed.gamma_method()
        assert result.value == pytest.approx(in_memory.value, rel=1e-12)
        assert all(math.isnan(getattr(result, field)) for field in FIELDS[1:])
        assert "error not a number" in result.verdict and math.isnan(streamed.blocking()[0])


def test_an_anticorrelated_search_stopped_by_max_lag_says_so():
    x = ar1(6, 100_000, -0.97)  # its window lies beyond 16 lags, taken in pairs
    for max_lag in (15, 16):
        assert quorv.Accumulator(max_lag).add(x).gamma_method().verdict == ("window reached the largest lag",)


def test_observables_in_place_and_derived_quantities():
    noise = ar1(2, 30_000, 0.8)
    samples = np.stack([1e6 + noise, 2e6 + 0.5 * noise + np.sin(np.arange(noise.size))], axis=1)
    a = quorv.Accumulator(200, observables=2)
    a.add(samples[:, :])  # samples x observables, read in place
    b = quorv.Accumulator(200, observables=2).add(np.asfortranarray(samples))  # other strides
    assert a == b
    ratio = lambda m: m[0] / m[1]  # noqa: E731
    expected = quorv.derived_gamma_method(ratio, [samples[:, 0], samples[:, 1]])
    assert_agree(a.derived_gamma_method(ratio), expected, 1e-10)
    assert_agree(quorv.derived_gamma_method(ratio, a), expected, 1e-10)


def test_pickle_and_bytes_restore_it_and_damage_is_refused():
    x = ar1(3, 5_000, 0.5)
    a = quorv.Accumulator(64).add(x[:3_000])
    restored = pickle.loads(pickle.dumps(a))
    assert isinstance(restored, quorv.Accumulator) and restored == a
    a.add(x[3_000:])
    restored.add(x[3_000:])  # goes on as the original
    assert restored == a and restored.gamma_method().error == a.gamma_method().error
    data = a.to_bytes()
    for damaged in (data[:-1], data[:40], b"QRVACCUM" + bytes(100), bytes(len(data)),
                    data[:100] + bytes([data[100] ^ 1]) + data[101:]):
        with pytest.raises(ValueError, match="not a quorv accumulator"):
            quorv.Accumulator.from_bytes(damaged)
    error, level, levels, found = a.blocking()
    assert found and 0 < level < levels and error == pytest.approx(a.gamma_method().error, rel=0.5)


def test_mistakes_are_type_and_value_errors():
    a = quorv.Accumulator(8)
    for call, error in [
        (lambda: quorv.Accumulator(0), ValueError),
        (lambda: quorv.Accumulator(2.5), TypeError),
        (lambda: quorv.Accumulator(True), TypeError),
        (lambda: quorv.Accumulator(8, observables=0), ValueError),
        (lambda: a.add("1 2 3"), TypeError),
        (lambda: a.add(np.ones((3, 2))), ValueError),
        (lambda: a.add([1 + 2j]), TypeError),
        (lambda: a.merge(np.ones(3)), TypeError),
        (lambda: a.merge(quorv.Accumulator(9)), ValueError),
        (lambda: quorv.Accumulator.from_bytes("text"), TypeError),
        (lambda: a.gamma_method(), ValueError),  # not enough data
        (lambda: a.add([1.0, 2.0]).gamma_method(S=-1), ValueError),
        (lambda: quorv.gamma_method(a, threads="many"), TypeError),  # checked as for arrays
        (lambda: quorv.gamma_method(a, threads=-3), ValueError),
        (lambda: quorv.gamma_method([a, a], chain_axis=1, draw_axis=0), ValueError),
    ]:
        with pytest.raises(error):
            call()
    assert repr(a) == "quorv.Accumulator(max_lag=8, observables=1, count=2)"


def _dask_or_skip():
    try:
        import xarray
        import dask.array  # noqa: F401
        from dask.distributed import Client, LocalCluster
    except ImportError:
        pytest.skip("xarray, dask and dask.distributed are needed (Debian: python3-xarray, "
                    "python3-dask, python3-distributed)")
    return xarray, Client, LocalCluster


def test_a_chunked_draw_dim_is_streamed_with_the_same_bits_on_any_number_of_workers():
    xr, Client, LocalCluster = _dask_or_skip()
    import quorv.xarray as qx

    x = np.moveaxis(ar1(4, (2, 3, 20_000), 0.9), 0, -1) + 1e12  # chain, draw, parameter
    data = xr.DataArray(x, dims=("chain", "draw", "parameter"))
    in_memory = qx.gamma_method(data)
    chunked = data.chunk({"draw": 3_000})
    one_process = qx.gamma_method(chunked, max_lag=512)
    for field in FIELDS:
        np.testing.assert_allclose(one_process[field], in_memory[field], rtol=1e-12)
    for field in ("window", "window_found", "verdict", "count", "replicas"):
        np.testing.assert_array_equal(one_process[field], in_memory[field])
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                      silence_logs=50) as cluster, Client(cluster) as client:
        on_workers = qx.gamma_method(chunked, max_lag=512)
        workers = client.run(os.getpid)
    assert len(set(workers.values())) == 2
    for field in one_process.data_vars:
        assert np.asarray(on_workers[field]).tobytes() == np.asarray(one_process[field]).tobytes()
    assert math.isfinite(float(on_workers["error"][0]))
