#!/usr/bin/env python3
"""Times of the Python package: one fit of a large deck, and a sweep of many
decks serially, over the local process pool and over a local Dask cluster.

    python bench/python_sweep.py [decks] [stations] [repeats]

Each figure is the median of the repeats (wall time). Needs the package with
its dask extra installed.
"""
import statistics
import sys
import time

import numpy as np

import vortlin


def cosine_deck(stations: int, twist: float) -> dict:
    theta = (np.arange(stations) + 0.5) * np.pi / (2 * stations)
    y = 5.0 * np.cos(theta)
    return dict(y=y, ccl=np.sin(theta) * (1.0 - twist * (y / 5.0) ** 2), span=10.0, sref=20.0)


def median_time(task, repeats: int) -> float:
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        task()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main() -> None:
    decks = int(sys.argv[1]) if len(sys.argv) > 1 else 300
    stations = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    repeats = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    big = vortlin.Deck(**cosine_deck(1000, 0.0))
    print(f"fit of 1000 stations (order 3000): {median_time(lambda: vortlin.fit(big), repeats):.3f} s")
    items = [cosine_deck(stations, t) for t in np.linspace(0.0, 0.6, decks)]
    serial = median_time(lambda: [vortlin.sweeps.evaluate(i) for i in items], repeats)
    print(f"{decks} decks of {stations} stations, serial: {serial:.2f} s")
    pool = median_time(lambda: vortlin.sweep(items), repeats)
    print(f"  local process pool: {pool:.2f} s")
    from distributed import Client, LocalCluster
    with LocalCluster(n_workers=4, threads_per_worker=1, host="127.0.0.1", dashboard_address=":0") as cluster, \
            Client(cluster) as client:
        dask = median_time(lambda: vortlin.sweep(items, executor=client), repeats)
    print(f"  Dask LocalCluster, 4 workers: {dask:.2f} s")


if __name__ == "__main__":
    main()
