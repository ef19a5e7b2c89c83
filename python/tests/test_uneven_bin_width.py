# summarize_uneven_series with a chosen bin width, and `resolved`: the program's digits, the unresolved cut-off, the argument's errors.
import math
import subprocess

import numpy as np
import pytest
from conftest import EXAMPLES, as_text, printed_uneven, same_bits

import quorv


def ou_example():
    t, y = np.loadtxt(EXAMPLES / "ou_tau10.txt", unpack=True)
    return t, y


def moved_example():
    """The example with one time moved to 0.001 after the one before it."""
    t, y = ou_example()
    t[2000] = t[1999] + 0.001
    return t, y


def random_pairs(seed, n=2000):
    rng = np.random.default_rng(seed)
    t = np.cumsum(rng.exponential(1.0, n))
    y = np.cumsum(rng.standard_normal(n)) * 0.05 + rng.standard_normal(n)
    return t, y


@pytest.mark.parametrize(
    "pairs,width",
    [(ou_example, 1.0), (moved_example, 1.0), (moved_example, None), (lambda: random_pairs(3), 0.37),
     (lambda: random_pairs(4), 5.0)],
    ids=["example, width 1", "moved time, width 1", "moved time", "exponential gaps, 0.37",
         "exponential gaps, 5"],
)
def test_the_module_prints_what_the_program_prints(program, pairs, width):
    t, y = pairs()
    args = [program, "-r"] if width is None else [program, f"--bin-width={width!r}", "-r"]
    done = subprocess.run(args, input=as_text(t, y), capture_output=True, text=True, check=True)
    assert printed_uneven(quorv.summarize_uneven_series(t, y, bin_width=width)) == done.stdout


def test_a_near_duplicate_time_is_unresolved_and_a_width_near_the_spacing_mends_it():
    as_it_is = quorv.summarize_uneven_series(*ou_example())
    assert as_it_is.resolved and as_it_is.effective_points == pytest.approx(241.826, abs=1e-3)
    moved = quorv.summarize_uneven_series(*moved_example())
    assert not moved.resolved and moved.lag_bin_count == 1000
    for figure in (moved.effective_points, moved.corrected_error):
        assert math.isnan(figure) and math.copysign(1.0, figure) == 1.0
    mended = quorv.summarize_uneven_series(*moved_example(), bin_width=1.0)
    assert mended.resolved and mended.lag_bin_width == 1.0
    assert mended.effective_points == pytest.approx(241.107, abs=1e-3)
    assert "resolved=False" in repr(moved) and repr(mended).endswith("resolved=True)")


def test_constant_values_stay_resolved_with_neff_n():
    u = quorv.summarize_uneven_series([0.0, 0.001, 1.0, 2.0, 3.0], [2.0] * 5)
    assert u.resolved and (u.effective_points, u.corrected_error) == (5.0, 0.0)


@pytest.mark.parametrize("width", [1, np.float32(0.5), np.int64(2), np.float64(0.25)])
def test_integer_and_numpy_widths_are_the_width_as_a_double(width):
    t, y = random_pairs(5, 500)
    fields = lambda u: [u.lag_bin_count, u.lag_bin_width, *u.smoothed, u.cutoff, u.effective_points]
    assert same_bits(fields(quorv.summarize_uneven_series(t, y, width)),
                     fields(quorv.summarize_uneven_series(t, y, float(width))))


@pytest.mark.parametrize("width", [0.0, -0.0, -1.0, math.inf, -math.inf, math.nan])
def test_a_width_that_is_not_positive_and_finite_is_a_value_error(width):
    with pytest.raises(ValueError, match="bin_width must be positive and finite"):
        quorv.summarize_uneven_series([0.0, 1.0, 2.0], [1.0, 2.0, 3.0], bin_width=width)


@pytest.mark.parametrize("width", ["1", True, 1j, [1.0], np.array([1.0]), object()])
def test_a_width_that_is_not_a_real_number_is_a_type_error(width):
    with pytest.raises(TypeError, match="bin_width must be a real number or None"):
        quorv.summarize_uneven_series([0.0, 1.0, 2.0], [1.0, 2.0, 3.0], bin_width=width)
