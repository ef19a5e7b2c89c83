#!/usr/bin/env python3
"""How far to trust quorv's Gamma-method and its verdict: thousands of runs of processes whose answer is known.

Each row is one process at one length, R runs (1000 by default) from seeds
of their own. For every run quorv.gamma_method (or derived_gamma_method)
gives a value, an error, tau, delta-tau and a verdict; the table gives

  coverage      the share of runs whose error bar holds the true mean
                (68.3 % for an exact one-sigma bar; +-1.5 points at R = 1000);
  err/scatter   the mean reported error over the observed scatter of the
                values around the truth (1 for an exact error);
  tau bias      the mean tau against the exact tau of the process (the
                scatter-based N*var(mean)/var(x) where no exact tau is known);
  dtau/sd       the mean delta-tau over the observed sd of tau;
  accepted      the share of runs whose verdict is empty (trusted), and the
                coverage of those runs;
  slow mode     the share of runs whose verdict says "slow mode".

Processes (a, b, c unit-variance AR(1) series x(k) = rho*x(k-1) + sqrt(1 - rho^2)*e(k)):
  AR(1) rho = 0.9 at N/tau = 5, 10, 20, 50, 100 and 1000, tau = 19; 4 replicas and a
  ratio of correlated means (1 + x)/(2 + x/2 + y) at N/tau = 1000;
  a slow mode of small weight, a(0.5) + 0.1*b(0.995), tau = 6.92, at N = 1e4
  and 1e5, also with its true tau_exp = -1/ln 0.995 (n_sigma 1 and 2) and as
  4 agreeing replicas (the share of q_value < 0.01, "replicas disagree",
  nominal 1 %), and 4 replicas of AR(1) 0.9 each shifted by a frozen offset;
  anticorrelated AR(1) rho = -0.5 at N = 100, and -0.5 and -0.9 at N = 1e3, 1e4, 1e5; an
  alternating +-1 series of random phase;
  50, 8 and 2 independent normal values; a window of the caller's far too long
  (W = 1000 at N = 1e4); a (draws x chains) array read as chains x draws;
  three modes of AR(1), 0.6*a(0.3) + 0.6*b(0.9) + 0.3*c(0.99);
  a sampled physical model: Metropolis sampling of the double well
  exp(-(x^2 - 1)^2/0.3) (step 0.5), whose mean is 0 by symmetry;
  fractional Gaussian noise of Hurst exponent 0.8 (long memory) at N = 1e3
  and 1e4, mean 0.

Usage: PYTHONPATH=build/python /usr/bin/python3 bench/gamma_calibration.py [--runs R] [--workers W] [--only SUBSTRING]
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

SLOW_TAU_EXP = -1 / math.log(0.995)


def ar1(rng, n, rho):
    scale = math.sqrt(1 - rho * rho)
    noise = rng.standard_normal(n)
    noise[0] /= scale
    return signal.lfilter([scale], [1.0, -rho], noise)


def ar1_tau(rho):
    return (1 + rho) / (1 - rho)


def mixture_tau(weights, rhos):
    """tau of sum w_i*x_i (independent unit-variance AR(1) x_i)."""
    variance = sum(w * w for w in weights)
    return sum(w * w * ar1_tau(r) for w, r in zip(weights, rhos)) / variance


def slow_mode(rng, n):
    return ar1(rng, n, 0.5) + 0.1 * ar1(rng, n, 0.995)


def three_modes(rng, n):
    return 0.6 * ar1(rng, n, 0.3) + 0.6 * ar1(rng, n, 0.9) + 0.3 * ar1(rng, n, 0.99)


def double_well(rng, n, step=0.5, burn=2000):
    """Metropolis chain of exp(-(x^2 - 1)^2 / 0.3), started from its target's two wells."""
    def log_p(x):
        return -((x * x - 1) ** 2) / 0.3
    x = 1.0 if rng.random() < 0.5 else -1.0
    proposals = rng.uniform(-step, step, n + burn)
    accepts = np.log(rng.random(n + burn))
    out = np.empty(n + burn)
    lp = log_p(x)
    for k in range(n + burn):
        y = x + proposals[k]
        ly = log_p(y)
        if accepts[k] < ly - lp:
            x, lp = y, ly
        out[k] = x
    return out[burn:]


def alternating(rng, n):
    phase = 1.0 if rng.random() < 0.5 else -1.0
    return phase * np.where(np.arange(n) % 2 == 0, 1.0, -1.0)


def fractional_noise(rng, n, hurst=0.8):
    """Fractional Gaussian noise (long memory: rho(t) ~ t^(2H - 2), no finite
    tau), by circulant embedding of its autocovariance (Davies and Harte)."""
    t = np.arange(n + 1, dtype=float)
    gamma = 0.5 * ((t + 1) ** (2 * hurst) - 2 * t ** (2 * hurst) + np.abs(t - 1) ** (2 * hurst))
    eigenvalues = np.fft.rfft(np.concatenate([gamma, gamma[-2:0:-1]])).real
    m = 2 * n
    z = rng.standard_normal(m) + 1j * rng.standard_normal(m)
    w = np.fft.fft(np.sqrt(np.maximum(np.concatenate([eigenvalues, eigenvalues[-2:0:-1]]), 0) / m) * z)
    return w.real[:n]


def frozen_offsets(rng, n, replicas=4, spread=0.1):
    """Replicas of AR(1) 0.9, each shifted by its own normal offset (a slow
    mode frozen within each replica); the offsets' mean is the truth, 0."""
    return quorv.gamma_method([ar1(rng, n // replicas, 0.9) + spread * rng.standard_normal()
                               for _ in range(replicas)]), 0.0


def one(series, **options):
    return lambda rng, n: (quorv.gamma_method(series(rng, n), **options), 0.0)


def replicas_of(series, count, **options):
    return lambda rng, n: (quorv.gamma_method([series(rng, n // count) for _ in range(count)], **options), 0.0)


def ratio_of_means(rng, n):
    x, y = ar1(rng, n, 0.9), ar1(rng, n, 0.9)
    return quorv.derived_gamma_method(lambda m: m[0] / m[1], [1 + x, 2 + 0.5 * x + y]), 0.5


def transposed(rng, n):
    """Chains of 4 draws each where 4 chains of n/4 draws were meant."""
    x = np.stack([ar1(rng, n // 4, 0.9) for _ in range(4)])  # (chains, draws)
    return quorv.gamma_method(np.ascontiguousarray(x.T)), 0.0  # read as (chains, draws)


def rho_09(rng, n):
    return ar1(rng, n, 0.9)


def normal(rng, n):
    return rng.standard_normal(n)


# name: (run, N, exact tau or None)
PROCESSES = {
    "AR(1) 0.9, N/tau = 5": (one(rho_09), 95, 19.0),
    "AR(1) 0.9, N/tau = 10": (one(rho_09), 190, 19.0),
    "AR(1) 0.9, N/tau = 20": (one(rho_09), 380, 19.0),
    "AR(1) 0.9, N/tau = 50": (one(rho_09), 950, 19.0),
    "AR(1) 0.9, N/tau = 100": (one(rho_09), 1900, 19.0),
    "AR(1) 0.9, N/tau = 1000": (one(rho_09), 19000, 19.0),
    "AR(1) 0.9, 4 replicas, N/tau = 1000": (replicas_of(rho_09, 4), 19000, 19.0),
    "ratio of correlated means, N/tau = 1000": (ratio_of_means, 19000, None),
    "AR(1) 0.99, N/tau = 100": (one(lambda rng, n: ar1(rng, n, 0.99)), 19900, 199.0),
    "AR(1) 0.5, N/tau = 100": (one(lambda rng, n: ar1(rng, n, 0.5)), 300, 3.0),
    "slow mode, N = 1e4": (one(slow_mode), 10000, mixture_tau([1, 0.1], [0.5, 0.995])),
    "slow mode, N = 1e5": (one(slow_mode), 100000, mixture_tau([1, 0.1], [0.5, 0.995])),
    "slow mode, N = 1e5, tau_exp, n_sigma 1": (one(slow_mode, tau_exp=SLOW_TAU_EXP), 100000,
                                               mixture_tau([1, 0.1], [0.5, 0.995])),
    "slow mode, N = 1e5, tau_exp, n_sigma 2": (one(slow_mode, tau_exp=SLOW_TAU_EXP, n_sigma=2.0), 100000,
                                               mixture_tau([1, 0.1], [0.5, 0.995])),
    "slow mode, 4 replicas of 2.5e4": (replicas_of(slow_mode, 4), 100000, mixture_tau([1, 0.1], [0.5, 0.995])),
    "AR(1) -0.5, N = 100": (one(lambda rng, n: ar1(rng, n, -0.5)), 100, ar1_tau(-0.5)),
    "AR(1) -0.5, N = 1e3": (one(lambda rng, n: ar1(rng, n, -0.5)), 1000, ar1_tau(-0.5)),
    "AR(1) -0.5, N = 1e4": (one(lambda rng, n: ar1(rng, n, -0.5)), 10000, ar1_tau(-0.5)),
    "AR(1) -0.5, N = 1e5": (one(lambda rng, n: ar1(rng, n, -0.5)), 100000, ar1_tau(-0.5)),
    "AR(1) -0.9, N = 1e3": (one(lambda rng, n: ar1(rng, n, -0.9)), 1000, ar1_tau(-0.9)),
    "AR(1) -0.9, N = 1e4": (one(lambda rng, n: ar1(rng, n, -0.9)), 10000, ar1_tau(-0.9)),
    "AR(1) -0.9, N = 1e5": (one(lambda rng, n: ar1(rng, n, -0.9)), 100000, ar1_tau(-0.9)),
    "alternating +-1, N = 1000": (one(alternating), 1000, None),
    "50 normal values": (one(normal), 50, 1.0),
    "8 normal values": (one(normal), 8, 1.0),
    "2 normal values": (one(normal), 2, 1.0),
    "window 1000 at N = 1e4, AR(1) 0.9": (one(rho_09, window=1000), 10000, 19.0),
    "transposed 4 x 2500, AR(1) 0.9": (transposed, 10000, 19.0),
    "three modes, N = 1e5": (one(three_modes), 100000, mixture_tau([0.6, 0.6, 0.3], [0.3, 0.9, 0.99])),
    "double well (Metropolis), N = 1e5": (one(double_well), 100000, None),
    "fractional noise H = 0.8, N = 1e3": (one(fractional_noise), 1000, None),
    "fractional noise H = 0.8, N = 1e4": (one(fractional_noise), 10000, None),
    "4 replicas of 5000, AR(1) 0.9, frozen offsets of sd 0.1": (frozen_offsets, 20000, None),
}


def batch(task):
    name, first, count = task
    run, n, _ = PROCESSES[name]
    rows = []
    for k in range(first, first + count):
        rng = np.random.default_rng([25, list(PROCESSES).index(name), k])
        r, truth = run(rng, n)
        rows.append((r.value - truth, r.error, r.correlation_time, r.correlation_time_error,
                     len(r.verdict) == 0, "slow mode" in r.verdict, r.q_value))
    return name, rows


def row_of(name, rows):
    _, n, exact_tau = PROCESSES[name]
    deviation, error, tau, dtau, trusted, slow, q = (np.array(c, dtype=float) for c in zip(*rows))
    trusted, slow = trusted.astype(bool), slow.astype(bool)
    covered = np.abs(deviation) <= error  # nan errors cover nothing
    scatter = math.sqrt(np.mean(deviation ** 2))
    finite = np.isfinite(error)
    ratio = np.mean(error[finite]) / scatter if scatter > 0 and finite.any() else math.nan
    reference_tau = exact_tau
    if reference_tau is None and name.startswith("double well"):
        reference_tau = None
    tau_bias = f"{100 * (np.nanmean(tau) / reference_tau - 1):+.1f} %" if reference_tau else "—"
    sd_tau = np.nanstd(tau, ddof=1)
    dtau_ratio = f"{np.nanmean(dtau) / sd_tau:.2f}" if sd_tau > 0 else "—"
    accepted_coverage = f"{100 * covered[trusted].mean():.1f} %" if trusted.any() else "—"
    replicas_q = f" (q < 0.01: {100 * np.mean(q < 0.01):.1f} %)" if np.isfinite(q).any() else ""
    return (f"| {name}{replicas_q} | {100 * covered.mean():.1f} % | {ratio:.2f} | {tau_bias} | {dtau_ratio} | "
            f"{100 * trusted.mean():.1f} % | {accepted_coverage} | {100 * slow.mean():.1f} % | "
            f"{int(np.sum(~finite))} |")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=1000)
    parser.add_argument("--workers", type=int, default=min(12, os.cpu_count() or 1))
    parser.add_argument("--only", default="", help="the rows whose name holds this text")
    args = parser.parse_args()
    names = [name for name in PROCESSES if args.only in name]
    start = time.perf_counter()
    size = max(1, args.runs // (2 * args.workers))
    tasks = [(name, first, min(size, args.runs - first)) for name in names for first in range(0, args.runs, size)]
    collected = {name: [] for name in names}
    with multiprocessing.get_context("fork").Pool(args.workers) as pool:
        for name, rows in pool.imap_unordered(batch, tasks):
            collected[name].extend(rows)
    print(f"{args.runs} runs per row, quorv {quorv.__version__}\n")
    print("| process | coverage | err/scatter | tau bias | dtau/sd | accepted | accepted coverage | slow mode | nan errors |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    for name in names:
        print(row_of(name, collected[name]))
    print(f"\n(coverage uncertain by ±{100 * math.sqrt(0.683 * 0.317 / args.runs):.1f} points; "
          f"{args.workers} worker processes, {time.perf_counter() - start:.0f} s)")


if __name__ == "__main__":
    main()
