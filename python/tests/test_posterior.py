# quorv's diagnostics and posterior summary against the R package posterior
# itself (Debian's r-cran-posterior) on a table of cases: every case is
# written to a file and one Rscript run computes posterior's figures for all
# of them. Skipped with a message where Rscript or posterior is missing.
import math
import shutil
import subprocess
from pathlib import Path

import numpy as np
import pytest

import quorv

HERE = Path(__file__).resolve().parent


def ar1(rng, shape, rho):
    x = np.empty(shape)
    x[..., 0] = rng.standard_normal(shape[:-1])
    for n in range(1, shape[-1]):
        x[..., n] = rho * x[..., n - 1] + rng.standard_normal(shape[:-1])
    return x


def cases():
    """name -> (chain, draw) draws, with the shift that posterior is given
    them less of for the figures a shift leaves alone (0: none)."""
    rng = np.random.default_rng(26)
    c = {}
    c["normal_4x1000"] = rng.standard_normal((4, 1000))
    c["ar1_0_9_4x500"] = ar1(rng, (4, 500), 0.9)
    c["ar1_0_99_2x800"] = ar1(rng, (2, 800), 0.99)
    c["antithetic_4x100"] = ar1(rng, (4, 100), -0.7)
    shifted = rng.standard_normal((4, 300))
    shifted[3] += 1.5
    c["shifted_chain_4x300"] = shifted
    stuck = rng.standard_normal((4, 200))
    stuck[2] = 0.7
    c["stuck_chain_4x200"] = stuck
    c["random_walk_3x400"] = np.cumsum(rng.standard_normal((3, 400)), axis=1)
    c["cauchy_4x250"] = rng.standard_cauchy((4, 250))
    c["ties_4x150"] = np.round(rng.standard_normal((4, 150)) * 2) / 2
    c["two_values_2x60"] = (rng.random((2, 60)) < 0.3).astype(float)
    c["constant_2x50"] = np.full((2, 50), 3.25)
    with_nan = rng.standard_normal((3, 40))
    with_nan[1, 7] = math.nan
    c["nan_3x40"] = with_nan
    middle_nan = rng.standard_normal((3, 41))
    middle_nan[1, 20] = math.nan  # the middle draw, which splitting drops
    c["nan_in_dropped_middle_3x41"] = middle_nan
    with_inf = rng.standard_normal((3, 40))
    with_inf[0, 3] = math.inf
    c["inf_3x40"] = with_inf
    c["short_2x6"] = rng.standard_normal((2, 6))
    c["shortest_rhat_3x4"] = rng.standard_normal((3, 4))
    c["too_short_2x3"] = rng.standard_normal((2, 3))
    c["odd_3x51"] = rng.standard_normal((3, 51))
    c["one_chain_1x120"] = ar1(rng, (1, 120), 0.5)
    c["one_draw_per_chain_8x1"] = rng.standard_normal((8, 1))
    c["scale_1e-17_4x200"] = rng.standard_normal((4, 200)) * 1e-17
    # Shapes and correlations drawn at random, some rounded to a grid (ties).
    for k in range(16):
        chains, draws = int(rng.integers(1, 6)), int(rng.integers(4, 400))
        x = ar1(rng, (chains, draws), float(rng.uniform(-0.5, 0.98))) * 10.0 ** rng.integers(-3, 4)
        if k % 4 == 3:
            x = np.round(x * 4) / 4
        c[f"random_{k}_{chains}x{draws}"] = x + rng.uniform(-5, 5)
    return c


# Draws far from zero, which posterior centres on a rounded mean: it is
# given them less the offset (exact in binary) for the figures formed from
# deviations from a mean; the others (locations, quantiles and their
# indicators) it is given as they are.
SHIFTED = {"offset_1e12_2x200": 1e12, "offset_1e6_4x300": 1e6}


def shifted_cases():
    rng = np.random.default_rng(27)
    return {"offset_1e12_2x200": 1e12 + 1e-3 * ar1(rng, (2, 200), 0.6),
            "offset_1e6_4x300": 1e6 + rng.standard_normal((4, 300))}


CENTRED = {"sd", "mad", "rhat", "ess_bulk", "mcse_mean", "mcse_sd", "ess_mean", "ess_basic", "ess_sd", "rhat_basic"}

# Where posterior is wrong and quorv does not follow it. For chains of 2 or
# 3 draws, posterior's .split_chains takes x[1:1, ], which R drops to a
# vector, so that cbind makes a matrix of chains × halves: R-hat of one
# draw per split chain, which has no variance, comes out as a number.
DIFFERENT = {("too_short_2x3", "rhat_basic"): math.nan}

# posterior's name of each figure, and quorv's computation of it.
EXTRA = {
    "ess_mean": lambda x: quorv.ess(x, "mean"),
    "ess_median": lambda x: quorv.ess(x, "median"),
    "ess_sd": lambda x: quorv.ess(x, "sd"),
    "ess_basic": lambda x: quorv.ess(x, "basic"),
    "ess_q30": lambda x: quorv.ess(x, "quantile", prob=0.3),
    "ess_q100": lambda x: quorv.ess(x, "quantile", prob=1),
    "ess_q0": lambda x: quorv.ess(x, "quantile", prob=0),
    "mcse_q30": lambda x: quorv.mcse(x, "quantile", prob=0.3),
    "rhat_basic": lambda x: quorv.rhat(x, "basic"),
}


def write_case(folder, name, x):
    chains, draws = x.shape
    with open(folder / f"{name}.txt", "w") as out:
        out.write(f"{chains} {draws}\n")
        out.write("\n".join(repr(float(v)) for v in x.ravel()) + "\n")


def posterior_figures(folder):
    rscript = shutil.which("Rscript")
    if rscript is None:
        pytest.skip("Rscript is not installed (Debian: r-base-core, r-cran-posterior): no comparison with posterior")
    check = subprocess.run([rscript, "-e", "library(posterior)"], capture_output=True)
    if check.returncode != 0:
        pytest.skip("R's posterior package is not installed (Debian: r-cran-posterior): no comparison with it")
    run = subprocess.run([rscript, str(HERE / "posterior_values.R"), str(folder)],
                         capture_output=True, text=True, check=True, timeout=300)
    figures = {}
    for line in run.stdout.splitlines():
        case, name, value = line.split()
        figures[(case, name)] = math.nan if value == "NA" else float(value)
    return figures


@pytest.fixture(scope="module")
def posterior(tmp_path_factory):
    folder = tmp_path_factory.mktemp("posterior_cases")
    table = cases()
    for name, x in table.items():
        write_case(folder, name, x)
    for name, x in shifted_cases().items():
        write_case(folder, name, x)
        write_case(folder, name + "_less_offset", x - SHIFTED[name])
    return posterior_figures(folder)


def agree(ours, theirs, rtol):
    if math.isnan(theirs) or math.isnan(ours):
        return math.isnan(theirs) and math.isnan(ours)
    if math.isinf(theirs):
        return ours == theirs
    return abs(ours - theirs) <= rtol * abs(theirs) + 1e-300


def compare(case, x, posterior, shift_case=None):
    s = quorv.summary(x)
    mismatches = []
    figures = {field: float(getattr(s, field)) for field in quorv.posterior_summaries._fields
               if not field.startswith("hdi")}
    figures.update({field: float(function(x)) for field, function in EXTRA.items()})
    for field, ours in figures.items():
        theirs = posterior[(shift_case if shift_case and field in CENTRED else case, field)]
        theirs = DIFFERENT.get((case, field), theirs)
        if not agree(ours, theirs, 1e-11):
            mismatches.append((field, ours, theirs))
    return mismatches


@pytest.mark.parametrize("case", list(cases()))
def test_every_figure_agrees_with_posterior(case, posterior):
    x = cases()[case]
    assert compare(case, x, posterior) == [], case


def test_draws_far_from_zero_agree_with_posterior_given_them_near_zero(posterior):
    for case, x in shifted_cases().items():
        assert compare(case, x, posterior, shift_case=case + "_less_offset") == [], case
