# Shared helpers of the module's tests: the quorv program, and the module's results printed as it prints them.
import ast
import math
import os
import re
import subprocess
from pathlib import Path

import numpy as np
import pytest

import quorv

EXAMPLES = Path(os.environ.get("QUORV_EXAMPLES", Path(__file__).parents[2] / "examples"))


def read_output_formats(header):
    """The program's output formats, as tests/output_formats.h states them for every test."""
    found = re.findall(r'^inline constexpr char (\w+)\[\] = (".*");$', header.read_text(), re.M)
    return {name: ast.literal_eval(literal) for name, literal in found}


FORMAT = read_output_formats(Path(__file__).parents[2] / "tests" / "output_formats.h")
CONVERSION = re.compile(r"%[-+ #0]*\d*(?:\.\d+)?l?[dfgG]")


def c_format(conversion, x):
    """x as C's printf prints it with `conversion`: Python's %-formatting
    gives the same digits, but prints every NaN without its sign."""
    text = conversion % x
    if isinstance(x, float) and math.isnan(x) and math.copysign(1.0, x) < 0:
        text = (conversion % -x).replace("nan", "-nan").replace("NAN", "-NAN")
        width = re.match(r"%(\d*)", conversion).group(1)
        text = text.strip().rjust(int(width or 0))
    return text


def printf(name, *values):
    """The line of the program's format `name` with these values, as C's printf prints it."""
    text = FORMAT[name]
    conversions = CONVERSION.findall(text)
    assert len(conversions) == len(values), (name, values)
    pieces = CONVERSION.split(text)
    return pieces[0] + "".join(c_format(c, v) + rest for c, v, rest in zip(conversions, values, pieces[1:]))


def printed_summary(s, option):
    if option == "a":
        return printf("long_average_first", s.mean, s.variance, s.plain_error) + printf(
            "long_average_second", s.correlation_time, s.corrected_error, s.transient
        )
    return printf("short_average", s.mean, s.corrected_error_divisor_n, s.transient)


def printed_autocorrelation(c):
    rows = [printf("autocorrelation_row", i, float(v)) for i, v in enumerate(c)]
    return printf("autocorrelation_heading") + "".join(rows)


def printed_uneven(u):
    rows = [printf("uneven_zero_lag", 0.0, 1.0)]
    rows += [printf("uneven_row", float(b), float(s)) for b, s in zip(u.bin_centres, u.smoothed)]
    rows.append(printf("uneven_summary", u.count, u.effective_points, u.corrected_error, u.transient))
    return "".join(rows)


def printed_histogram(h):
    return "".join(printf("histogram_row", float(c), float(d)) for c, d in zip(h.centres, h.densities))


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
