# Shared helpers of the module's tests: the quorv program, and the module's results printed as it prints them.
import math
import os
import re
import subprocess
from pathlib import Path

import numpy as np
import pytest

import quorv

EXAMPLES = Path(os.environ.get("QUORV_EXAMPLES", Path(__file__).parents[2] / "examples"))


def c_format(conversion, x):
    """x as C's printf prints it with `conversion`: Python's %-formatting
    gives the same digits, but prints every NaN without its sign."""
    text = conversion % x
    if isinstance(x, float) and math.isnan(x) and math.copysign(1.0, x) < 0:
        text = (conversion % -x).replace("nan", "-nan").replace("NAN", "-NAN")
        width = re.match(r"%(\d*)", conversion).group(1)
        text = text.strip().rjust(int(width or 0))
    return text


def printed_summary(s, option):
    if option == "a":
        return (
            "Average: %s   variance: %s   error: %s\n"
            % tuple(c_format("%10.8g", v) for v in (s.mean, s.variance, s.plain_error))
            + "Korrelation time: %s   corrected error: %s   transient: %s\n"
            % tuple(c_format("%10.8g", v) for v in (s.correlation_time, s.corrected_error, s.transient))
        )
    return "%s  %s  %s\n" % tuple(
        c_format("%10.8G", v) for v in (s.mean, s.corrected_error_divisor_n, s.transient)
    )


def printed_autocorrelation(c):
    rows = ["%s %s\n" % (c_format("%4d", i), c_format("%10lf", float(v))) for i, v in enumerate(c)]
    return "# Autocorrelation function: (i,c(i))\n" + "".join(rows)


def printed_uneven(u):
    rows = ["%s %s\n" % (c_format("%10lf", 0.0), c_format("%10lf", 1.0))]
    rows += [
        "%s %s \n" % (c_format("%10lf", float(b)), c_format("%10lf", float(s)))
        for b, s in zip(u.bin_centres, u.smoothed)
    ]
    rows.append(
        "# N: %d, Neff: %s, corrected error: %s, transient: %s\n"
        % (u.count, *(c_format("%lf", v) for v in (u.effective_points, u.corrected_error, u.transient)))
    )
    return "".join(rows)


def printed_histogram(h):
    return "".join(
        "%s   %s\n" % (c_format("%8.6lf", float(c)), c_format("%8.6lf", float(d)))
        for c, d in zip(h.centres, h.densities)
    )


# What each option of the program computes, as the module computes it, from
# the columns the option reads.
ANALYSES = {
    "a": lambda x, _: printed_summary(quorv.summarize_series(x), "a"),
    "s": lambda x, _: printed_summary(quorv.summarize_series(x), "s"),
    "c": lambda x, _: printed_autocorrelation(quorv.autocorrelation(x)),
    "r": lambda t, y: printed_uneven(quorv.summarize_uneven_series(t, y)),
    "i": lambda x, _: printed_histogram(quorv.plain_histogram(x)),
    "w": lambda y, e: printed_histogram(quorv.weighted_histogram(y, e)),
}
TWO_COLUMNS = {"r", "w"}


def module_outcome(option, first, second=None):
    """The module's result as the program would print it, or the text of its ValueError."""
    try:
        return ANALYSES[option](first, second), None
    except ValueError as error:
        return None, str(error)


def as_text(first, second=None):
    """The columns as records of the program's input, each value exactly (repr round-trips)."""
    if second is None:
        return "".join(repr(float(v)) + "\n" for v in first)
    return "".join(f"{float(a)!r} {float(b)!r}\n" for a, b in zip(first, second))


@pytest.fixture(scope="session")
def program():
    path = os.environ.get("QUORV_PROGRAM")
    if not path:
        pytest.skip("QUORV_PROGRAM names no quorv program to compare with")
    return path


@pytest.fixture
def program_outcome(program):
    def run(option, text):
        done = subprocess.run([program, "-" + option], input=text, capture_output=True, text=True)
        message = re.search(r"^--(.*)--$", done.stderr, re.M)
        return (done.stdout, None) if done.returncode == 0 else (None, message and message.group(1))

    return run


def same_bits(a, b):
    return np.asarray(a, dtype=np.float64).tobytes() == np.asarray(b, dtype=np.float64).tobytes()
