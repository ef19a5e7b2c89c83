#!/usr/bin/python3
"""The workload of a whole posterior: R-hat and the bulk and tail ESS of
79,436 parameters x 4 chains x 1000 draws, with quorv on 1, 2, 4, 8 and all
threads, as three calls and as one summarize_chains, against the same definitions in numpy/scipy with an FFT per series
(python/tests/chains_reference.py, as ArviZ computes them), and the peak
memory of quorv's calls against the size of the input.

    PYTHONPATH=build/python /usr/bin/python3 bench/chains_bench.py [--parameters P] [--subset K]

numpy takes some milliseconds per parameter, so it runs on a random subset
of K parameters (1000 by default) and its time is scaled per parameter to
all of them; the script says so in its output. The draws are AR(1) chains,
rho from 0 to 0.9 by parameter, in the (chain, draw, parameter) layout that
samplers write and xarray holds, read in place through its strides.
Not part of the tests.
"""

import argparse
import os
import resource
import subprocess
import sys
import time
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "python" / "tests"))
import chains_reference as reference  # noqa: E402

import quorv  # noqa: E402


def workload(parameters, chains=4, draws=1000, seed=98):
    rng = np.random.default_rng(seed)
    rho = np.linspace(0.0, 0.9, parameters)
    x = np.empty((chains, draws, parameters))
    x[:, 0, :] = rng.standard_normal((chains, parameters))
    for n in range(1, draws):
        x[:, n, :] = rho * x[:, n - 1, :] + rng.standard_normal((chains, parameters))
    return x


def quorv_diagnostics(x, threads):
    return (quorv.rhat(x, chain_axis=0, draw_axis=1, threads=threads),
            quorv.ess(x, "bulk", chain_axis=0, draw_axis=1, threads=threads),
            quorv.ess(x, "tail", chain_axis=0, draw_axis=1, threads=threads))


def quorv_summary(x, threads):
    s = quorv.summarize_chains(x, chain_axis=0, draw_axis=1, threads=threads)
    return s.rhat, s.ess_bulk, s.ess_tail


def numpy_diagnostics(x, subset):
    out = np.empty((3, len(subset)))
    for k, p in enumerate(subset):
        draws = np.ascontiguousarray(x[:, :, p])
        out[:, k] = reference.rhat(draws), reference.ess(draws, "bulk"), reference.ess(draws, "tail")
    return out


def peak_kib():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss


def memory_run(parameters):
    """In a fresh process: the peak resident memory before and after the calls on all threads."""
    x = workload(parameters)
    before = peak_kib()
    quorv_diagnostics(x, None)
    quorv_summary(x, None)
    print(x.nbytes, before, peak_kib())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--parameters", type=int, default=79_436)
    parser.add_argument("--subset", type=int, default=1000)
    parser.add_argument("--memory-run", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.memory_run:
        return memory_run(args.parameters)

    print(f"# {args.parameters} parameters x 4 chains x 1000 draws; "
          f"processor: {cpu_name()}, {os.cpu_count()} logical processors, "
          f"{quorv._core._default_threads()} allowed; load average {os.getloadavg()[0]:.1f} at the start")
    t = time.perf_counter()
    x = workload(args.parameters)
    print(f"# input {x.nbytes / 2**30:.2f} GiB, made in {time.perf_counter() - t:.1f} s")

    counts = sorted({1, 2, 4, 8, quorv._core._default_threads()})
    times, summary_times = {}, {}
    results = None
    for threads in counts:
        for way, kept in ((quorv_diagnostics, times), (quorv_summary, summary_times)):
            t = time.perf_counter()
            out = way(x, threads)
            kept[threads] = time.perf_counter() - t
            if results is None:
                results = out
            else:
                assert all(a.tobytes() == b.tobytes() for a, b in zip(out, results)), \
                    "results differ between thread counts or ways"

    subset = np.sort(np.random.default_rng(1).choice(args.parameters, args.subset, replace=False))
    t = time.perf_counter()
    expected = numpy_diagnostics(x, subset)
    numpy_subset = time.perf_counter() - t
    numpy_all = numpy_subset / len(subset) * args.parameters
    ours = np.stack([r[subset] for r in results])
    worst = np.nanmax(np.abs(ours - expected) / np.abs(expected))

    print(f"# numpy/scipy on {len(subset)} random parameters: {numpy_subset:.2f} s, "
          f"scaled per parameter to all {args.parameters}: {numpy_all:.1f} s; "
          f"largest relative difference from quorv there: {worst:.1e}")
    print("# quorv's results are the same bits on every thread count, in three calls and in one")
    print()
    print("| threads | rhat, ess bulk, ess tail [s] | times faster than numpy/scipy "
          "| summarize_chains [s] | per parameter [µs] | speed-up over 1 thread | times faster than numpy/scipy |")
    print("|---:|---:|---:|---:|---:|---:|---:|")
    for threads in counts:
        s, c = times[threads], summary_times[threads]
        print(f"| {threads} | {s:.2f} | {numpy_all / s:.0f} | {c:.2f} | {c / args.parameters * 1e6:.1f} "
              f"| {summary_times[1] / c:.1f} | {numpy_all / c:.0f} |")

    done = subprocess.run([sys.executable, __file__, "--memory-run", "--parameters", str(args.parameters)],
                          capture_output=True, text=True, check=True, env=os.environ)
    size, before, after = (int(v) for v in done.stdout.split())
    print()
    print(f"# peak resident memory on all threads: {after / 2**20:.3f} GiB, of which the input "
          f"{size / 2**30:.3f} GiB; before the calls {before / 2**20:.3f} GiB, "
          f"so the calls added {(after - before) / 1024:.1f} MiB")


def cpu_name():
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown"


if __name__ == "__main__":
    main()
