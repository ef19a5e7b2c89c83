# quorv.compat against emcee and pymbar (Debian's python3-emcee, python3-pymbar) on a table of series.
import ast
import inspect
import logging
import math
import warnings
from pathlib import Path

import numpy as np
import pytest

from quorv._core import _compat
from quorv.compat import emcee as q_emcee
from quorv.compat import pymbar as q_pymbar


@pytest.fixture(scope="module")
def autocorr():
    return pytest.importorskip(
        "emcee.autocorr", reason="emcee is not installed (Debian package python3-emcee)"
    )


@pytest.fixture(scope="module")
def timeseries():
    return pytest.importorskip(
        "pymbar.timeseries", reason="pymbar is not installed (Debian package python3-pymbar)"
    )


def ar1(n, rho, seed, shape=()):
    rng = np.random.default_rng(seed)
    noise = rng.standard_normal((n, *shape))
    x = np.empty_like(noise)
    x[0] = noise[0] / math.sqrt(1 - rho * rho)
    for k in range(1, n):
        x[k] = rho * x[k - 1] + noise[k]
    return x


def with_transient(n, rho, seed, length, height):
    x = ar1(n, rho, seed)
    x[:length] += height * np.linspace(1, 0, length)
    return x


# One walker's series of each kind; the chains of several walkers and
# parameters are in CHAINS.
SERIES = {
    "white noise": ar1(1000, 0.0, 1),
    "ar1 0.5": ar1(1000, 0.5, 2),
    "ar1 0.9": ar1(3000, 0.9, 3),
    "ar1 0.99": ar1(3000, 0.99, 4),
    "short ar1 0.9": ar1(40, 0.9, 5),
    "five values": np.array([0.3, -1.2, 2.5, 0.7, 1.1]),
    "random walk": np.cumsum(ar1(400, 0.0, 6)),
    "periodic": np.tile([1.0, 2.0, 3.0, 4.0, 1.0, 2.0], 30),
    "constant of exact mean": np.full(200, 2.5),
    "constant of inexact mean": np.full(100, 0.1),  # numpy's mean: 0.09999999999999998
    "transient": with_transient(2000, 0.9, 7, 300, 8.0),
    "float32": ar1(1000, 0.9, 8).astype(np.float32),
    "integers": np.round(ar1(500, 0.8, 9) * 3).astype(np.int64),
    "not a number": np.where(np.arange(300) == 120, np.nan, ar1(300, 0.5, 10)),
}
CHAINS = {
    "8 walkers": ar1(1500, 0.9, 11, (8,)),
    "5 walkers, 3 parameters": ar1(1200, 0.7, 12, (5, 3)),
    "walkers of unequal correlation": np.stack(
        [ar1(800, r, 13 + i) for i, r in enumerate((0, 0.5, 0.9, 0.97))], 1
    ),
    "short chain of walkers": ar1(60, 0.95, 17, (4, 2)),
    "one constant walker": np.column_stack([ar1(300, 0.5, 18), np.full(300, 1.0)]),
}


def assert_close(ours, theirs, rtol):
    ours, theirs = np.asarray(ours, dtype=np.float64), np.asarray(theirs, dtype=np.float64)
    assert ours.shape == theirs.shape
    assert np.array_equal(np.isnan(ours), np.isnan(theirs))
    np.testing.assert_allclose(ours, theirs, rtol=rtol, atol=0)


def outcome(function, *args, **kwargs):
    """(result, exception type and text, the texts of the warnings) of a call."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            result, error = function(*args, **kwargs), None
        except Exception as raised:
            result, error = None, (type(raised).__name__, str(raised))
    return result, error, sorted({(w.category.__name__, str(w.message)) for w in caught})


# emcee


def emcee_windows(autocorr, x, c):
    """emcee's windows, from its own functions as integrated_time uses them."""
    x = x.reshape(x.shape[0], -1, 1) if x.ndim < 3 else x
    windows = []
    for d in range(x.shape[2]):
        with np.errstate(invalid="ignore"):
            f = sum(autocorr.function_1d(x[:, k, d]) for k in range(x.shape[1])) / x.shape[1]
        windows.append(autocorr.auto_window(2.0 * np.cumsum(f) - 1.0, c))
    return windows


@pytest.mark.parametrize("name", [*SERIES, *CHAINS])
@pytest.mark.parametrize("c", [5, 2.5])
def test_integrated_time_gives_emcees_estimate_in_emcees_window(autocorr, name, c):
    x = SERIES.get(name, CHAINS.get(name))
    ours, theirs = outcome(q_emcee.integrated_time, x, c=c, quiet=True), outcome(
        autocorr.integrated_time, x, c=c, quiet=True
    )
    assert (ours[1], ours[2]) == (theirs[1], theirs[2])
    assert_close(ours[0], theirs[0], rtol=1e-8)
    with np.errstate(invalid="ignore"):
        assert list(q_emcee._estimates(q_emcee._as_chain(x), c)[1]) == emcee_windows(autocorr, x, c)


@pytest.mark.parametrize(
    "name", ["white noise", "ar1 0.9", "five values", "random walk", "float32", "integers"]
)
def test_function_1d_is_emcees_function(autocorr, name):
    ours, theirs = q_emcee.function_1d(SERIES[name]), autocorr.function_1d(SERIES[name])
    # emcee's FFT errs by about 1e-16 of rho(0) = 1 at every lag: near 0, the absolute error is small.
    np.testing.assert_allclose(ours, theirs, rtol=0, atol=1e-10)


def test_get_autocorr_time_is_the_samplers(autocorr):
    emcee = pytest.importorskip("emcee")
    rng = np.random.default_rng(80)
    sampler = emcee.EnsembleSampler(6, 2, lambda p: -0.5 * float(p @ p))
    sampler.run_mcmc(rng.standard_normal((6, 2)), 3000, progress=False)
    for discard, thin in [(0, 1), (200, 1), (100, 7), (0, 3)]:
        theirs = outcome(sampler.get_autocorr_time, discard=discard, thin=thin, quiet=True)
        for chain in [sampler.get_chain(), sampler, sampler.backend]:
            ours = outcome(q_emcee.get_autocorr_time, chain, discard=discard, thin=thin, quiet=True)
            assert ours[1:] == theirs[1:]
            assert_close(ours[0], theirs[0], rtol=1e-8)
    with pytest.raises(autocorr.AutocorrError) as raised:  # emcee's class catches ours
        q_emcee.get_autocorr_time(sampler.get_chain()[:200], tol=1000)
    assert type(raised.value) is q_emcee.AutocorrError and raised.value.tau.shape == (2,)


def test_auto_window_is_emcees(autocorr):
    rng = np.random.default_rng(19)
    for taus in [rng.uniform(-2, 40, 50), np.full(10, 100.0), np.full(10, np.nan), np.array([1.0])]:
        for c in (5, 0.5, 0, -1):
            assert q_emcee.auto_window(taus, c) == autocorr.auto_window(taus, c)


@pytest.mark.parametrize(
    "x, tol",
    [
        (SERIES["ar1 0.9"][:200], 50),
        (CHAINS["short chain of walkers"], 10),
        (SERIES["ar1 0.99"], 50),
        (SERIES["ar1 0.9"], 1000),
    ],
)
def test_a_short_chain_raises_autocorrerror_or_logs_emcees_warning(autocorr, caplog, x, tol):
    with pytest.raises(autocorr.AutocorrError) as theirs:
        autocorr.integrated_time(x, tol=tol)
    with pytest.raises(q_emcee.AutocorrError) as ours:
        q_emcee.integrated_time(x, tol=tol)
    assert str(ours.value) == str(theirs.value)
    assert_close(ours.value.tau, theirs.value.tau, rtol=1e-8)
    with caplog.at_level(logging.WARNING):
        q_emcee.integrated_time(x, tol=tol, quiet=True)
        autocorr.integrated_time(x, tol=tol, quiet=True)
    ours_logged, theirs_logged = caplog.records
    assert (ours_logged.name, ours_logged.levelno) == ("quorv.compat.emcee", logging.WARNING)
    assert ours_logged.getMessage() == theirs_logged.getMessage()


@pytest.mark.parametrize(
    "x",
    [
        np.zeros((2, 2, 2, 2)),
        np.zeros((10, 0)),
        np.zeros((10, 2, 0)),
        np.array([4.0]),
        [1.0, 2.0, 3.0, 4.0, 1.0, 2.0] * 5,
    ],
)
def test_integrated_time_fails_and_warns_as_emcee_does(autocorr, x):
    ours, theirs = outcome(q_emcee.integrated_time, x, quiet=True), outcome(
        autocorr.integrated_time, x, quiet=True
    )
    assert ours[1:] == theirs[1:]
    if ours[1] is None:
        assert_close(ours[0], theirs[0], rtol=1e-8)


@pytest.mark.parametrize("x", [None, "text", ["a", "b"]])
def test_what_is_not_numbers_is_a_typeerror_in_both(autocorr, x):
    with pytest.raises(TypeError):
        autocorr.integrated_time(x)
    with pytest.raises(TypeError, match="real numbers"):
        q_emcee.integrated_time(x)


def test_what_emcee_gets_wrong_is_a_clear_error_here():
    with pytest.raises(ValueError, match="at least one step"):
        q_emcee.integrated_time(np.zeros(0))
    with pytest.raises(ValueError, match="at least one value"):
        q_emcee.function_1d([])
    with pytest.raises(ValueError, match="invalid dimensions for 1D"):
        q_emcee.function_1d(np.zeros((3, 3)))
    with pytest.raises(TypeError, match="real numbers"):
        q_emcee.integrated_time(np.array([1 + 2j, 3, 4j] * 10))
    for x in [SERIES["ar1 0.9"], LONG_WALK]:  # the exact sums' way and the FFT's
        with pytest.raises(TypeError, match="c must be a real number"):
            q_emcee.integrated_time(x, c="5")
    # A sampler's get_chain keeps the steps before the end: none for thin < 0.
    with pytest.raises(ValueError, match="at least one step"):
        q_emcee.get_autocorr_time(SERIES["ar1 0.9"][:, np.newaxis, np.newaxis], thin=-1)


# pymbar


@pytest.mark.parametrize("name", SERIES)
@pytest.mark.parametrize("fast, mintime", [(False, 3), (True, 3), (False, 0), (False, 25)])
def test_statistical_inefficiency_is_pymbars(timeseries, name, fast, mintime):
    x = SERIES[name]
    ours = outcome(q_pymbar.statistical_inefficiency, x, fast=fast, mintime=mintime)
    theirs = outcome(timeseries.statisticalInefficiency, x, fast=fast, mintime=mintime)
    assert ours[1:] == theirs[1:]
    if ours[1] is None:
        assert_close(ours[0], theirs[0], rtol=1e-10)
        assert type(ours[0]) is type(theirs[0])  # pymbar's own tests compare types


@pytest.mark.parametrize("fast", [False, True])
def test_the_cross_inefficiency_of_two_series_is_pymbars(timeseries, fast):
    a = ar1(2000, 0.9, 20)
    for b in [a + 0.5 * ar1(2000, 0.5, 21), -a + ar1(2000, 0.0, 22), a.copy(), ar1(2000, 0.9, 23)]:
        ours = q_pymbar.statistical_inefficiency(a, b, fast=fast)
        assert_close(ours, timeseries.statisticalInefficiency(a, b, fast=fast), rtol=1e-10)
        assert_close(
            q_pymbar.statistical_inefficiency(b, a, fast=fast),
            timeseries.statisticalInefficiency(b, a, fast=fast),
            rtol=1e-10,
        )


def test_statistical_inefficiency_raises_pymbars_parametererror(timeseries):
    for args in [(np.full(50, 2.0),), (np.array([1.0]),), (np.arange(5.0), np.arange(4.0))]:
        with pytest.raises(timeseries.ParameterError) as theirs:
            timeseries.statisticalInefficiency(*args)
        with pytest.raises(q_pymbar.ParameterError, match=str(theirs.value).replace("^", r"\^")):
            q_pymbar.statistical_inefficiency(*args)


def fft_inefficiency(x, mintime=3):
    """pymbar's statisticalInefficiency_fft, statsmodels' adjusted acf written out with numpy's FFT."""
    n = len(x)
    d = np.asarray(x, dtype=np.float64) - np.mean(x)
    f = np.fft.fft(d, n=2 * n)
    acov = np.fft.ifft(f * np.conjugate(f))[:n].real / (n - np.arange(n))
    C = acov / acov[0]
    t = np.arange(n).astype(float)
    stop = np.where((C <= 0) & (t > mintime))[0]
    end = stop[0] if stop.size else n
    return max(1.0, 1.0 + (2.0 * C * (1.0 - t / n))[1:end].sum())


@pytest.mark.parametrize(
    "name", ["white noise", "ar1 0.9", "ar1 0.99", "periodic", "five values", "random walk"]
)
def test_the_fft_inefficiency_is_pymbars_definition(name):
    assert_close(
        q_pymbar.statistical_inefficiency(SERIES[name], fft=True),
        fft_inefficiency(SERIES[name]),
        rtol=1e-8,
    )
    assert (
        q_pymbar.statistical_inefficiency(np.full(30, 2.0), fft=True) == 1.0
    )  # C is not a number: max(1, nan)


@pytest.fixture(scope="module")
def adjusted_acf():
    """statsmodels' acf by FFT, adjusted for the pairs at each lag, under the
    keyword that statsmodels 0.13 gave it (pymbar 3.1 passes the old one)."""
    stattools = pytest.importorskip(
        "statsmodels.tsa.stattools", reason="statsmodels is not installed (Debian package python3-statsmodels)"
    )
    return lambda x: stattools.acf(x, fft=True, adjusted=True, nlags=len(x))


def statsmodels_inefficiency(acf, x, mintime=3):
    """pymbar's statisticalInefficiency_fft, its statsmodels call with the renamed keyword."""
    N = len(x)
    C_t = acf(x)
    t_grid = np.arange(N).astype("float")
    g_t = 2.0 * C_t * (1.0 - t_grid / float(N))
    stop = np.where((C_t <= 0) & (t_grid > mintime))[0]
    return max(1.0, 1.0 + g_t[1 : stop[0] if stop.size else N].sum())


# A random walk long enough that its run of positive C(t), and its window,
# outgrow what exact sums cost next to the FFT, on any number of threads.
LONG_WALK = np.cumsum(ar1(200_000, 0.0, 50))


@pytest.mark.parametrize("name", ["ar1 0.9", "ar1 0.99", "periodic", "random walk", "long walk"])
def test_the_fft_inefficiency_is_statsmodels_adjusted_acf(adjusted_acf, name):
    x = LONG_WALK if name == "long walk" else SERIES[name]
    theirs = statsmodels_inefficiency(adjusted_acf, x)
    for ours in [q_pymbar.statistical_inefficiency_fft(x), q_pymbar.statisticalInefficiency_fft(x)]:
        assert_close(ours, theirs, rtol=1e-8)
        assert type(ours) is type(theirs)
    with pytest.warns(FutureWarning, match="LRU cache"):
        q_pymbar.statistical_inefficiency_fft(x, memsafe=True)


def test_a_walk_beyond_the_budget_takes_the_packages_fft():
    n = LONG_WALK.size
    _, complete = _compat.adjusted_inefficiency_terms(LONG_WALK - LONG_WALK.mean(), 3.0, _compat.fft_lag_budget())
    assert not complete
    window, _, _ = _compat.sokal_window((LONG_WALK - LONG_WALK.mean())[np.newaxis], 5.0, _compat.fft_lag_budget())
    assert window == -1


def test_integrated_time_beyond_the_budget_is_emcees_fft(autocorr):
    walkers = np.column_stack([LONG_WALK[:60_000], LONG_WALK[60_000:120_000]])
    for x in [LONG_WALK, walkers, walkers.astype(np.float32)]:
        ours = outcome(q_emcee.integrated_time, x, quiet=True)
        theirs = outcome(autocorr.integrated_time, x, quiet=True)
        assert ours[1:] == theirs[1:]
        np.testing.assert_array_equal(ours[0], theirs[0])  # the same FFT, the same bits
    x = LONG_WALK[:40_000]
    assert x.size - 1 > _compat.fft_lag_budget()
    np.testing.assert_array_equal(q_emcee.function_1d(x), autocorr.function_1d(x))


@pytest.mark.parametrize("name", ["white noise", "ar1 0.9", "float32", "random walk", "five values"])
def test_the_integrated_autocorrelation_times_are_pymbars(timeseries, name):
    x = SERIES[name]
    for fast in [False, True]:
        ours = q_pymbar.integrated_autocorrelation_time(x, fast=fast)
        theirs = timeseries.integratedAutocorrelationTime(x, fast=fast)
        assert_close(ours, theirs, rtol=1e-9)
        assert type(ours) is type(theirs)
        several = [x, x[::-1].copy()]
        assert_close(
            q_pymbar.integratedAutocorrelationTimeMultiple(several, fast),
            timeseries.integratedAutocorrelationTimeMultiple(several, fast),
            rtol=1e-6 if name == "float32" else 1e-9,  # pymbar's float32 sums
        )


@pytest.mark.parametrize("name", ["white noise", "ar1 0.9", "float32", "integers", "five values"])
@pytest.mark.parametrize("N_max, norm", [(None, True), (25, True), (10, False), (10**6, True), (-1, True)])
def test_the_normalized_fluctuation_correlation_function_is_pymbars(timeseries, name, N_max, norm):
    a = SERIES[name]
    b = a[::-1] + ar1(a.size, 0.5, 60)
    for args in [(a,), (a, a.copy()), (a, b)]:
        ours = q_pymbar.normalizedFluctuationCorrelationFunction(*args, N_max=N_max, norm=norm)
        theirs = timeseries.normalizedFluctuationCorrelationFunction(*args, N_max=N_max, norm=norm)
        assert ours.shape == theirs.shape
        np.testing.assert_allclose(ours, theirs, rtol=1e-9, atol=1e-12)
    with pytest.raises(q_pymbar.ParameterError):
        q_pymbar.normalized_fluctuation_correlation_function(np.full(9, 2.0))
    with pytest.raises(ValueError, match="at least one value"):
        q_pymbar.normalized_fluctuation_correlation_function([])


CORRELATION_SETS = {
    "unequal lengths": [ar1(n, 0.9, 70 + n) for n in (300, 1200, 50, 800)],
    "white noise": [ar1(400, 0.0, 71), ar1(400, 0.0, 72)],
    "float32": [ar1(500, 0.95, 73).astype(np.float32), ar1(300, 0.95, 74).astype(np.float32)],
}


@pytest.mark.parametrize("name", CORRELATION_SETS)
@pytest.mark.parametrize("N_max, norm, truncate", [(None, True, False), (None, True, True), (40, False, False), (None, False, True)])
def test_the_normalized_correlation_function_of_several_series_is_pymbars(timeseries, name, N_max, norm, truncate):
    A = CORRELATION_SETS[name]
    B = [a[::-1] + 0.3 for a in A]
    for Bs in [None, B]:
        ours = q_pymbar.normalizedFluctuationCorrelationFunctionMultiple(A, Bs, N_max, norm, truncate)
        theirs = timeseries.normalizedFluctuationCorrelationFunctionMultiple(A, Bs, N_max, norm, truncate)
        assert ours.shape == theirs.shape
        # pymbar sums float32 products in float32: errors of 1e-7 of C(0) = 1.
        rtol, atol = (1e-5, 1e-6) if name == "float32" else (1e-9, 1e-12)
        np.testing.assert_allclose(ours, theirs, rtol=rtol, atol=atol)
    assert q_pymbar.normalizedFluctuationCorrelationFunctionMultiple(A)[0] == 1.0
    with pytest.raises(q_pymbar.ParameterError):
        q_pymbar.normalizedFluctuationCorrelationFunctionMultiple(tuple(A))


@pytest.fixture
def pymbar_on_statsmodels_013(timeseries, adjusted_acf, monkeypatch):
    """pymbar with statsmodels' acf taking the keyword pymbar 3.1 passes."""
    import statsmodels.api as sm

    acf = sm.tsa.stattools.acf
    monkeypatch.setattr(
        sm.tsa.stattools, "acf", lambda x, unbiased=False, **kw: acf(x, adjusted=unbiased, **kw)
    )
    return timeseries


@pytest.mark.parametrize("name", ["transient", "far transient", "late transient", "white noise", "random walk"])
@pytest.mark.parametrize("bs_nodes", [5, 10])
def test_the_binary_search_for_equilibration_is_pymbars(pymbar_on_statsmodels_013, name, bs_nodes):
    x = EQUILIBRATION[name]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", FutureWarning)  # pymbar's memsafe=True
        theirs = pymbar_on_statsmodels_013.detectEquilibration_binary_search(x, bs_nodes)
    ours = q_pymbar.detectEquilibration_binary_search(x, bs_nodes)
    assert ours[0] == theirs[0] and type(ours[0]) is type(theirs[0])
    assert_close(ours[1:], theirs[1:], rtol=1e-8)
    assert q_pymbar.detect_equilibration_binary_search(np.full(20, 1.0)) == (0, 1, 20)
    with pytest.raises(AssertionError):
        q_pymbar.detect_equilibration_binary_search(x, 4)


MULTIPLE = {
    "unequal lengths": [ar1(n, 0.9, 30 + n) for n in (300, 1200, 50, 800)],
    "rows": ar1(600, 0.8, 31, (4,)).T.copy(),
    "one series": ar1(900, 0.95, 32),
    "short and long": [ar1(5, 0.5, 33), ar1(2000, 0.99, 34)],
    "with a constant one": [ar1(500, 0.9, 35), np.full(400, 0.7)],
}


@pytest.mark.parametrize("name", MULTIPLE)
@pytest.mark.parametrize("fast", [False, True])
def test_statistical_inefficiency_multiple_is_pymbars(timeseries, name, fast):
    ours_g, ours_ct = q_pymbar.statistical_inefficiency_multiple(
        MULTIPLE[name], fast=fast, return_correlation_function=True
    )
    theirs_g, theirs_ct = timeseries.statisticalInefficiencyMultiple(
        MULTIPLE[name], fast=fast, return_correlation_function=True
    )
    assert_close(ours_g, theirs_g, rtol=1e-10)
    assert [t for t, _ in ours_ct] == [t for t, _ in theirs_ct]
    assert_close([C for _, C in ours_ct], [C for _, C in theirs_ct], rtol=1e-9)
    assert_close(
        q_pymbar.statistical_inefficiency_multiple(MULTIPLE[name], fast=fast), theirs_g, rtol=1e-10
    )
    assert type(ours_g) is type(theirs_g)


def test_a_constant_process_gives_pymbars_nan_and_warning(timeseries):
    ours = outcome(q_pymbar.statistical_inefficiency_multiple, [np.full(30, 2.0), np.full(20, 2.0)])
    theirs = outcome(timeseries.statisticalInefficiencyMultiple, [np.full(30, 2.0), np.full(20, 2.0)])
    assert math.isnan(ours[0]) and math.isnan(theirs[0]) and ours[1:] == theirs[1:]


EQUILIBRATION = {
    **{
        name: SERIES[name]
        for name in [
            "white noise",
            "ar1 0.5",
            "five values",
            "random walk",
            "periodic",
            "not a number",
            "constant of exact mean",
            "constant of inexact mean",
            "float32",
            "integers",
        ]
    },
    "transient": SERIES["transient"][:800],
    "far transient": with_transient(600, 0.9, 40, 100, 500.0),
    "late transient": with_transient(400, 0.5, 41, 250, 3.0),
    "constant tail": np.concatenate([ar1(150, 0.8, 42), np.full(120, 0.3)]),
    "constant tail of exact mean": np.concatenate([ar1(150, 0.8, 43), np.full(60, 1.5)]),
    "two values": np.array([2.0, 1.0]),
    "three values": np.array([2.0, 1.0, 2.5]),
    "one value": np.array([4.0]),
    # A new, nearly constant level far from the mean of the last half.
    "tail far from the reference": np.concatenate(
        [ar1(200, 0.0, 44), np.zeros(200), 1 + 1e-9 * ar1(200, 0.0, 45)]
    ),
}


@pytest.mark.parametrize("name", EQUILIBRATION)
@pytest.mark.parametrize("fast, nskip", [(True, 1), (False, 1), (True, 7)])
def test_detect_equilibration_is_pymbars(timeseries, name, fast, nskip):
    x = EQUILIBRATION[name]
    ours = outcome(q_pymbar.detect_equilibration, x, fast=fast, nskip=nskip)
    theirs = outcome(timeseries.detectEquilibration, x, fast=fast, nskip=nskip)
    assert ours[1:] == theirs[1:]
    assert [type(v) for v in ours[0]] == [type(v) for v in theirs[0]]
    t0, g, neff = ours[0]
    assert t0 == theirs[0][0]
    np.testing.assert_array_equal([g, neff], theirs[0][1:])  # float32: the same values


@pytest.mark.parametrize(
    "name", ["transient", "far transient", "late transient", "constant tail", "integers", "random walk"]
)
@pytest.mark.parametrize("fast", [True, False])
def test_every_start_shares_its_sums_and_gets_a_restarts_inefficiency(timeseries, name, fast):
    x = EQUILIBRATION[name]
    x = x[:400] if len(x) > 400 else x
    constant_from = len(x) - int(np.argmax(x[::-1] != x[-1]))
    ours = _compat.equilibration_inefficiencies(x.astype(np.float64), 1, constant_from, fast, 3.0)
    theirs = [timeseries.statisticalInefficiency(x[s:], fast=fast) for s in range(len(ours))]
    assert_close(ours, theirs, rtol=1e-10)


def test_detect_equilibration_fails_as_pymbar_does(timeseries):
    for args in [
        (np.zeros(0),),
        (np.arange(10.0), True, 0),
        (np.arange(10.0), True, 1.5),
        (np.arange(10.0), True, -2),
        (np.arange(10.0), True, 2**63),
    ]:
        ours, theirs = outcome(q_pymbar.detect_equilibration, *args), outcome(
            timeseries.detectEquilibration, *args
        )
        assert ours[1:] == theirs[1:]
        assert ours[0] == theirs[0]


@pytest.mark.parametrize("dtype", [np.float64, np.float32, np.int16, np.float16])
def test_the_mean_of_a_constant_tail_is_numpys(dtype):
    for value in [0.1, 0.3, 1 / 3, 7.7, -123.456]:
        means = q_pymbar._constant_means(np.asarray(value).astype(dtype), np.dtype(dtype))
        for n in [*range(1, 300), 1000, 8192, 8193, 20011, 50000]:
            expected = np.full(n, value).astype(dtype).mean()
            assert means.mean(n) == expected and type(means.mean(n)) is type(expected), (value, n)


@pytest.mark.parametrize(
    "g, conservative",
    [
        (None, False),
        (None, True),
        (2.5, False),
        (2.5, True),
        (np.float32(2.3), False),
        (1.0, False),
        (7.9, True),
        (0.5, False),
        (0, False),
    ],
)
def test_subsample_correlated_data_takes_pymbars_indices(timeseries, g, conservative):
    x = SERIES["ar1 0.5"][:300]
    ours = outcome(q_pymbar.subsample_correlated_data, x, g=g, conservative=conservative)
    theirs = outcome(timeseries.subsampleCorrelatedData, x, g=g, conservative=conservative)
    assert ours[1:] == theirs[1:]
    assert ours[0] == theirs[0] and type(ours[0]) is type(theirs[0])


def test_what_pymbar_gets_wrong_is_a_clear_error_here():
    assert q_pymbar.detect_equilibration(list(SERIES["ar1 0.5"][:50])) == q_pymbar.detect_equilibration(
        SERIES["ar1 0.5"][:50]
    )
    assert q_pymbar.statistical_inefficiency_multiple([[1.0, 2.0, 3.0], [3.0, 2.0, 1.0, 5.0]]) >= 1
    for call in [
        lambda: q_pymbar.statistical_inefficiency_multiple([]),
        lambda: q_pymbar.statistical_inefficiency(np.zeros((3, 3))),
    ]:
        with pytest.raises(ValueError):
            call()
    for bad in [None, "text", np.array([1j, 2, 3])]:
        with pytest.raises(TypeError, match="real numbers"):
            q_pymbar.statistical_inefficiency(bad)
    for x in [SERIES["ar1 0.9"], LONG_WALK]:  # the exact sums' way and the FFT's
        for call in [
            lambda: q_pymbar.statistical_inefficiency(x, mintime="3"),
            lambda: q_pymbar.statistical_inefficiency(x, mintime="3", fft=True),
            lambda: q_pymbar.statistical_inefficiency_fft(x, mintime="3"),
        ]:
            with pytest.raises(TypeError, match="mintime must be a real number"):
                call()
    for conservative in [False, True]:  # pymbar's loop never ends, or no index
        with pytest.raises(ValueError, match="at least 1"):
            q_pymbar.subsample_correlated_data(SERIES["ar1 0.5"], g=-1.0, conservative=conservative)
    assert issubclass(q_pymbar.ParameterError, ValueError)


@pytest.mark.parametrize("module", [q_emcee, q_pymbar])
def test_the_type_stubs_give_every_public_name_with_its_parameters(module):
    stub = ast.parse(Path(module.__file__).with_suffix(".pyi").read_text())
    functions = {
        n.name: [a.arg for a in n.args.args] for n in stub.body if isinstance(n, ast.FunctionDef)
    }
    classes = {n.name for n in stub.body if isinstance(n, ast.ClassDef)}
    aliases = {n.targets[0].id: n.value.id for n in stub.body if isinstance(n, ast.Assign)}
    assert set(functions) | classes | set(aliases) == set(module.__all__)
    for name, parameters in functions.items():
        assert list(inspect.signature(getattr(module, name)).parameters) == parameters, name
    for alias, name in aliases.items():
        assert getattr(module, alias) is getattr(module, name)
