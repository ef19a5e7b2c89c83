# quorv --summary=csv against quorv.summary on the same draws, written as a
# sampler writes them: the CSV reader loses no digit, keeps the chains in
# order and parses a large input in parts on several threads with the same
# result as one.
import os
import subprocess

import numpy as np
import pytest

import quorv


def stan_csv(x, names):
    """(chain, draw, column) draws as Stan's CSV of the chains one after another."""
    text = []
    for chain in x:
        text.append("# model = a test\n" + ",".join(names) + "\n# Adaptation terminated\n")
        text.append("\n".join(",".join(repr(float(v)) for v in row) for row in chain) + "\n")
        text.append("#  Elapsed Time: 0.1 seconds\n")
    return "".join(text)


def summary_of_csv(program, text, threads=None):
    env = dict(os.environ)
    if threads is not None:
        env["QUORV_NUM_THREADS"] = str(threads)
    done = subprocess.run([program, "--summary=csv"], input=text.encode(), capture_output=True, env=env,
                          check=True, timeout=120)
    lines = done.stdout.decode().splitlines()
    assert lines[0] == "variable," + ",".join(quorv.posterior_summaries._fields)
    names = [line.split(",", 1)[0] for line in lines[1:]]
    table = np.array([[float(v) for v in line.split(",")[1:]] for line in lines[1:]])
    return names, table


def expected_table(x):
    s = quorv.summary(x)
    return np.column_stack([getattr(s, field) for field in quorv.posterior_summaries._fields])


def test_every_figure_is_that_of_the_module(program):
    rng = np.random.default_rng(3)
    x = rng.standard_normal((4, 300, 5)) * [1, 10, 1e-3, 1e6, 1] + [0, 5, 0, 1e6, -2]
    x[:, :, 4] = np.round(x[:, :, 4])  # ties
    x[2, 7, 0] = np.inf
    names = ["lp__", "accept_stat__", "theta.1", "theta[2]", "z"]
    got_names, table = summary_of_csv(program, stan_csv(x, names))
    assert got_names == names
    np.testing.assert_array_equal(table, expected_table(x))  # every digit; nan prints unsigned


def test_a_large_input_in_parts_on_many_threads_gives_the_bits_of_one_thread(program):
    rng = np.random.default_rng(4)
    x = rng.standard_normal((4, 1000, 500))  # about 40 MB of text: several pieces, each in parts
    text = stan_csv(x, [f"theta.{k}" for k in range(1, 501)])
    assert len(text) > 2 * (16 << 20)
    names, many = summary_of_csv(program, text, threads=7)
    _, one = summary_of_csv(program, text, threads=1)
    assert len(names) == 500
    np.testing.assert_array_equal(many, one)
    np.testing.assert_array_equal(many, expected_table(x))
