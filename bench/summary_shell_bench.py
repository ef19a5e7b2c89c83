"""quorv --summary on a sampler's CSV against R reading the same files
(data.table::fread of each chain without its comment lines, as cmdstanr
reads them) plus posterior's summarise_draws with its default measures, in
one run: wall times end to end (each a whole process), on one core each and
then on N cores (QUORV_NUM_THREADS, posterior's .cores), and quorv's peak
resident memory against the draws as doubles. The files (Stan's layout:
comments, a header, 10,000 columns, 4 chains of 1,000 draws) are written
once into --folder and kept.

    PYTHONPATH=build/python /usr/bin/python3 bench/summary_shell_bench.py build/quorv [--columns 10000] [--cores N]
"""
import argparse
import multiprocessing
import os
import subprocess
import time
from pathlib import Path

import numpy as np

R_READ_AND_SUMMARISE = r"""
suppressPackageStartupMessages({library(data.table); library(posterior)})
args <- commandArgs(TRUE)
cores <- as.integer(args[1])
files <- args[-1]
chains <- lapply(files, function(f) as.matrix(fread(cmd = paste("grep -v '^#'", shQuote(f)))))
names <- colnames(chains[[1]])
x <- aperm(array(unlist(chains), dim = c(nrow(chains[[1]]), length(names), length(chains))), c(1, 3, 2))
dimnames(x) <- list(NULL, NULL, names)
s <- summarise_draws(as_draws_array(x), default_summary_measures(), default_convergence_measures(),
                     default_mcse_measures(), .cores = cores)
cat(nrow(s), "\n")
"""

SAMPLER = ["lp__", "accept_stat__", "stepsize__", "treedepth__", "n_leapfrog__", "divergent__", "energy__"]


def write_chain(arguments):
    path, chain, columns, draws = arguments
    rng = np.random.default_rng(chain)
    rho = np.linspace(0, 0.9, columns)
    x = np.empty((draws, columns))
    x[0] = rng.standard_normal(columns)
    for n in range(1, draws):
        x[n] = rho * x[n - 1] + rng.standard_normal(columns)
    names = SAMPLER + [f"theta.{k}" for k in range(1, columns - len(SAMPLER) + 1)]
    with open(path, "w") as out:
        out.write("# stan_version_major = 2\n# model = bench_model\n")
        out.write(",".join(names) + "\n")
        out.write("# Adaptation terminated\n# Step size = 0.8\n")
        np.savetxt(out, x, fmt="%.6g", delimiter=",")
        out.write("# \n#  Elapsed Time: 1.0 seconds (Sampling)\n")


def sampler_files(folder, columns, draws=1000, chains=4):
    folder.mkdir(parents=True, exist_ok=True)
    paths = [folder / f"chain_{c + 1}.csv" for c in range(chains)]
    if not all(p.exists() for p in paths):
        with multiprocessing.Pool(chains) as pool:
            pool.map(write_chain, [(p, c, columns, draws) for c, p in enumerate(paths)])
    return paths


def quorv_run(program, paths, threads):
    """Wall time and peak resident memory (bytes) of cat … | quorv --summary."""
    env = dict(os.environ, QUORV_NUM_THREADS=str(threads))
    command = f"cat {' '.join(str(p) for p in paths)} | /usr/bin/time -f '%M' {program} --summary > /dev/null"
    start = time.perf_counter()
    done = subprocess.run(["bash", "-c", command], env=env, capture_output=True, text=True, check=True)
    wall = time.perf_counter() - start
    return wall, int(done.stderr.split()[-1]) * 1024


def r_run(script, paths, cores):
    start = time.perf_counter()
    subprocess.run(["Rscript", str(script), str(cores)] + [str(p) for p in paths], check=True,
                   capture_output=True)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("program")
    parser.add_argument("--columns", type=int, default=10000)
    parser.add_argument("--cores", type=int, default=len(os.sched_getaffinity(0)))
    parser.add_argument("--folder", type=Path, default=Path("/tmp/quorv-sampler-csv"))
    arguments = parser.parse_args()
    paths = sampler_files(arguments.folder / str(arguments.columns), arguments.columns)
    script = arguments.folder / "read_and_summarise.R"
    script.write_text(R_READ_AND_SUMMARISE)
    doubles = 4 * 1000 * arguments.columns * 8
    print(f"input: {sum(p.stat().st_size for p in paths) / 2**20:.0f} MiB of text, "
          f"{doubles / 2**20:.0f} MiB as doubles; load average before: {os.getloadavg()}")
    for cores in (1, arguments.cores):
        wall, peak = min(quorv_run(arguments.program, paths, cores) for _ in range(3))
        r = r_run(script, paths, cores)
        print(f"{cores:>3} core(s): R fread + summarise_draws {r:8.1f} s, quorv --summary {wall:6.2f} s, "
              f"ratio {r / wall:6.1f}; quorv's peak memory {peak / 2**20:.0f} MiB = {peak / doubles:.2f} x the draws")
    print(f"load average after: {os.getloadavg()}")


if __name__ == "__main__":
    main()
