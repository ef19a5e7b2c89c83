#!/usr/bin/env python3
"""How far to trust quorv's Gamma-method: its error bars, tau and delta-tau over many AR(1) chains.

For each configuration, C chains (2000 by default) of AR(1) series
x(k) = rho*x(k-1) + sqrt(1 - rho^2)*e(k) with rho = 0.9, whose exact
correlation time is tau = (1 + rho)/(1 - rho) = 19 records, N = 1000*tau
values in all:

  one chain    quorv.gamma_method(x), the true mean 0;
  4 replicas   the same N values as 4 independent replicas of N/4;
  ratio        quorv.derived_gamma_method(lambda m: m[0]/m[1], [a, b]) with
               a = 1 + x and b = 2 + 0.5*x + y (x, y independent AR(1)
               series of the same rho), whose ratio of means is 1/2 and
               whose projected deviations are again AR(1) with tau = 19.

The table gives the coverage (the share of chains whose error bar holds
the true value, 68.3 % for an exact one-sigma bar; with C chains its own
uncertainty is sqrt(0.683*0.317/C), 1.0 point for 2000), the bias of tau
against the exact 19 (with its standard error), the observed standard
deviation of tau over the chains, the mean of the reported delta-tau and
their ratio (Wolff's formula runs some 10-16 % above the observed scatter),
and the same for the error of the error against the scatter of the error.

Usage: PYTHONPATH=build/python /usr/bin/python3 bench/gamma_calibration.py [--chains C] [--rho RHO] [--ratio-of-n-to-tau K] [--workers W]
quorv must be importable (PYTHONPATH=build/python).
"""
import argparse
import math
import multiprocessing
import os
import time

for thread_variable in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(thread_variable, "1")

import numpy as np  # noqa: E402
from scipy import signal  # noqa: E402

import quorv  # noqa: E402


def ar1(rng, n, rho):
    scale = math.sqrt(1 - rho * rho)
    noise = rng.standard_normal(n)
    noise[0] /= scale
    return signal.lfilter([scale], [1.0, -rho], noise)


def ratio(m):
    return m[0] / m[1]


def one_chain(rng, n, rho):
    return quorv.gamma_method(ar1(rng, n, rho)), 0.0


def four_replicas(rng, n, rho):
    return quorv.gamma_method([ar1(rng, n // 4, rho) for _ in range(4)]), 0.0


def ratio_of_means(rng, n, rho):
    x, y = ar1(rng, n, rho), ar1(rng, n, rho)
    return quorv.derived_gamma_method(ratio, [1 + x, 2 + 0.5 * x + y]), 0.5


CONFIGURATIONS = {"one chain": one_chain, "4 replicas": four_replicas, "ratio a/b": ratio_of_means}


def batch(task):
    """(error, error of error, tau, delta tau, covered) of each chain of one batch."""
    name, rho, n, first, count = task
    rows = []
    for chain in range(first, first + count):
        rng = np.random.default_rng([7, list(CONFIGURATIONS).index(name), chain])
        r, truth = CONFIGURATIONS[name](rng, n, rho)
        rows.append((r.error, r.error_of_error, r.correlation_time, r.correlation_time_error,
                     abs(r.value - truth) <= r.error, r.window_found and r.long_enough))
    return name, rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--chains", type=int, default=2000)
    parser.add_argument("--rho", type=float, default=0.9)
    parser.add_argument("--ratio-of-n-to-tau", type=float, default=1000)
    parser.add_argument("--workers", type=int, default=min(6, os.cpu_count() or 1))
    args = parser.parse_args()
    tau = (1 + args.rho) / (1 - args.rho)
    n = int(round(args.ratio_of_n_to_tau * tau / 4)) * 4
    start = time.perf_counter()
    size = max(1, args.chains // (4 * args.workers))
    tasks = [(name, args.rho, n, first, min(size, args.chains - first))
             for name in CONFIGURATIONS for first in range(0, args.chains, size)]
    collected = {name: [] for name in CONFIGURATIONS}
    with multiprocessing.get_context("fork").Pool(args.workers) as pool:
        for name, rows in pool.imap_unordered(batch, tasks):
            collected[name].extend(rows)

    print(f"{args.chains} chains of N = {n} (N/tau = {n / tau:.0f}), rho = {args.rho}, "
          f"exact tau = {tau:.2f}, quorv {quorv.__version__}\n")
    print("| configuration | coverage | bias of tau ± s.e. | sd of tau | mean delta-tau | "
          "delta-tau / sd | sd of error | mean error of error | ratio | verdict ok |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for name, rows in collected.items():
        error, error_of_error, taus, delta_tau, covered, ok = (np.array(c) for c in zip(*rows))
        sd_tau = taus.std(ddof=1)
        sd_error = error.std(ddof=1)
        print(f"| {name} | {100 * covered.mean():.1f} % | "
              f"{100 * (taus.mean() / tau - 1):+.2f} ± {100 * sd_tau / tau / math.sqrt(len(taus)):.2f} % | "
              f"{sd_tau:.3f} | {delta_tau.mean():.3f} | {delta_tau.mean() / sd_tau:.3f} | "
              f"{sd_error:.3g} | {error_of_error.mean():.3g} | {error_of_error.mean() / sd_error:.3f} | "
              f"{100 * ok.mean():.1f} % |")
    print(f"\n(coverage uncertain by ±{100 * math.sqrt(0.683 * 0.317 / args.chains):.1f} points; "
          f"{args.workers} worker processes, {time.perf_counter() - start:.0f} s)")


if __name__ == "__main__":
    main()
