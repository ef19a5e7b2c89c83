# The Gamma-method on numerically hard input against exact rational arithmetic: values whose squares underflow or overflow, large offsets, constants whose mean is not exact in binary.
import math
from fractions import Fraction

import numpy as np
import pytest
from scipy import signal

import quorv


def ar1(seed, n, rho):
    rng = np.random.default_rng(seed)
    noise = rng.standard_normal(n)
    noise[0] /= math.sqrt(1 - rho * rho)
    return signal.lfilter([math.sqrt(1 - rho * rho)], [1.0, -rho], noise)


def sqrt_of(q):
    """sqrt of a positive rational, rounded once, whatever its exponent."""
    k = (q.numerator.bit_length() - q.denominator.bit_length()) // 2
    return math.ldexp(math.sqrt(q / Fraction(4) ** k if k >= 0 else q * Fraction(4) ** -k), k)


def exact_figures(x, W):
    """error, tau and rho(1) at the window W, every sum exact in rationals, rounded once at the end."""
    values = [Fraction(v) for v in x]
    n = len(values)
    mean = sum(values) / n
    d = [v - mean for v in values]
    gamma = [sum(d[i] * d[i + t] for i in range(n - t)) / (n - t) for t in range(W + 1)]
    shift = (gamma[0] + 2 * sum(gamma[1:])) / n
    gamma = [g + shift for g in gamma]
    C = gamma[0] + 2 * sum(gamma[1:])
    return sqrt_of(C / n), float(C / gamma[0]), float(mean)


def generated_cases():
    """Series of 39 to 120 values: scales from 1e-300 to 1e300 (squares far outside the
    doubles' range), offsets up to 1e15 times the spread, and both together."""
    cases = []
    seed = 0
    for scale in (1e-300, 1e-170, 3e-100, 1e-20, 1.0, 7e50, 1e154, 1e200, 1e300):
        for offset in (0.0, 1e3, 1e8, 1e15):
            for n, rho in ((39, 0.5), (120, 0.8)):
                seed += 1
                if offset * scale > 1e300:
                    continue
                cases.append(pytest.param((offset + ar1(seed, n, rho)) * scale, id=f"{scale:g}x({offset:g}+ar1 n={n})"))
    return cases


@pytest.mark.parametrize("x", generated_cases())
def test_hard_series_give_the_exact_figures(x):
    r = quorv.gamma_method(x)
    error, tau, mean = exact_figures(x, r.window)
    # The mean to a few ulps of the largest value (fewer of its own digits where it lies near 0).
    assert abs(r.value - mean) <= 4 * np.finfo(float).eps * np.abs(x).max()
    assert r.error == pytest.approx(error, rel=1e-13)
    assert r.correlation_time == pytest.approx(tau, rel=1e-13)


def test_a_scale_by_a_power_of_two_scales_every_figure_exactly():
    x = ar1(3, 500, 0.7)
    base = quorv.gamma_method(x)
    for k in (-1000, -600, 500, 1000):
        scaled = quorv.gamma_method(np.ldexp(x, k))
        assert (scaled.window, scaled.correlation_time, scaled.verdict) == (base.window, base.correlation_time, base.verdict)
        assert scaled.error == math.ldexp(base.error, k) and scaled.value == math.ldexp(base.value, k)


def test_values_near_the_largest_double_are_finite():
    rng = np.random.default_rng(4)
    x = np.where(rng.random(1000) < 0.5, 1e308, -1e308)
    r = quorv.gamma_method(x)
    assert all(math.isfinite(v) for v in (r.value, r.error, r.correlation_time, r.correlation_time_error))
    error, tau, _ = exact_figures(x[:200], quorv.gamma_method(x[:200]).window)
    assert quorv.gamma_method(x[:200]).error == pytest.approx(error, rel=1e-13)


@pytest.mark.parametrize("n", [8, 100001])
def test_a_constant_whose_mean_is_not_exact_in_binary_is_constant(n):
    r = quorv.gamma_method(np.full(n, 0.1))
    assert (r.value, r.error, r.correlation_time, r.window) == (0.1, 0.0, 1.0, 0)
    assert r.verdict == (("too few values",) if n < 20 else ())
