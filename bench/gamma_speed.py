#!/usr/bin/env python3
"""The speed of quorv's Gamma-method against the same formulas in numpy, emcee, and quorv -i.

In one process, on one AR(1) series x(k) = rho*x(k-1) + sqrt(1 - rho^2)*e(k)
(rho = 0.9 by default), the estimators are called in turns, one call of
each per round, so that a change in the host's load meets all of them
alike; the table gives the median of each and the ratios:

  quorv    quorv.gamma_method(x): exact lag sums, a block at a time until
           the window is found.
  numpy    the same formulas with numpy: Gamma(t) for every t up to N/2 from
           one FFT of the deviations zero-padded to a power of two >= 2N,
           the window searched with vectorised numpy, then the bias
           correction and the figures (checked against quorv's: the same
           window, tau within 1e-9).
  emcee    emcee.autocorr.integrated_time(x, quiet=True): the correlation
           time alone (FFT, Sokal's window), no error of its own.

Then, with hyperfine, the program on a file of 100001 such values:
`quorv --gamma < file` against `quorv -i < file` (reading bounds both).

Usage: PYTHONPATH=build/python /usr/bin/python3 bench/gamma_speed.py [--n N] [--rho RHO] [--rounds R] [--program build/quorv]
quorv must be importable (PYTHONPATH=build/python).
"""
import argparse
import json
import logging
import math
import os
import statistics
import subprocess
import tempfile
import time
import warnings

for thread_variable in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(thread_variable, "1")

import emcee  # noqa: E402
import numpy as np  # noqa: E402
from scipy import signal  # noqa: E402

import quorv  # noqa: E402

logging.getLogger("emcee").setLevel(logging.ERROR)


def ar1(rng, n, rho):
    scale = math.sqrt(1 - rho * rho)
    noise = rng.standard_normal(n)
    noise[0] /= scale
    return signal.lfilter([scale], [1.0, -rho], noise)


def numpy_gamma_method(x, S=1.5):
    """Wolff's Gamma-method of one chain (or of the replicas that are the
    rows of a 2-D x), Gamma(t) from one FFT per replica: (value, error,
    tau, window)."""
    replicas = np.atleast_2d(x)
    R, n = replicas.shape
    N = R * n
    d = replicas - replicas.mean()
    w_max = n // 2
    size = 1 << (2 * n - 1).bit_length()
    sums = np.zeros(w_max + 1)
    for row in d:
        spectrum = np.fft.rfft(row, size)
        sums += np.fft.irfft(spectrum * spectrum.conj(), size)[: w_max + 1]
    gamma = sums / (N - R * np.arange(w_max + 1))
    tau_int = (gamma[0] + 2 * np.cumsum(gamma[1:])) / (2 * gamma[0])
    w = np.arange(1, w_max + 1)
    with np.errstate(all="ignore"):
        tau_w = S / np.log((2 * tau_int + 1) / (2 * tau_int - 1))
        g = np.exp(-w / tau_w) - tau_w / np.sqrt(w * N)
    stops = (tau_int <= 0.5) | (g < 0)
    window = int(np.argmax(stops)) + 1 if stops.any() else w_max
    gamma = gamma[: window + 1]
    gamma = gamma + (gamma[0] + 2 * gamma[1:].sum()) / N
    C = gamma[0] + 2 * gamma[1:].sum()
    return replicas.mean(), np.sqrt(C / N), C / gamma[0], window


def emcee_tau(x):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return float(emcee.autocorr.integrated_time(x, quiet=True)[0])


def in_turns(calls, x, rounds):
    """The median time of each call, the calls taken in turns, one of each per round."""
    for call in calls.values():
        call(x)  # the first call of each warms its caches and the allocator
    times = {name: [] for name in calls}
    for _ in range(rounds):
        for name, call in calls.items():
            start = time.perf_counter()
            call(x)
            times[name].append(time.perf_counter() - start)
    return {name: statistics.median(taken) for name, taken in times.items()}


def program_ratio(program, rho):
    """hyperfine's means of quorv --gamma and quorv -i on 100001 values, in ms."""
    x = ar1(np.random.default_rng(2), 100001, rho)
    with tempfile.TemporaryDirectory() as folder:
        data = os.path.join(folder, "ar1.txt")
        np.savetxt(data, x, fmt="%.17g")
        report = os.path.join(folder, "hyperfine.json")
        subprocess.run(
            ["hyperfine", "--warmup", "5", "--runs", "60", "--export-json", report,
             f"{program} --gamma < {data}", f"{program} -i < {data}"],
            check=True, stdout=subprocess.DEVNULL)
        with open(report) as results:
            runs = json.load(results)["results"]
    return [(r["command"].split(" <")[0], r["mean"] * 1e3, r["stddev"] * 1e3, r["min"] * 1e3) for r in runs]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--n", type=int, default=1_000_000)
    parser.add_argument("--rho", type=float, default=0.9)
    parser.add_argument("--rounds", type=int, default=21)
    parser.add_argument("--program", default="build/quorv", help="'' to skip the program's runs")
    args = parser.parse_args()

    x = ar1(np.random.default_rng(1), args.n, args.rho)
    r = quorv.gamma_method(x)
    mean, error, tau, window = numpy_gamma_method(x)
    assert window == r.window and abs(tau - r.correlation_time) <= 1e-9 * tau, (window, r.window)
    assert abs(error - r.error) <= 1e-9 * error

    t = in_turns({"quorv": quorv.gamma_method, "numpy": numpy_gamma_method, "emcee": emcee_tau},
                 x, args.rounds)
    print(f"n = {args.n}, rho = {args.rho}: window {r.window}, tau {r.correlation_time:.3f} "
          f"+- {r.correlation_time_error:.3f}, emcee's tau {emcee_tau(x):.3f}")
    print("\n| call | median ms | against quorv |\n|---|---:|---:|")
    for name in ("quorv", "numpy", "emcee"):
        print(f"| {name} | {t[name] * 1e3:.2f} | {t[name] / t['quorv']:.1f} |")
    if args.program:
        rows = program_ratio(args.program, args.rho)
        print("\n| run, 100001 values | mean ms | sd ms | fastest ms |\n|---|---:|---:|---:|")
        for command, mean_ms, sd_ms, fastest in rows:
            print(f"| {command} | {mean_ms:.2f} | {sd_ms:.2f} | {fastest:.2f} |")
        print(f"\nratio of means --gamma / -i: {rows[0][1] / rows[1][1]:.2f}")


if __name__ == "__main__":
    main()
