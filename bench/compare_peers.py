#!/usr/bin/env python3
"""quorv's correlation time and corrected error, and its Gamma-method, against the estimators Python users reach for.

On AR(1) series x(k) = rho*x(k-1) + sqrt(1 - rho^2)*e(k), whose exact
correlation time is (1 + rho)/(1 - rho), it runs on the same arrays:

  quorv     quorv.summarize_series: tau = 1 + 2*(c(1) + ... + c(L)) over the
            leading positive run of the bias-corrected c(i), lags up to n/3;
            error bar: its corrected_error, sqrt(tau)*sqrt(var/(n - 1)).
  gamma     quorv.gamma_method: Wolff's Gamma-method, the automatic window
            with S = 1.5 and the bias correction; tau = C/Gamma(0) (twice
            Wolff's tau_int), error bar sqrt(C/N); it also reports the error
            of tau, which the scatter table holds against the observed one.
  pymbar    pymbar.timeseries statistical inefficiency (direct sums, not the
            FFT): g = 1 + 2*sum (1 - t/n)*C(t), stopped at the first C(t) <= 0
            after t = 3. g is already tau in quorv's convention (pymbar's own
            "tau" is (g - 1)/2). Error bar: sqrt(g*var/n).
  emcee     emcee.autocorr.integrated_time (FFT, Sokal's window M >= 5*tau):
            2*cumsum(rho(t)) - 1 = 1 + 2*sum rho(t), also quorv's convention.
            Error bar: sqrt(tau*var/n). Called with quiet=True, so that a
            series shorter than 50*tau gives its estimate instead of an error.
  blocking  Flyvbjerg-Petersen blocking written here: block means of 2, 4,
            8, ... values, the level chosen by Jonsson's test (the first
            level j whose statistic M_j = sum_{k>=j} n_k*(gamma_k/s_k)^2 lies
            below the 99 % quantile of chi^2 with d - j degrees of freedom).
            Its error bar is sqrt(s_j/n_j); tau = n*s_j/(n_j*s_0), s the
            variance (divisor n_k) of the n_k block means at a level.
  LND       the standard blocking of Lee, Needs and Drummond's criterion
            (R. M. Lee et al., Phys. Rev. E 83, 066706 (2011), as pyblock
            implements it): the same block means, the standard error at
            block length B = 2^j being sigma_j = sqrt(s_j/(n_j - 1)) (s_j
            with divisor n_j), and the level the smallest j with
            B^3 > 2*n*(sigma_j/sigma_0)^4 (the highest level when none is);
            error bar sigma_j, tau = (sigma_j/sigma_0)^2.

The timing also has pymbar's FFT form (statisticalInefficiency(x,
fft=True)) beside its direct default; its tau is the direct one's to
rounding, so the accuracy tables leave it out.

Four tables, printed as Markdown: the time per call of each estimator on
one array for each rho and n, the estimators called in turns (one call of
each per round, the median of the rounds), so that neither the host's load
nor the allocator's state favours one of them: called back to back, a
function whose temporaries are large may find them returned to the system
and fault them in again on every call; over R replicas (200 by default)
each estimator's mean tau against the exact one (with the standard error of
that mean), its scatter (the standard deviation of tau over the replicas),
its root-mean-square error, and the share of replicas whose error bar
covers the true mean 0 (68.3 % for an exact one-sigma bar of a Gaussian
mean); the Gamma-method's mean error of tau against the observed scatter,
with the share of replicas its verdict passes; the cost of importing quorv
beside numpy.

Usage: PYTHONPATH=build/python /usr/bin/python3 bench/compare_peers.py [--replicas R] [--workers W] [--quick]
quorv must be importable (pip install it, or PYTHONPATH=build/python).
"""
import argparse
import importlib.metadata
import inspect
import logging
import math
import multiprocessing
import os
import platform
import statistics
import subprocess
import sys
import time
import warnings

for thread_variable in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(thread_variable, "1")  # one core per worker process

import emcee  # noqa: E402
import numpy as np  # noqa: E402
from pymbar import timeseries  # noqa: E402
from scipy import signal, stats  # noqa: E402

import quorv  # noqa: E402

RHOS = (0.5, 0.9, 0.99)
SIZES = (1_000, 10_000, 100_000, 1_000_000)
logging.getLogger("emcee").setLevel(logging.ERROR)
statistical_inefficiency = getattr(
    timeseries, "statistical_inefficiency", getattr(timeseries, "statisticalInefficiency", None)
)


def ar1(rng, n, rho):
    """A stationary AR(1) series of unit variance."""
    scale = math.sqrt(1 - rho * rho)
    noise = rng.standard_normal(n)
    noise[0] /= scale  # x(1) drawn from the stationary law
    return signal.lfilter([scale], [1.0, -rho], noise)


def exact_tau(rho):
    return (1 + rho) / (1 - rho)


def blocking(x):
    """(tau, error of the mean) from blocking with Jonsson's automatic choice of level."""
    mean = x.mean()
    counts, variances, covariances = [], [], []
    blocks = x
    while len(blocks) >= 2:
        d = blocks - mean
        counts.append(len(blocks))
        variances.append(d @ d / len(blocks))
        covariances.append(d[:-1] @ d[1:] / len(blocks))
        even = blocks[: len(blocks) // 2 * 2]
        blocks = 0.5 * (even[0::2] + even[1::2])
    counts, variances = np.array(counts), np.array(variances)
    terms = counts * (np.array(covariances) / variances) ** 2
    tail_sums = np.cumsum(terms[::-1])[::-1]
    levels = len(counts)
    chosen = levels - 1
    for j in range(levels):
        if tail_sums[j] < stats.chi2.ppf(0.99, levels - j):
            chosen = j
            break
    error2 = variances[chosen] / counts[chosen]
    return len(x) * error2 / variances[0], math.sqrt(error2)


def with_error_bar(x, tau):
    return tau, math.sqrt(tau * x.var(ddof=1) / len(x))


def lee_needs_drummond(x):
    """(tau, error of the mean) from blocking at the level of Lee, Needs and Drummond's criterion."""
    n = len(x)
    errors = []
    blocks = x
    while len(blocks) >= 2:
        errors.append(math.sqrt(blocks.var() / (len(blocks) - 1)))
        even = blocks[: len(blocks) // 2 * 2]
        blocks = 0.5 * (even[0::2] + even[1::2])
    chosen = len(errors) - 1
    for j, error in enumerate(errors):
        if 2.0 ** (3 * j) > 2 * n * (error / errors[0]) ** 4:
            chosen = j
            break
    return (errors[chosen] / errors[0]) ** 2, errors[chosen]


def quorv_estimate(x):
    s = quorv.summarize_series(x)
    return s.correlation_time, s.corrected_error


def gamma_estimate(x):
    r = quorv.gamma_method(x)
    return r.correlation_time, r.error, r.correlation_time_error, r.window_found and r.long_enough


def emcee_estimate(x):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return with_error_bar(x, float(emcee.autocorr.integrated_time(x, quiet=True)[0]))


ESTIMATORS = {
    "quorv": quorv_estimate,
    "gamma": gamma_estimate,
    "pymbar": lambda x: with_error_bar(x, float(statistical_inefficiency(x))),
    "emcee": emcee_estimate,
    "blocking": blocking,
    "LND": lee_needs_drummond,
}


def statsmodels_with_pymbar3_keyword():
    """pymbar 3's FFT form calls statsmodels' acf with the keyword `unbiased`,
    which statsmodels 0.13 renamed `adjusted`: pass it on under its new name."""
    from statsmodels.tsa import stattools

    acf = stattools.acf
    if "unbiased" in inspect.signature(acf).parameters:
        return

    def acf_taking_unbiased(x, *args, unbiased=None, **kwargs):
        if unbiased is not None:
            kwargs["adjusted"] = unbiased
        return acf(x, *args, **kwargs)

    stattools.acf = acf_taking_unbiased


statsmodels_with_pymbar3_keyword()
# Timed only: the same estimate as pymbar's direct sums, by FFT.
TIMED = dict(ESTIMATORS, **{"pymbar fft": lambda x: float(statistical_inefficiency(x, fft=True))})


def seconds_in_turns(x, budget=1.5):
    """The median time of a call of each estimator, called in turns: one call
    of each per round, after a first round that warms the caches."""
    first = {}
    for name, estimate in TIMED.items():
        start = time.perf_counter()
        estimate(x)
        first[name] = time.perf_counter() - start
    rounds = int(min(200, max(5, budget / max(sum(first.values()), 1e-9))))
    times = {name: [] for name in TIMED}
    for _ in range(rounds):
        for name, estimate in TIMED.items():
            start = time.perf_counter()
            estimate(x)
            times[name].append(time.perf_counter() - start)
    return {name: statistics.median(taken) for name, taken in times.items()}


def timing_table(sizes):
    names = list(TIMED)
    rows = [
        "| rho | n | " + " | ".join(f"{name} ms" for name in names) + " | pymbar/gamma | emcee/gamma |",
        "|---|---|" + "---:|" * (len(names) + 2),
    ]
    for rho in RHOS:
        for n in sizes:
            x = ar1(np.random.default_rng([1, int(rho * 100), n]), n, rho)
            t = seconds_in_turns(x)
            rows.append(
                f"| {rho} | {n} | " + " | ".join(f"{t[name] * 1e3:.3g}" for name in names)
                + f" | {t['pymbar'] / t['gamma']:.1f} | {t['emcee'] / t['gamma']:.1f} |"
            )
    return rows


def replica_estimates(task):
    """Every estimator's (tau, error bar) and the mean of each replica in one batch."""
    rho, n, first, count = task
    results = []
    for replica in range(first, first + count):
        x = ar1(np.random.default_rng([2, int(rho * 100), n, replica]), n, rho)
        results.append((x.mean(), {name: estimate(x) for name, estimate in ESTIMATORS.items()}))
    return rho, n, results


def accuracy_table(sizes, replicas, workers):
    batch = max(1, replicas // (4 * workers))
    tasks = [
        (rho, n, first, min(batch, replicas - first))
        for n in sorted(sizes, reverse=True)  # the longest first, so that the pool ends evenly
        for rho in RHOS
        for first in range(0, replicas, batch)
    ]
    collected = {}
    with multiprocessing.get_context("fork").Pool(workers) as pool:
        for rho, n, results in pool.imap_unordered(replica_estimates, tasks):
            collected.setdefault((rho, n), []).extend(results)
    rows = [
        "| rho | exact tau | n | n/tau | estimator | mean tau | bias ± s.e. | scatter | RMSE | coverage |",
        "|---|---|---|---|---|---|---|---|---|---|",
    ]
    gamma_rows = [
        "| rho | n | n/tau | scatter of tau | mean delta-tau | delta-tau / scatter | verdict ok | coverage when ok |",
        "|---|---|---|---|---|---|---|---|",
    ]
    for rho in RHOS:
        for n in sizes:
            results = collected[(rho, n)]
            for name in ESTIMATORS:
                taus = np.array([r[1][name][0] for r in results]) / exact_tau(rho)
                covered = np.mean([abs(r[0]) <= r[1][name][1] for r in results])
                scatter = taus.std(ddof=1)
                rmse = math.sqrt(np.mean((taus - 1) ** 2))
                rows.append(
                    f"| {rho} | {exact_tau(rho):.0f} | {n} | {n / exact_tau(rho):.0f} | {name} | "
                    f"{taus.mean() * exact_tau(rho):.2f} | {100 * (taus.mean() - 1):+.1f} ± "
                    f"{100 * scatter / math.sqrt(len(taus)):.1f} % | {100 * scatter:.1f} % | "
                    f"{100 * rmse:.1f} % | {100 * covered:.1f} % |"
                )
            gamma = [r[1]["gamma"] for r in results]
            taus = np.array([g[0] for g in gamma])
            delta = np.mean([g[2] for g in gamma])
            ok = np.array([g[3] for g in gamma])
            covered_ok = [abs(r[0]) <= r[1]["gamma"][1] for r in results if r[1]["gamma"][3]]
            gamma_rows.append(
                f"| {rho} | {n} | {n / exact_tau(rho):.0f} | {taus.std(ddof=1):.3g} | {delta:.3g} | "
                f"{delta / taus.std(ddof=1):.2f} | {100 * ok.mean():.1f} % | "
                + (f"{100 * np.mean(covered_ok):.1f} % |" if covered_ok else "- |")
            )
    return rows, gamma_rows


def import_seconds(statements, runs=60):
    """The median wall times of fresh interpreters that run each statement,
    taken in turns, so that a change in the host's load meets both alike."""
    times = [[] for _ in statements]
    for _ in range(runs):
        for statement, taken in zip(statements, times):
            start = time.perf_counter()
            subprocess.run([sys.executable, "-c", statement], check=True)
            taken.append(time.perf_counter() - start)
    return [statistics.median(taken) for taken in times]


def own_import_microseconds():
    """quorv's own share of the import, from -X importtime, numpy already loaded."""
    done = subprocess.run(
        [sys.executable, "-X", "importtime", "-c", "import numpy, quorv"],
        capture_output=True, text=True, check=True,
    )
    line = next(row for row in done.stderr.splitlines() if row.rstrip().endswith("| quorv"))
    return int(line.split("|")[1])


def import_table():
    bare, both = import_seconds(["import numpy", "import numpy, quorv"])
    return [
        "| python -c | median wall time |",
        "|---|---|",
        f"| import numpy | {bare * 1e3:.1f} ms |",
        f"| import numpy, quorv | {both * 1e3:.1f} ms |",
        f"| difference | {(both - bare) * 1e3:.1f} ms |",
        f"| quorv in -X importtime (cumulative) | {own_import_microseconds() / 1e3:.1f} ms |",
    ]


def processor():
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return platform.processor() or "unknown"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--replicas", type=int, default=200, help="0: the timing and import only")
    parser.add_argument("--workers", type=int, default=min(6, os.cpu_count() or 1))
    parser.add_argument("--quick", action="store_true", help="n up to 10^4 and 20 replicas")
    args = parser.parse_args()
    sizes = SIZES[:2] if args.quick else SIZES
    replicas = 20 if args.quick else args.replicas

    print(f"processor: {processor()} ({os.cpu_count()} logical cores)")
    print(
        f"python {platform.python_version()}, numpy {np.__version__}, quorv {quorv.__version__}, "
        f"pymbar {importlib.metadata.version('pymbar')}, emcee {emcee.__version__}"
    )
    print("\n## Time per call, in-process (the estimators in turns, the median of the rounds)\n")
    print("\n".join(timing_table(sizes)))
    if replicas > 0:
        start = time.perf_counter()
        print(f"\n## Over {replicas} replicas (bias and scatter relative to the exact tau)\n")
        rows, gamma_rows = accuracy_table(sizes, replicas, args.workers)
        print("\n".join(rows))
        print("\n## The Gamma-method's error of tau against the observed scatter, and its verdict\n")
        print("\n".join(gamma_rows))
        print(f"\n({args.workers} worker processes, {time.perf_counter() - start:.0f} s)")
    print("\n## Import\n")
    print("\n".join(import_table()))


if __name__ == "__main__":
    main()
