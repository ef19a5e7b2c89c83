"""The Gamma-method of a long series generated chunk by chunk inside Dask and
streamed through quorv.Accumulator objects merged in a tree
(quorv.xarray.gamma_method on a DataArray chunked along its draws), on a
LocalCluster of worker processes: wall time, peak memory per worker, the
agreement with an in-memory run of the first chunks, and the scaling from
one worker to all.

    PYTHONPATH=build/python /usr/bin/python3 bench/dask_streaming.py [--values 1e9] [--workers 15]

Each chunk is an AR(1) series of rho = 0.9 about 1e6, started from its
stationary distribution with its own seed (scipy.signal.lfilter), so that no
chunk needs another: the series is AR(1) within chunks and has no
correlation across their seams. A chunk is 2.5e6 values (20 MB) by default:
below glibc's largest mmap threshold (32 MiB), so that a worker reuses the
memory of its last chunk; a larger one is mapped afresh each time and its
pages faulted in, which on a virtual machine can take longer than the
chunk's own work and varies from run to run by seconds.
"""

import argparse
import os
import resource
import time

import numpy as np


def chunk(k, size, rho=0.9):
    from scipy.signal import lfilter

    rng = np.random.default_rng(1000 + k)
    noise = rng.standard_normal(size)
    start = rng.standard_normal() / np.sqrt(1 - rho * rho)
    x = lfilter([1.0], [1.0, -rho], noise, zi=[rho * start])[0]
    return (1e6 + x).reshape(1, size, 1)


def series(chunks, size):
    import dask
    import dask.array as da
    import xarray as xr

    blocks = [da.from_delayed(dask.delayed(chunk)(k, size), shape=(1, size, 1), dtype=np.float64)
              for k in range(chunks)]
    return xr.DataArray(da.concatenate(blocks, axis=1), dims=("chain", "draw", "parameter"))


def peak_rss_mib():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024


def timed_run(client, chunks, size, max_lag):
    import quorv.xarray as qx

    client.run(lambda: None)
    start = time.perf_counter()
    result = qx.gamma_method(series(chunks, size), max_lag=max_lag)
    return time.perf_counter() - start, result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--values", type=float, default=1e9)
    parser.add_argument("--chunk", type=float, default=2.5e6)
    parser.add_argument("--workers", type=int, default=os.cpu_count())
    parser.add_argument("--max-lag", type=int, default=256)
    args = parser.parse_args()
    from dask.distributed import Client, LocalCluster

    import quorv

    size = int(args.chunk)
    chunks = int(args.values) // size
    print(f"load average before: {os.getloadavg()}")
    with LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                      dashboard_address=None, silence_logs=50) as cluster, Client(cluster) as client:
        timed_run(client, args.workers, size, args.max_lag)  # every worker's imports
        seconds, result = timed_run(client, chunks, size, args.max_lag)
        peaks = client.run(peak_rss_mib)
        print(f"{chunks * size:.3g} values in {chunks} chunks of {size:.3g}, max_lag {args.max_lag}, "
              f"{args.workers} workers: {seconds:.1f} s, {chunks * size / seconds / 1e6:.0f} M values/s")
        print(f"  peak memory per worker: {min(peaks.values()):.0f} ... {max(peaks.values()):.0f} MiB")
        print(f"  error {float(result['error'][0]):.6g}  tau {float(result['correlation_time'][0]):.6g}  "
              f"window {int(result['window'][0])}")
        # The first 1e8 values (whole chunks), streamed, against all of them in memory.
        first = max(1, int(1e8) // size)
        _, streamed = timed_run(client, first, size, args.max_lag)
    values = np.concatenate([chunk(k, size).ravel() for k in range(first)])
    in_memory = quorv.gamma_method(values)
    for field in ("value", "error", "correlation_time"):
        a, b = float(streamed[field][0]), getattr(in_memory, field)
        print(f"  first {values.size:.3g} values, {field}: streamed {a:.17g}, in memory {b:.17g}, "
              f"relative difference {abs(a - b) / abs(b):.2g}")
    print(f"  windows: streamed {int(streamed['window'][0])}, in memory {in_memory.window}")
    # Scaling: chunks like the run's, 24 for each worker (every round of
    # chunks full), on one worker and on all, each after a round that starts
    # every worker's imports.
    scaled = 24 * args.workers
    times = {}
    for workers in (1, args.workers):
        with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                          dashboard_address=None, silence_logs=50) as cluster, Client(cluster) as client:
            timed_run(client, workers, size, args.max_lag)
            times[workers], _ = timed_run(client, scaled, size, args.max_lag)
    efficiency = times[1] / (args.workers * times[args.workers])
    print(f"scaling, {scaled * size:.3g} values in {scaled} chunks of {size:.3g}: 1 worker {times[1]:.1f} s, "
          f"{args.workers} workers {times[args.workers]:.2f} s: efficiency {100 * efficiency:.0f} %")
    print(f"load average after: {os.getloadavg()}")


if __name__ == "__main__":
    main()
