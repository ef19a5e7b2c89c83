# The module and the quorv program print the same digits from the same values: example files, random series, broken input.
import os
import subprocess

import numpy as np
import pytest
from conftest import EXAMPLES, TWO_COLUMNS, as_text, module_outcome


def read_columns(path):
    rows = [line.split() for line in path.read_text().splitlines()]
    first = np.array([float(r[0]) for r in rows])
    second = np.array([float(r[1]) for r in rows]) if len(rows[0]) > 1 else None
    return first, second


def assert_agrees(program_outcome, option, first, second=None):
    text = as_text(first, second if option in TWO_COLUMNS else None)
    expected = program_outcome(option, text)
    assert expected != (None, None), "the program failed without a report"
    assert module_outcome(option, first, second) == expected


EXAMPLE_RUNS = [
    ("ar1_rho09.txt", "asci"),
    ("measurements.txt", "ascirw"),
    ("ou_tau10.txt", "asirw"),
]


@pytest.mark.parametrize(
    "name,option", [(name, option) for name, options in EXAMPLE_RUNS for option in options]
)
def test_example_files(program_outcome, name, option):
    first, second = read_columns(EXAMPLES / name)
    assert_agrees(program_outcome, option, first, second)


def ar1(rng, n, rho):
    noise = rng.standard_normal(n)
    x = np.empty(n)
    x[0] = noise[0]
    for k in range(1, n):
        x[k] = rho * x[k - 1] + np.sqrt(1 - rho * rho) * noise[k]
    return 3.0 + x


def uneven_times(rng, n, ties=False):
    gaps = rng.uniform(0.2, 2.0, n)
    if ties:
        gaps[rng.random(n) < 0.1] = 0.0
        gaps[1] = 0.7  # keeps dtmin from the first gap's zero
    return np.concatenate([[0.0], np.cumsum(gaps[1:])]) * 10.0


# Random series of every analysis; the seed is part of the case.
RANDOM_CASES = [
    ("a", 2, 0.5), ("a", 7, 0.5), ("a", 1000, 0.9), ("a", 100001, 0.99),
    ("s", 3, 0.0), ("s", 5000, 0.5), ("s", 100001, 0.9),
    ("c", 2, 0.5), ("c", 10, 0.9), ("c", 3000, 0.99),
    ("r", 2, 0.5), ("r", 6, 0.5), ("r", 500, 0.9), ("r", 3000, 0.99),
    ("i", 2, 0.0), ("i", 999, 0.5), ("i", 100001, 0.9),
    ("w", 2, 0.0), ("w", 1000, 0.5), ("w", 100001, 0.9),
]


@pytest.mark.parametrize("option,n,rho", RANDOM_CASES)
def test_random_series(program_outcome, option, n, rho):
    rng = np.random.default_rng([n, int(rho * 100), ord(option)])
    values = ar1(rng, n, rho)
    if option == "r":
        assert_agrees(program_outcome, option, uneven_times(rng, n), values)
    elif option == "w":
        assert_agrees(program_outcome, option, values, rng.uniform(-2.0, 2.0, n))
    else:
        assert_agrees(program_outcome, option, values)


def test_uneven_series_with_equal_times(program_outcome):
    rng = np.random.default_rng(7)
    t = uneven_times(rng, 800, ties=True)
    assert np.any(np.diff(t) == 0)
    assert_agrees(program_outcome, "r", t, ar1(rng, 800, 0.9))


nan, inf = float("nan"), float("inf")

# Input that the program rejects, or whose figures are not numbers: the
# module gives the same digits, or a ValueError with the program's message.
BROKEN_CASES = [
    ("a", [], None),
    ("a", [1.0], None),
    ("c", [4.0], None),
    ("i", [], None),
    ("r", [1.0], [2.0]),
    ("w", [1.0], [1.0]),
    ("a", [2.0, 2.0, 2.0, 2.0], None),
    ("s", [1.0, nan, 3.0], None),
    ("c", [1.0, 2.0, inf, 4.0, 5.0, 6.0], None),
    ("a", [1.0, -1.0, 1.0, -1.0, 1.0, -1.0], None),
    ("i", [1.0, 1.0, 1.0], None),
    ("i", [0.0, nan, 1.0], None),
    ("i", [0.0, 1.0, -inf], None),
    ("w", [0.0, 1.0, 2.0], [1.0, 0.0, 1.0]),
    ("w", [0.0, 1.0], [1.0, -0.0]),
    ("w", [5.0], [0.0]),
    ("w", [0.0, 1.0, 2.0], [1.0, nan, 1.0]),
    ("w", [0.0, inf, 2.0], [1.0, 2.0, 1.0]),
    ("w", [0.0, 1.0], [-1.0, 2.0]),
    ("r", [1.0, 2.0, 1.5, 3.0], [1.0, 2.0, 3.0, 4.0]),
    ("r", [0.0, 0.0, 0.0], [1.0, 2.0, 3.0]),
    ("r", [0.0, nan, 2.0, 3.0], [1.0, 2.0, 3.0, 4.0]),
    ("r", [0.0, 1.0, nan, 3.0, 4.0], [1.0, 2.0, 3.0, 4.0, 5.0]),
    ("r", [0.0, 1.0, 2.0, 3.0, 4.0, 5.0], [7.0] * 6),
    ("r", [1.0, 2.0], [3.0, 5.0]),
]


@pytest.mark.parametrize("option,first,second", BROKEN_CASES)
def test_broken_input(program_outcome, option, first, second):
    assert_agrees(program_outcome, option, np.array(first), None if second is None else np.array(second))


def test_the_program_prints_the_same_bytes_on_any_number_of_threads(program):
    # A random walk and a slow AR(1) chain: long positive runs and windows,
    # whose lags the program shares over its threads.
    rng = np.random.default_rng(2028)
    walk = np.cumsum(rng.standard_normal(40000))
    slow = np.zeros(40000)
    for k, e in enumerate(rng.standard_normal(40000)[1:], start=1):
        slow[k] = 0.999 * slow[k - 1] + e
    for series in (walk, slow):
        text = "".join(f"{v:.17g}\n" for v in series)
        for option in ("-a", "-s", "-c", "--gamma"):
            outputs = set()
            for threads in ("1", "3", "16"):
                env = dict(os.environ, QUORV_NUM_THREADS=threads)
                done = subprocess.run([program, option], input=text, capture_output=True, text=True, env=env)
                assert done.returncode == 0
                outputs.add((done.stdout, done.stderr))
            assert len(outputs) == 1, option
    bad = subprocess.run([program, "-a"], input="1\n2\n3\n", capture_output=True, text=True,
                         env=dict(os.environ, QUORV_NUM_THREADS="many"))
    assert bad.returncode == 1 and "QUORV_NUM_THREADS must be a positive integer" in bad.stderr
