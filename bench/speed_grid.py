#!/usr/bin/env python3
"""The speed grid: quorv against emcee, pymbar, statsmodels and numpy's FFT over correlations, lengths and walkers.

Every cell is one kind of chain (AR(1) x(k) = rho*x(k-1) + e(k) for
rho in -0.5, 0, 0.5, 0.9, 0.99, 0.999, or a random walk), n values per
walker (10^3 ... 10^6) and 1 or 32 walkers. In each cell the calls are
taken in turns, one of each per round, so that a change in the host's load
meets them all alike, and the table gives each one's median in ms:

  gamma 1 / gamma all  quorv.gamma_method (the walkers as replicas), on one
                       thread and on every processor (threads=None).
  numpy Gamma          the same formulas from one numpy FFT per walker
                       (bench/gamma_speed.py's numpy_gamma_method).
  sm acf               statsmodels' acf(fft=True) of every walker, to n/2 lags.
  emcee                emcee.autocorr.integrated_time.
  compat-emcee 1 / all quorv.compat.emcee.integrated_time, QUORV_NUM_THREADS=1
                       and unset.
  pymbar               pymbar.timeseries.statisticalInefficiency (one walker)
                       or statisticalInefficiencyMultiple (32 walkers).
  compat-pymbar 1/all  quorv.compat.pymbar's same function.
  pymbar fft           pymbar's statisticalInefficiency_fft (one walker; its
                       statsmodels call given the keyword statsmodels 0.13 renamed).
  compat-fft 1 / all   quorv.compat.pymbar.statistical_inefficiency(fft=True).

A peer call whose cost would run to minutes (pymbar's direct sums of a
random walk: every lag, one numpy pass each; and its lags up to the first
C(t) <= 0 of the slowest chains at 10^6 values) is left out, marked "-",
as are quorv's exact sums of a random walk beyond 10^5 values on one
thread (the window runs to a large part of n: O(n^2)). Rounds: 7 up to
10^5 values in all, 3 up to 10^6, 1 beyond (without the warm-up call).

Usage: PYTHONPATH=build/python /usr/bin/python3 bench/speed_grid.py [--n 1000,10000,...] [--walkers 1,32] [--rho ...]
Writes the table in Markdown to standard output.
"""
import argparse
import logging
import math
import os
import statistics
import sys
import time
import warnings

for thread_variable in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(thread_variable, "1")

import emcee.autocorr  # noqa: E402
import numpy as np  # noqa: E402
import pymbar.timeseries  # noqa: E402
import statsmodels.tsa.stattools as stattools  # noqa: E402
from scipy import signal  # noqa: E402

import quorv  # noqa: E402
from gamma_speed import numpy_gamma_method  # noqa: E402
from quorv.compat import emcee as q_emcee  # noqa: E402
from quorv.compat import pymbar as q_pymbar  # noqa: E402

logging.getLogger("emcee").setLevel(logging.ERROR)
logging.getLogger("quorv.compat.emcee").setLevel(logging.ERROR)
warnings.simplefilter("ignore")

# pymbar 3.1 passes acf(unbiased=True), which statsmodels 0.13 calls adjusted.
_acf = stattools.acf
stattools.acf = lambda x, unbiased=False, **kw: _acf(x, adjusted=unbiased, **kw)

RANDOM_WALK = "walk"


def chains(kind, n, walkers, seed):
    """(n, walkers) values of one kind."""
    rng = np.random.default_rng(seed)
    noise = rng.standard_normal((walkers, n))
    if kind == RANDOM_WALK:
        return np.cumsum(noise, axis=1).T.copy()
    rho = float(kind)
    noise[:, 0] /= math.sqrt(1 - rho * rho)
    return signal.lfilter([1.0], [1.0, -rho], noise, axis=1).T.copy()


def on_threads(count, call):
    """call run with QUORV_NUM_THREADS = count (None: unset, every processor)."""

    def run(*args):
        saved = os.environ.pop("QUORV_NUM_THREADS", None)
        if count is not None:
            os.environ["QUORV_NUM_THREADS"] = str(count)
        try:
            return call(*args)
        finally:
            os.environ.pop("QUORV_NUM_THREADS", None)
            if saved is not None:
                os.environ["QUORV_NUM_THREADS"] = saved

    return run


def correlation_time(kind):
    return math.inf if kind == RANDOM_WALK else (1 + float(kind)) / (1 - float(kind))


def pymbar_direct_lags(kind, n):
    """About how many lags pymbar's direct sums run to: every one for a
    random walk, some ten correlation times otherwise."""
    return n if kind == RANDOM_WALK else min(n, 10 * max(1.0, correlation_time(kind)) + 10)


def calls_of(kind, x):
    """The calls of one cell, by column name; a call left out is absent."""
    n, walkers = x.shape
    rows = x.T.copy()
    one = x[:, 0].copy()
    calls = {
        "gamma 1": lambda: quorv.gamma_method(rows if walkers > 1 else one, threads=1),
        "gamma all": lambda: quorv.gamma_method(rows if walkers > 1 else one),
        "numpy Gamma": lambda: numpy_gamma_method(rows),
        "sm acf": lambda: [stattools.acf(r, fft=True, nlags=n // 2) for r in rows],
        "emcee": lambda: emcee.autocorr.integrated_time(x, quiet=True),
        "compat-emcee 1": on_threads(1, lambda: q_emcee.integrated_time(x, quiet=True)),
        "compat-emcee all": on_threads(None, lambda: q_emcee.integrated_time(x, quiet=True)),
    }
    if walkers == 1:
        calls["pymbar"] = lambda: pymbar.timeseries.statisticalInefficiency(one)
        calls["compat-pymbar 1"] = on_threads(1, lambda: q_pymbar.statistical_inefficiency(one))
        calls["compat-pymbar all"] = on_threads(None, lambda: q_pymbar.statistical_inefficiency(one))
        calls["pymbar fft"] = lambda: pymbar.timeseries.statisticalInefficiency_fft(one)
        calls["compat-fft 1"] = on_threads(1, lambda: q_pymbar.statistical_inefficiency(one, fft=True))
        calls["compat-fft all"] = on_threads(None, lambda: q_pymbar.statistical_inefficiency(one, fft=True))
    else:
        series = list(rows)
        calls["pymbar"] = lambda: pymbar.timeseries.statisticalInefficiencyMultiple(series)
        calls["compat-pymbar 1"] = on_threads(1, lambda: q_pymbar.statistical_inefficiency_multiple(series))
        calls["compat-pymbar all"] = on_threads(None, lambda: q_pymbar.statistical_inefficiency_multiple(series))
    # Left out: what would run to minutes.
    if pymbar_direct_lags(kind, n) * n * walkers > 2e9:
        calls.pop("pymbar")
    if kind == RANDOM_WALK and n * walkers > 10**5:
        calls.pop("gamma 1")
        if n * walkers > 10**6:
            calls.pop("gamma all")
    if kind == RANDOM_WALK and n * walkers > 10**5:
        for name in ("compat-pymbar 1", "compat-pymbar all"):
            calls.pop(name, None)  # pymbar's own rule sums every lag: O(n^2) exactly
    return calls


def in_turns(calls, rounds):
    """The median time of each call in ms, the calls taken in turns."""
    times = {name: [] for name in calls}
    for _ in range(rounds):
        for name, call in calls.items():
            start = time.perf_counter()
            call()
            times[name].append(time.perf_counter() - start)
    return {name: statistics.median(t) * 1e3 for name, t in times.items()}


COLUMNS = [
    "gamma 1", "gamma all", "numpy Gamma", "sm acf",
    "emcee", "compat-emcee 1", "compat-emcee all",
    "pymbar", "compat-pymbar 1", "compat-pymbar all",
    "pymbar fft", "compat-fft 1", "compat-fft all",
]


def shown(ms):
    return "-" if ms is None else (f"{ms:.3g}" if ms < 100 else f"{ms:.0f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--n", default="1000,10000,100000,1000000")
    parser.add_argument("--walkers", default="1,32")
    parser.add_argument("--rho", default="-0.5,0,0.5,0.9,0.99,0.999," + RANDOM_WALK)
    args = parser.parse_args()
    lengths = [int(v) for v in args.n.split(",")]
    walker_counts = [int(v) for v in args.walkers.split(",")]
    kinds = args.rho.split(",")

    started = time.perf_counter()
    print(f"load average at the start: {os.getloadavg()[0]:.1f}; processors: {quorv._core._default_threads()}")
    print("\n| chain | n | walkers | " + " | ".join(COLUMNS) + " |")
    print("|---|---:|---:|" + "---:|" * len(COLUMNS))
    for walkers in walker_counts:
        for n in lengths:
            for seed, kind in enumerate(kinds):
                x = chains(kind, n, walkers, seed)
                calls = calls_of(kind, x)
                if n * walkers <= 10**6:
                    for call in calls.values():
                        call()  # warms caches, FFT plans and the allocator
                rounds = 7 if n * walkers <= 10**5 else 3 if n * walkers <= 10**6 else 1
                t = in_turns(calls, rounds)
                label = "random walk" if kind == RANDOM_WALK else f"rho {kind}"
                print(f"| {label} | {n} | {walkers} | " + " | ".join(shown(t.get(c)) for c in COLUMNS) + " |")
                sys.stdout.flush()
    print(f"\nload average at the end: {os.getloadavg()[0]:.1f}; {time.perf_counter() - started:.0f} s")


if __name__ == "__main__":
    main()
