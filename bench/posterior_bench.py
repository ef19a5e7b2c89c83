"""The posterior summary against the R package posterior on the same draws,
in one run: quorv.summary and posterior's summarise_draws(x,
default_summary_measures(), default_convergence_measures(),
default_mcse_measures()) on 2,000 parameters x 4 chains x 1,000 draws of
AR(1) chains, on one core each and then on every core (posterior's .cores).
Prints the times, their ratio and the load average of the machine.

    PYTHONPATH=build/python /usr/bin/python3 bench/posterior_bench.py [--parameters 2000] [--cores N]
"""
import argparse
import os
import subprocess
import tempfile
import time
from pathlib import Path

import numpy as np

import quorv

R_SUMMARY = r"""
suppressPackageStartupMessages(library(posterior))
args <- commandArgs(TRUE)
dims <- as.integer(args[2:4])  # draws, chains, parameters
x <- array(readBin(args[1], "double", prod(dims)), dim = dims)
draws <- as_draws_array(x)
for (cores in as.integer(args[5:length(args)])) {
  t <- system.time(s <- summarise_draws(draws, default_summary_measures(), default_convergence_measures(),
                                        default_mcse_measures(), .cores = cores))[["elapsed"]]
  cat(cores, t, "\n")
}
"""


def ar1_draws(parameters, chains, draws, seed=1):
    rng = np.random.default_rng(seed)
    rho = np.linspace(0, 0.9, parameters)
    x = np.empty((chains, draws, parameters))
    x[:, 0] = rng.standard_normal((chains, parameters))
    for n in range(1, draws):
        x[:, n] = rho * x[:, n - 1] + rng.standard_normal((chains, parameters))
    return x


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--parameters", type=int, default=2000)
    parser.add_argument("--cores", type=int, default=len(os.sched_getaffinity(0)))
    arguments = parser.parse_args()
    x = ar1_draws(arguments.parameters, 4, 1000)
    print(f"load average before: {os.getloadavg()}")
    with tempfile.TemporaryDirectory() as folder:
        data = Path(folder) / "draws.bin"
        # R's array(dim = c(draws, chains, parameters)) is column-major: draw fastest.
        np.ascontiguousarray(np.transpose(x, (2, 0, 1))).tofile(data)
        script = Path(folder) / "summary.R"
        script.write_text(R_SUMMARY)
        cores = [1, arguments.cores]
        r = subprocess.run(["Rscript", str(script), str(data), "1000", "4", str(arguments.parameters)]
                           + [str(c) for c in cores], capture_output=True, text=True, check=True)
        r_times = {int(c): float(t) for c, t in (line.split() for line in r.stdout.splitlines())}
    for threads in cores:
        best = min(timed(lambda: quorv.summary(x, threads=threads)) for _ in range(3))
        print(f"{threads:>3} core(s): posterior {r_times[threads]:8.2f} s, quorv {best:7.3f} s, "
              f"ratio {r_times[threads] / best:6.1f}")
    print(f"load average after: {os.getloadavg()}")


def timed(call):
    start = time.perf_counter()
    call()
    return time.perf_counter() - start


if __name__ == "__main__":
    main()
