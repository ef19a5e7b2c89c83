# quorv.gamma_method and derived_gamma_method against the same formulas written with numpy's FFT, scipy's incomplete gamma function and the program; their forms of input, results and errors.
import math
import subprocess
import threading

import numpy as np
import pytest
from conftest import EXAMPLES, same_bits
from scipy import signal, special

import quorv

# The fields of gamma_result but its table, as the field table names them.
FIELDS = [name for name, kind, _ in quorv._core._result_fields["gamma_result"] if kind != "array"]


def field(r, name):
    """A field of a gamma_result, its verdict as the mask that gamma_results hold."""
    if name == "verdict":
        return np.uint32(sum(1 << quorv.gamma_reasons.index(word) for word in r.verdict))
    return getattr(r, name)


def figures(r):
    return [field(r, name) for name in FIELDS] + list(r.autocorrelation)


def ar1(seed, n, rho, offset=0.0):
    rng = np.random.default_rng(seed)
    scale = math.sqrt(1 - rho * rho)
    noise = rng.standard_normal(n)
    noise[0] /= scale
    return offset + signal.lfilter([scale], [1.0, -rho], noise)


def fft_gamma_method(f, observables, S=1.5, gradient=None):
    """The Gamma-method as its definition reads, Gamma(t) from each replica's FFT."""
    replicas = [[np.asarray(r, float) for r in obs] for obs in observables]
    lengths = np.array([len(r) for r in replicas[0]])
    N, R = lengths.sum(), len(lengths)
    w_max = lengths.min() // 2
    abar = np.array([np.concatenate(obs).mean() for obs in replicas])
    abar_r = np.array([[r.mean() for r in obs] for obs in replicas]).T
    if gradient is None:
        gradient = np.zeros(len(abar))
        for a, obs in enumerate(replicas):
            h = math.sqrt(np.mean((np.concatenate(obs) - abar[a]) ** 2) / N) / 2
            if h:
                e = np.eye(len(abar))[a] * h
                gradient[a] = (f(abar + e) - f(abar - e)) / (2 * h)
    gamma = np.zeros(w_max + 1)
    for r in range(R):
        d = sum(g * (obs[r] - m) for g, obs, m in zip(gradient, replicas, abar))
        size = 1 << (2 * len(d)).bit_length()
        spectrum = np.fft.rfft(d, size)
        gamma += np.fft.irfft(spectrum * spectrum.conj(), size)[: w_max + 1]
    gamma /= N - R * np.arange(w_max + 1)
    tau_int = (gamma[0] + 2 * np.cumsum(gamma[1:])) / (2 * gamma[0])
    W, found = w_max, False
    for w in range(1, w_max + 1):
        t = tau_int[w - 1]
        if t <= 0.5 and w == 1:  # anticorrelated: the negative pairs while C stays positive
            k, c = 1, gamma[0]
            while 2 * k <= w_max and gamma[2 * k - 1] + gamma[2 * k] < 0 and c + 2 * (gamma[2 * k - 1] + gamma[2 * k]) > 0:
                c += 2 * (gamma[2 * k - 1] + gamma[2 * k])
                k += 1
            W, found = 2 * (k - 1), 2 * k <= w_max
            break
        if t <= 0.5:
            W, found = w - 1, True
            break
        tau_w = S / math.log((2 * t + 1) / (2 * t - 1))
        if math.exp(-w / tau_w) - tau_w / math.sqrt(w * N) < 0:
            W, found = w, True
            break
    gamma = gamma[: W + 1]
    gamma = gamma + (gamma[0] + 2 * gamma[1:].sum()) / N
    C = gamma[0] + 2 * gamma[1:].sum()
    tau = C / gamma[0]
    value = f(abar)
    q = math.nan
    if R >= 2:
        f_r = np.array([f(m) for m in abar_r])
        Fb = (lengths * f_r).sum() / N
        value = (R * value - Fb) / (R - 1)
        q = special.gammaincc((R - 1) / 2, (lengths * (f_r - Fb) ** 2).sum() / C / 2)
    sigma = math.sqrt(C / N)
    return dict(value=value, error=sigma, error_of_error=sigma * math.sqrt((W + 0.5) / N),
                correlation_time=tau, correlation_time_error=2 * tau * math.sqrt((W + 0.5 - tau / 2) / N),
                window=W, window_found=found,
                long_enough=N >= 5 * (tau + 4 * tau * math.sqrt((W + 0.5 - tau / 2) / N)), count=N, replicas=R,
                q_value=q, tail=0.0, autocorrelation=gamma / gamma[0])


def assert_matches(result, expected, rel=1e-9):
    for name in [f for f in FIELDS if f != "verdict"] + ["autocorrelation"]:
        got, want = getattr(result, name), expected[name]
        if name in ("window", "window_found", "long_enough", "count", "replicas"):
            assert got == want, name
        elif name == "q_value" and math.isnan(want):
            assert math.isnan(got)
        else:
            assert got == pytest.approx(want, rel=rel, abs=1e-13), name


def identity(m):
    return m[0]


CASES = {
    "one chain": [ar1(1, 20000, 0.9, 3.0)],
    "rho 0.99": [ar1(2, 50000, 0.99)],
    "replicas of one length": [np.stack([ar1(3, 4000, 0.8), ar1(4, 4000, 0.8)])],
    "replicas of different lengths": [[ar1(5, 3000, 0.9), ar1(6, 1200, 0.9), ar1(7, 5000, 0.9)]],
}


@pytest.mark.parametrize("case", CASES)
def test_one_observable_against_the_fft_formulas(case):
    (values,) = CASES[case]
    replicas = list(values) if isinstance(values, list) or values.ndim == 2 else [values]
    assert_matches(quorv.gamma_method(values), fft_gamma_method(identity, [replicas], gradient=[1.0]))


@pytest.mark.parametrize("S", [0.5, 1.0, 3.0])
def test_S_against_the_fft_formulas(S):
    x = ar1(8, 8000, 0.9)
    assert_matches(quorv.gamma_method(x, S=S), fft_gamma_method(identity, [[x]], S=S, gradient=[1.0]))


def test_a_ratio_of_correlated_means_against_the_fft_formulas():
    a = [ar1(9, 6000, 0.9, 2.0), ar1(10, 4000, 0.9, 2.0)]
    b = [0.5 * x + ar1(11 + k, len(x), 0.5, 3.0) for k, x in enumerate(a)]
    ratio = lambda m: m[0] / m[1]  # noqa: E731
    assert_matches(quorv.derived_gamma_method(ratio, [a, b]), fft_gamma_method(ratio, [a, b]))
    gradient = [0.3, -0.2]
    assert_matches(quorv.derived_gamma_method(ratio, [a, b], gradient=gradient),
                   fft_gamma_method(ratio, [a, b], gradient=gradient))


def test_q_value_is_scipys_upper_incomplete_gamma():
    rng = np.random.default_rng(12)
    for R in (2, 3, 7, 40):
        replicas = [ar1(100 + r, 500, 0.5, offset=rng.normal(0, 0.05)) for r in range(R)]
        r = quorv.gamma_method(replicas)
        lengths = np.array([len(x) for x in replicas])
        means = np.array([x.mean() for x in replicas])
        Fb = (lengths * means).sum() / lengths.sum()
        C = r.error ** 2 * lengths.sum()
        chi2 = (lengths * (means - Fb) ** 2).sum() / C
        assert r.q_value == pytest.approx(special.gammaincc((R - 1) / 2, chi2 / 2), rel=1e-12)


def test_replicas_whose_means_disagree_are_in_the_verdict():
    # Q below 0.01: replicas further apart than the error allows (a slow mode
    # frozen within each, which no window of theirs can see).
    for shift, flagged in [(0.0, False), (0.4, True)]:
        replicas = [ar1(200 + r, 2000, 0.5) for r in range(4)]
        replicas[3] = replicas[3] + shift
        r = quorv.gamma_method(replicas)
        assert (r.q_value < 0.01) == flagged and ("replicas disagree" in r.verdict) == flagged
        streamed = quorv.gamma_method([quorv.Accumulator(100).add(x) for x in replicas])
        assert ("replicas disagree" in streamed.verdict) == flagged
    assert "replicas disagree" not in quorv.gamma_method(np.concatenate(replicas)).verdict  # one chain: no Q


def test_the_forms_of_the_same_replicas_give_the_same_bits():
    x = ar1(13, 3000, 0.9)
    rows = x.reshape(3, 1000)
    two_d = figures(quorv.gamma_method(rows))
    for form in ([r for r in rows], [r.tolist() for r in rows], tuple(rows), rows.astype(">f8"),
                 np.asfortranarray(rows)):
        assert same_bits(figures(quorv.gamma_method(form)), two_d)
    one = figures(quorv.gamma_method(x))
    for form in (x.tolist(), x[::-1].copy()[::-1], np.repeat(x, 2)[::2], [x]):
        assert same_bits(figures(quorv.gamma_method(form)), one)


def test_f_called_from_the_library_gives_its_bits():
    a = [ar1(14, 2000, 0.7), ar1(15, 2500, 0.7)]
    assert same_bits(figures(quorv.derived_gamma_method(identity, [a], gradient=[1.0])),
                     figures(quorv.gamma_method(a)))
    calls = []
    quorv.derived_gamma_method(lambda m: calls.append(m.copy()) or m[0] * m[1], [a, a])
    assert len(calls) == 1 + 2 * 2 + 2  # f(abar), the gradient, each replica
    assert all(isinstance(m, np.ndarray) and m.dtype == np.float64 and m.shape == (2,) for m in calls)


def test_the_program_prints_the_figures_of_the_module(program):
    x = np.loadtxt(EXAMPLES / "ar1_rho09.txt")
    r = quorv.gamma_method(x)
    assert r.verdict == ()
    line = "value: %.8g  error: %.8g +- %.2g  tau: %.8g +- %.2g  window: %d  N/tau: %.4g  verdict: ok\n" % (
        r.value, r.error, r.error_of_error, r.correlation_time, r.correlation_time_error,
        r.window, r.count / r.correlation_time)
    done = subprocess.run([program, "--gamma"], input=(EXAMPLES / "ar1_rho09.txt").read_text(),
                          capture_output=True, text=True)
    assert (done.stdout, done.stderr, done.returncode) == (line, "", 0)


def test_known_cases_and_verdicts():
    constant = quorv.gamma_method(np.full(100, 2.5))
    assert (constant.value, constant.error, constant.correlation_time, constant.window) == (2.5, 0.0, 1.0, 0)
    assert list(constant.autocorrelation) == [1.0]
    assert constant.verdict == ()
    alternating = quorv.gamma_method(np.tile([1.0, -1.0], 50))
    assert alternating.window == 0 and alternating.error == math.sqrt(1.01 / 100)
    ramps = quorv.gamma_method(np.tile(np.arange(1.0, 21.0), (10, 1)))
    assert (ramps.window, ramps.window_found) == (10, False)
    assert ramps.verdict == ("no window found", "short replicas")
    short = quorv.gamma_method(ar1(16, 60, 0.99))
    assert short.window_found and not short.long_enough and "too short" in short.verdict
    with_nan = quorv.gamma_method([1.0, 2.0, math.nan, 4.0])
    assert all(math.isnan(v) for v in (with_nan.value, with_nan.error, with_nan.correlation_time))
    assert not with_nan.window_found and "error not a number" in with_nan.verdict
    assert quorv.gamma_method(np.arange(30.0) % 7, window=3).verdict == ("window given",)
    assert quorv.gamma_reasons[5] == "slow mode" and len(quorv.gamma_reasons) == 10


def test_tau_exp_adds_the_tail_and_its_options_are_checked():
    x = ar1(3, 20000, 0.5) + 0.3 * ar1(4, 20000, 0.99)
    plain, tail = quorv.gamma_method(x), quorv.gamma_method(x, tau_exp=99.5)
    assert plain.tail == 0 and tail.tail > 0
    assert tail.correlation_time > plain.correlation_time
    assert quorv.derived_gamma_method(identity, [x], tau_exp=99.5, n_sigma=2.0).tail > 0
    for bad in (0.0, -1.0, math.inf, math.nan):
        with pytest.raises(ValueError):
            quorv.gamma_method(x, tau_exp=bad)
    with pytest.raises(ValueError):
        quorv.gamma_method(x, tau_exp=10.0, n_sigma=-1.0)
    with pytest.raises(TypeError):
        quorv.gamma_method(x, tau_exp="10")


@pytest.mark.parametrize(
    "call",
    [
        lambda: quorv.gamma_method([[1.0, 2.0], [3.0]]),
        lambda: quorv.gamma_method([[1.0, 2.0], []]),
        lambda: quorv.gamma_method(np.ones((0, 5))),
        lambda: quorv.gamma_method(np.ones((3, 1, 2))),
        lambda: quorv.gamma_method([np.ones((2, 2)), np.ones((2, 2))]),
        lambda: quorv.gamma_method(np.arange(10.0), S=-1),
        lambda: quorv.gamma_method(np.arange(10.0), S=math.inf),
        lambda: quorv.gamma_method(np.arange(10.0), window=6),
        lambda: quorv.gamma_method(np.arange(10.0), window=-1),
        lambda: quorv.derived_gamma_method(identity, [np.arange(10.0), np.arange(9.0)]),
        lambda: quorv.derived_gamma_method(identity, [np.ones((2, 5)), np.ones(10)]),
        lambda: quorv.derived_gamma_method(identity, []),
        lambda: quorv.derived_gamma_method(identity, [np.arange(10.0)], gradient=[1.0, 2.0]),
        lambda: quorv.derived_gamma_method(identity, [np.arange(10.0)], gradient=[[1.0]]),
    ],
    ids=["replica of one value", "empty replica", "no replica", "3-d of replicas of one value", "2-d replica",
         "S negative", "S infinite", "window past W_max", "window negative", "lengths differ",
         "shapes differ", "no observable", "gradient too long", "gradient 2-d"],
)
def test_mistakes_are_value_errors(call):
    with pytest.raises(ValueError):
        call()


@pytest.mark.parametrize("values", [[], [1.0]])
def test_one_chain_of_fewer_than_two_values_is_not_enough_data(values):
    with pytest.raises(ValueError, match="^not enough data$"):
        quorv.gamma_method(values)
    with pytest.raises(ValueError, match="^not enough data$"):
        quorv.derived_gamma_method(identity, [values, values])


@pytest.mark.parametrize(
    "call",
    [
        lambda: quorv.gamma_method(None),
        lambda: quorv.gamma_method(["1.0", "2.0"]),
        lambda: quorv.gamma_method(np.ones(5) * 1j),
        lambda: quorv.gamma_method([object(), object()]),
        lambda: quorv.gamma_method(np.arange(10.0), S="1.5"),
        lambda: quorv.gamma_method(np.arange(10.0), window=2.5),
        lambda: quorv.gamma_method(np.arange(10.0), S=True),
        lambda: quorv.gamma_method(np.ones(10, dtype=bool)),
        lambda: quorv.derived_gamma_method("f", [np.arange(10.0)]),
        lambda: quorv.derived_gamma_method(identity, np.arange(10.0)[0]),
        lambda: quorv.derived_gamma_method(lambda m: "1", [np.arange(10.0)]),
        lambda: quorv.derived_gamma_method(lambda m: 1j, [np.arange(10.0)]),
        lambda: quorv.derived_gamma_method(lambda m: None, [np.arange(10.0)]),
        lambda: quorv.derived_gamma_method(identity, [np.arange(10.0)], gradient=["1"]),
    ],
    ids=["None", "strings", "complex", "objects", "S text", "window float", "S boolean", "booleans",
         "f not callable",
         "observables a number", "f gives text", "f gives complex", "f gives None", "gradient text"],
)
def test_what_is_not_a_real_number_is_a_type_error(call):
    with pytest.raises(TypeError):
        call()


def test_what_f_raises_passes_through():
    def failing(m):
        raise ZeroDivisionError("f failed")

    with pytest.raises(ZeroDivisionError, match="f failed"):
        quorv.derived_gamma_method(failing, [np.arange(10.0), np.arange(10.0)])


def test_results_are_read_only_with_a_repr_and_documentation():
    r = quorv.gamma_method(ar1(17, 1000, 0.5))
    with pytest.raises(AttributeError):
        r.error = 0.0
    assert isinstance(r.autocorrelation, np.ndarray) and not r.autocorrelation.flags.writeable
    with pytest.raises(ValueError):
        r.autocorrelation[0] = 2.0
    assert len(r.autocorrelation) == r.window + 1 and r.autocorrelation[0] == 1.0
    text = repr(r)
    assert text.startswith("gamma_result(value=") and all(f"{name}=" in text for name in FIELDS + ["autocorrelation"])
    assert quorv.gamma_result.__module__ == "quorv"
    properties = [v for k, v in vars(quorv.gamma_result).items() if isinstance(v, property)]
    assert len(properties) == len(FIELDS) + 1 and all(p.__doc__ for p in properties)
    for function in (quorv.gamma_method, quorv.derived_gamma_method):
        assert "Wolff" in function.__doc__ and "Raises" in function.__doc__


def test_calls_from_many_threads_with_python_functions_give_the_single_thread_results():
    a = [ar1(18, 30000, 0.9, 4.0), ar1(19, 20000, 0.9, 4.0)]
    ratio = lambda m: m[0] / (m[1] + 1)  # noqa: E731
    expected = [figures(quorv.gamma_method(a)), figures(quorv.derived_gamma_method(ratio, [a, a]))]
    results = [None] * 8

    def work(slot):
        results[slot] = figures(quorv.gamma_method(a) if slot % 2 == 0 else quorv.derived_gamma_method(ratio, [a, a]))

    threads = [threading.Thread(target=work, args=(slot,)) for slot in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert all(same_bits(results[slot], expected[slot % 2]) for slot in range(8))


def series_of_chains(shape, seed):
    """AR(1) chains whose correlation differs from series to series; one series
    constant, one with a nan."""
    rng = np.random.default_rng(seed)
    rho = rng.uniform(0, 0.95, shape[:-2])
    x = np.empty(shape)
    for index in np.ndindex(shape[:-2]):
        for c in range(shape[-2]):
            x[index + (c,)] = ar1(int(rng.integers(1 << 30)), shape[-1], rho[index])
    x.reshape((-1,) + shape[-2:])[1] = 2.5
    x.reshape((-1,) + shape[-2:])[2, 0, 7] = math.nan
    return x


@pytest.mark.parametrize("options", [{}, {"S": 2.5}, {"window": 9}, {"tau_exp": 20.0, "n_sigma": 2.0}])
def test_an_array_of_many_series_gives_the_bits_of_one_call_per_series(options):
    x = series_of_chains((3, 5, 4, 300), seed=20)
    fields = FIELDS
    expected = {f: np.array([field(quorv.gamma_method(x[i], **options), f) for i in np.ndindex(3, 5)]).reshape(3, 5)
                for f in fields}
    sampler = np.moveaxis(x, (-2, -1), (0, 1))  # (chain, draw, ...) as samplers write, the default, read in place
    for threads in (1, 2, 7):
        for r in (quorv.gamma_method(x, chain_axis=-2, draw_axis=-1, threads=threads, **options),
                  quorv.gamma_method(sampler, threads=threads, **options)):
            assert isinstance(r, quorv.gamma_results) and r._fields == tuple(fields)
            for f in fields:
                values = getattr(r, f)
                assert values.shape == (3, 5) and not values.flags.writeable
                assert values.dtype == expected[f].dtype and same_bits(values, expected[f]), (threads, f)
    one_chain = quorv.gamma_method(x[:, :, :1], chain_axis=-2, draw_axis=-1, **options)
    assert same_bits(one_chain.error[2, 3], quorv.gamma_method(x[2, 3, 0], **options).error)
    assert quorv.gamma_method(x[:0], chain_axis=-2, draw_axis=-1).value.shape == (0, 5)
    assert same_bits(figures(quorv.gamma_method(x[0, 0].T.copy(), chain_axis=1, draw_axis=0)),
                     figures(quorv.gamma_method(x[0, 0])))


@pytest.mark.parametrize(
    "call,error,message",
    [
        (lambda: quorv.gamma_method(np.ones((2, 3, 9)), chain_axis=1), ValueError, "same axis"),
        (lambda: quorv.gamma_method(np.ones((2, 3, 9)), draw_axis=3), ValueError, "draw_axis 3 is out of bounds"),
        (lambda: quorv.gamma_method(np.ones((2, 3, 9)), chain_axis=0.0), TypeError, "chain_axis must be an integer"),
        (lambda: quorv.gamma_method(np.ones((3, 9)), chain_axis=2), ValueError, "chain_axis 2 is out of bounds"),
        (lambda: quorv.gamma_method(np.ones(9), draw_axis=0), ValueError, "two or more dimensions"),
        (lambda: quorv.gamma_method(np.ones((3, 0, 2))), ValueError, "^values has no draws"),
        (lambda: quorv.gamma_method(np.ones((1, 1, 2))), ValueError, "^not enough data$"),
        (lambda: quorv.gamma_method(np.ones((2, 3, 9)), S=-1), ValueError, "S must be"),
        (lambda: quorv.gamma_method(np.ones((3, 9, 0)), window=5), ValueError, "W_max = 4"),
        (lambda: quorv.gamma_method(np.ones((2, 3, 9)), S="1"), TypeError, "S must be a real number"),
        (lambda: quorv.gamma_method(np.ones((2, 3, 9)), threads=0), ValueError, "threads must be a positive"),
        (lambda: quorv.gamma_method(np.ones(9), threads=0), ValueError, "threads must be a positive"),
        (lambda: quorv.gamma_method(np.ones((2, 3, 9), dtype=bool)), TypeError, "^values must be an array of real numbers"),
    ],
)
def test_the_mistakes_of_a_call_on_many_series_are_clear_errors(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_xarray_gives_a_dataset_of_the_fields():
    xarray = pytest.importorskip("xarray", reason="xarray is not installed (Debian: python3-xarray)")
    import quorv.xarray as qx

    x = series_of_chains((6, 4, 200), seed=21)
    data = xarray.DataArray(np.moveaxis(x, 0, -1), dims=("chain", "draw", "parameter"))
    r, d = quorv.gamma_method(x, S=2.0, chain_axis=-2, draw_axis=-1), qx.gamma_method(data, S=2.0, threads=2)
    assert tuple(d.data_vars) == quorv.gamma_results._fields
    for f in quorv.gamma_results._fields:
        assert d[f].dims == ("parameter",) and same_bits(d[f].values, getattr(r, f)), f
