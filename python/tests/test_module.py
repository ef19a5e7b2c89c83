# The module's own contract: the forms of input it takes, its result objects, its errors, its rules for broken input.
import math
import pydoc
import threading
import tracemalloc

import numpy as np
import pytest
from conftest import same_bits

import quorv


def series(n=300, seed=1):
    rng = np.random.default_rng(seed)
    return np.cumsum(rng.standard_normal(n)) * 0.1 + rng.standard_normal(n)


def times(n=300, seed=2):
    return np.cumsum(np.random.default_rng(seed).uniform(0.5, 1.5, n))


# Each analysis as a function of its one or two input arrays, and the
# figures of its result that must match.
ANALYSES = {
    "summarize_series": (
        lambda a, b: quorv.summarize_series(a),
        lambda r: [r.count, r.mean, r.variance, r.plain_error, r.correlation_time,
                   r.corrected_error, r.corrected_error_divisor_n, r.transient, r.positive_run],
    ),
    "autocorrelation": (lambda a, b: quorv.autocorrelation(a), lambda r: r),
    "summarize_uneven_series": (
        lambda a, b: quorv.summarize_uneven_series(b, a),
        lambda r: [r.count, r.mean, r.variance, r.lag_bin_count, r.lag_bin_width, *r.bin_centres,
                   *r.smoothed, r.cutoff, r.effective_points, r.corrected_error, r.transient],
    ),
    "plain_histogram": (lambda a, b: quorv.plain_histogram(a), lambda r: [*r.centres, *r.densities]),
    "weighted_histogram": (
        lambda a, b: quorv.weighted_histogram(a, b),
        lambda r: [*r.centres, *r.densities],
    ),
}

# Other forms of the same numbers: each must give the bits of the
# contiguous float64 array it converts to.
FORMS = {
    "strided view": lambda x: np.repeat(x, 2)[::2],
    "reversed view": lambda x: x[::-1].copy()[::-1],
    "list": lambda x: x.tolist(),
    "tuple": lambda x: tuple(x.tolist()),
    "big-endian": lambda x: x.astype(">f8"),
    "column of a Fortran array": lambda x: np.asfortranarray(np.stack([x, x], axis=1))[:, 0],
}


@pytest.mark.parametrize("form", FORMS)
@pytest.mark.parametrize("analysis", ANALYSES)
def test_every_form_of_the_same_values_gives_the_same_bits(analysis, form):
    run, figures = ANALYSES[analysis]
    a, b = series(), times()
    expected = figures(run(a, b))
    assert same_bits(figures(run(FORMS[form](a), FORMS[form](b))), expected)


@pytest.mark.parametrize("analysis", ANALYSES)
def test_float32_and_integers_are_taken_as_doubles(analysis):
    run, figures = ANALYSES[analysis]
    a32, b32 = series().astype(np.float32), times().astype(np.float32)
    assert same_bits(figures(run(a32, b32)), figures(run(a32.astype(float), b32.astype(float))))
    ints = np.arange(1, 50) % 7 + 1
    assert same_bits(figures(run(ints, np.cumsum(ints))),
                     figures(run(ints.astype(float), np.cumsum(ints).astype(float))))


@pytest.mark.parametrize("analysis", ANALYSES)
def test_empty_and_single_values_are_not_enough_data(analysis):
    run, _ = ANALYSES[analysis]
    for n in (0, 1):
        with pytest.raises(ValueError, match="^not enough data$"):
            run(np.ones(n), np.arange(n, dtype=float) + 1.0)


# summarize_series and autocorrelation take many series along the last axis
# (test_chains.py): only a scalar is refused there.
@pytest.mark.parametrize(
    "analysis,shape",
    [(a, shape) for a in ANALYSES for shape in [(10, 2), (2, 10), (1, 10), (2, 3, 4), ()]
     if shape == () or a not in ("summarize_series", "autocorrelation")],
)
def test_an_input_of_other_than_one_dimension_is_refused(analysis, shape):
    run, _ = ANALYSES[analysis]
    other = np.ones(shape)
    with pytest.raises(ValueError, match="one-dimensional array, not %d-dimensional" % len(shape)):
        run(other, other)


@pytest.mark.parametrize(
    "call",
    [
        lambda: quorv.summarize_uneven_series([1.0, 2.0, 3.0], [1.0, 2.0]),
        lambda: quorv.weighted_histogram([1.0, 2.0, 3.0], [1.0, 2.0]),
        lambda: quorv.autocorrelation([1.0, 2.0, 3.0], 3),
        lambda: quorv.autocorrelation([1.0, 2.0, 3.0], -1),
    ],
    ids=["uneven lengths", "histogram lengths", "max_lag n", "max_lag -1"],
)
def test_arguments_out_of_range_are_value_errors(call):
    with pytest.raises(ValueError):
        call()


# What is not an array of real numbers, and the type the message names.
NOT_REAL = [
    (None, "None"),
    ("1.5", "str"),
    (b"1.5", "bytes"),
    (["1.0", "x"], "str"),
    ([1.0, 2.0 + 1.0j, 3.0], "complex128"),
    (np.arange(4.0) + 0j, "complex128"),
    (np.array([True, False, True]), "bool"),
    (object(), "object"),
    ({1.0: 2.0}, "dict"),
    ([1.0, None, 3.0], "object"),
]


@pytest.mark.parametrize("bad,named", NOT_REAL, ids=[named for _, named in NOT_REAL])
@pytest.mark.parametrize("analysis", ANALYSES)
def test_what_is_not_an_array_of_real_numbers_is_a_type_error_naming_the_argument(analysis, bad, named):
    run, _ = ANALYSES[analysis]
    good = np.arange(1.0, 7.0)
    for first, second, argument in [(bad, good, "values"), (good, bad, "errors")]:
        if analysis in ("summarize_series", "autocorrelation", "plain_histogram") and argument == "errors":
            continue
        if analysis == "summarize_uneven_series":  # run(a, b) passes b as the times
            argument = "times" if argument == "errors" else "values"
        with pytest.raises(TypeError) as raised:
            run(first, second)
        assert str(raised.value) == f"{argument} must be an array of real numbers, not {named}"


@pytest.mark.parametrize("max_lag,named", [(1.0, "float"), ("2", "str"), (True, "bool"), ([1], "list")])
def test_a_max_lag_that_is_not_an_integer_is_a_short_type_error(max_lag, named):
    with pytest.raises(TypeError) as raised:
        quorv.autocorrelation(np.arange(1000.0), max_lag)
    assert str(raised.value) == f"max_lag must be an integer or None, not {named}"


def test_a_max_lag_may_be_any_integer_type():
    x = np.arange(1.0, 7.0)
    assert same_bits(quorv.autocorrelation(x, np.int32(2)), quorv.autocorrelation(x, 2))
    with pytest.raises(ValueError):
        quorv.autocorrelation(x, 10**30)


def test_the_documented_series_of_six_values():
    s = quorv.summarize_series(np.arange(1.0, 7.0))
    assert (s.count, s.mean, s.variance, s.transient, s.positive_run) == (6, 3.5, 3.5, 1.0, 2)
    assert s.correlation_time == pytest.approx(631 / 175, rel=1e-15)
    assert s.corrected_error == pytest.approx(math.sqrt(631 / 250), rel=1e-15)
    assert s.corrected_error_divisor_n == pytest.approx(math.sqrt(631 / 300), rel=1e-15)
    assert quorv.autocorrelation(np.arange(1.0, 7.0)) == pytest.approx([1, 24 / 25, 12 / 35], rel=1e-15)
    assert list(quorv.autocorrelation(np.arange(1.0, 7.0), max_lag=0)) == [1.0]


def test_the_documented_uneven_series():
    u = quorv.summarize_uneven_series(np.arange(1.0, 7.0), np.arange(1.0, 7.0))
    assert (u.count, u.lag_bin_count, u.cutoff) == (6, 2, 1)
    assert list(u.bin_centres) == pytest.approx([1 / 3])
    assert list(u.smoothed) == pytest.approx([6 / 7])
    assert u.effective_points == pytest.approx(287 / 102)
    assert u.corrected_error == pytest.approx(math.sqrt(119 / 74))


def test_the_documented_histograms():
    plain = quorv.plain_histogram([0.0, 0.5, 1.0, 1.0])
    assert plain.densities[[0, 19, 39]].tolist() == [10.0, 10.0, 20.0]
    assert plain.densities.sum() == 40.0
    assert plain.centres.tolist() == pytest.approx([(b + 0.5) / 40 for b in range(40)])
    weighted = quorv.weighted_histogram([0.0, 1.0], [1.0, -2.0])
    assert weighted.densities[[0, 39]].tolist() == [32.0, 8.0]


@pytest.mark.parametrize("bad", [float("nan"), float("inf"), -float("inf")])
def test_a_value_that_is_not_finite_makes_every_density_nan(bad):
    values = np.array([0.0, 1.0, bad, 2.0])
    assert np.isnan(quorv.plain_histogram(values).densities).all()
    assert np.isnan(quorv.weighted_histogram(values, np.ones(4)).densities).all()


def test_an_error_that_is_not_a_number_makes_every_bin_that_holds_a_value_nan():
    h = quorv.weighted_histogram(np.arange(4.0), [1.0, float("nan"), 1.0, 1.0])
    held = np.zeros(40, dtype=bool)
    held[[0, 13, 26, 39]] = True
    assert np.isnan(h.densities[held]).all() and (h.densities[~held] == 0).all()


@pytest.mark.parametrize(
    "t",
    [[0.0, 1.0, float("nan"), 3.0, 4.0], [0.0, 1.0, 1.0, 2.0, 3.0], [0.0, 0.0, 0.0, 0.0, 0.0]],
    ids=["time not a number", "equal times", "all times equal"],
)
def test_times_that_give_no_lag_bin_make_neff_nan(t):
    u = quorv.summarize_uneven_series(t, [1.0, 3.0, 2.0, 5.0, 4.0])
    assert math.isnan(u.effective_points) and math.isnan(u.corrected_error)


@pytest.mark.parametrize(
    "call,message",
    [
        (lambda: quorv.summarize_uneven_series([0.0, 2.0, 1.0], [1.0, 2.0, 3.0]), "data not monotonous"),
        (lambda: quorv.weighted_histogram([1.0, 2.0], [1.0, 0.0]), "error cannot be zero for weighting!"),
        (lambda: quorv.weighted_histogram([1.0, 2.0], [-0.0, 1.0]), "error cannot be zero for weighting!"),
    ],
)
def test_the_reports_of_the_program_are_value_errors(call, message):
    with pytest.raises(ValueError) as raised:
        call()
    assert str(raised.value) == message


def test_no_limit_on_the_number_of_values():
    x = series(250_000, seed=3)
    s = quorv.summarize_series(x)
    assert s.count == 250_000 and np.isfinite(s.correlation_time)
    assert quorv.plain_histogram(x).densities.sum() * (x.max() - x.min()) / 40 == pytest.approx(1.0)


def peak_python_allocation(call, values):
    """The largest memory that numpy and the interpreter hold during the call
    beyond what they held before (the library's own buffers are not counted)."""
    tracemalloc.start()
    try:
        tracemalloc.reset_peak()
        before = tracemalloc.get_traced_memory()[0]
        call(values)
        return tracemalloc.get_traced_memory()[1] - before
    finally:
        tracemalloc.stop()


@pytest.mark.parametrize("call", [quorv.summarize_series, quorv.plain_histogram])
def test_a_contiguous_float64_array_is_read_in_place_and_others_are_copied_once(call):
    x = series(200_000, seed=5)
    size = x.nbytes
    assert peak_python_allocation(call, x) < size // 10
    assert size <= peak_python_allocation(call, np.repeat(x, 2)[::2]) < 2 * size
    assert size <= peak_python_allocation(call, x.astype(np.float32)) < 2 * size


def test_the_input_is_left_as_it_was():
    x = series()
    kept = x.copy()
    quorv.summarize_series(x)
    quorv.autocorrelation(x)
    quorv.plain_histogram(x)
    assert same_bits(x, kept)


def test_calls_from_many_threads_at_once_give_the_single_thread_results():
    x = series(60_000, seed=4)
    expected = quorv.summarize_series(x)
    results = [None] * 8

    def work(slot):
        results[slot] = quorv.summarize_series(x)

    threads = [threading.Thread(target=work, args=(slot,)) for slot in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    fields = ANALYSES["summarize_series"][1]
    assert all(same_bits(fields(r), fields(expected)) for r in results)


def test_results_are_read_only_and_tables_are_read_only_numpy_arrays():
    s = quorv.summarize_series([1.0, 2.0, 4.0])
    with pytest.raises(AttributeError):
        s.mean = 0.0
    u = quorv.summarize_uneven_series(times(), series())
    h = quorv.weighted_histogram(series(), times())
    with pytest.raises(AttributeError):
        u.smoothed = np.zeros(3)
    for table in (u.bin_centres, u.smoothed, h.centres, h.densities, quorv.autocorrelation(series())):
        assert isinstance(table, np.ndarray) and table.dtype == np.float64 and table.ndim == 1
        assert not table.flags.writeable
        kept = table.copy()
        with pytest.raises(ValueError, match="read-only"):
            table[0] = 7.0
        with pytest.raises(ValueError):
            table.flags.writeable = True
        assert same_bits(table, kept)
    assert len(u.bin_centres) == len(u.smoothed) == max(u.lag_bin_count - 1, 0)
    assert len(h.centres) == len(h.densities) == 40


def test_repr_names_every_field():
    s = quorv.summarize_series(np.arange(1.0, 7.0))
    assert repr(s).startswith("series_summary(count=6, mean=3.5, variance=3.5, plain_error=0.76")
    assert repr(s).endswith("transient=1.0, positive_run=2)")
    u = repr(quorv.summarize_uneven_series(times(), series()))
    assert u.startswith("uneven_summary(count=300, ") and ", cutoff=" in u and "..." in u
    assert repr(quorv.plain_histogram([0.0, 1.0])).startswith("density_histogram(centres=[0.0125, ")


def test_help_reads_like_the_manual_page():
    text = pydoc.render_doc(quorv, renderer=pydoc.plaintext)
    for heading in ("DESCRIPTION", "EXAMPLE", "DEFINITIONS", "ERRORS", "CLASSES", "FUNCTIONS"):
        assert heading in text
    for name in quorv.__all__:
        assert name in text
    for type_ in (quorv.series_summary, quorv.uneven_summary, quorv.density_histogram):
        assert type_.__module__ == "quorv"
        fields = [v for k, v in vars(type_).items() if isinstance(v, property)]
        assert fields and all(field.__doc__ for field in fields)


def test_the_compiled_module_reads_only_the_float64_arrays_that_the_package_prepares():
    # Every rule for the caller's arguments is the package's (quorv._arguments):
    # the compiled functions take C-contiguous float64 arrays and nothing else.
    from quorv import _core
    for refused in (np.arange(5), np.arange(10.0)[::2], np.ones((2, 3))):
        with pytest.raises(ValueError, match="float64 array of 1 axes"):
            _core.summarize_series(refused)
    assert _core.summarize_series(np.arange(5.0)).mean == 2.0


def test_one_series_gives_the_same_figures_on_any_number_of_threads():
    # A random walk: its leading run and its window reach far, over many
    # rounds of lags that several threads share.
    walk = np.cumsum(np.random.default_rng(28).standard_normal(30000))
    one = quorv.summarize_series(walk, threads=1)
    gamma = quorv.gamma_method(walk, threads=1)
    table = quorv.autocorrelation(walk, 3000, threads=1)
    for threads in (2, 7, None):
        assert repr(quorv.summarize_series(walk, threads=threads)) == repr(one)
        other = quorv.gamma_method(walk, threads=threads)
        assert (other.error, other.correlation_time, other.window) == (gamma.error, gamma.correlation_time, gamma.window)
        assert np.array_equal(other.autocorrelation, gamma.autocorrelation)
        assert np.array_equal(quorv.autocorrelation(walk, 3000, threads=threads), table)
    with pytest.raises(ValueError, match="threads"):
        quorv.summarize_series(walk, threads=0)
