#!/usr/bin/env python3
"""Times of many loadings at the same stations from Python: the batch
(vortlin.Stations) against loops of single fit() calls, with the cache of
systems on and off; the batch check against a loop of check(); a million
loadings through dask.array; sweeps over the local pool against loops.

    python bench/python_batch.py [repeats] [part ...]

parts: batch100, batch1000, cache, check100, dask, sweep250, sweep40 (default
all).
Each figure is the median of the repeats (wall time); the variants of a
part run in turn, repeat by repeat, so that they see the same load. Needs
the package with its dask extra installed.
"""
from __future__ import annotations

import os
import platform
import statistics
import sys
import time

import numpy as np

import vortlin


def processor() -> str:
    """The model name, with its family and model where the system tells them."""
    fields = {}
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                key, _, value = line.partition(":")
                fields.setdefault(key.strip(), value.strip())
    except OSError:
        pass
    name = fields.get("model name") or platform.processor() or "unknown"
    if "cpu family" in fields and "model" in fields:
        name += f" (family {fields['cpu family']}, model {fields['model']})"
    return name


def cosine(points: int) -> tuple[np.ndarray, np.ndarray]:
    theta = (np.arange(points) + 0.5) * np.pi / (2 * points)
    return 5.0 * np.cos(theta), np.sin(theta)


def loadings(points: int, count: int) -> np.ndarray:
    _, shape = cosine(points)
    scale = 1.0 + 1e-6 * np.arange(count, dtype=np.float64)[:, None]
    return scale * shape[None, :]


def side_by_side(repeats: int, variants: dict) -> dict:
    times = {name: [] for name in variants}
    for _ in range(repeats):
        for name, task in variants.items():
            start = time.perf_counter()
            task()
            times[name].append(time.perf_counter() - start)
    return {name: statistics.median(t) for name, t in times.items()}


class CacheOff:
    def __enter__(self):
        self.bound = vortlin.cache_bound()
        vortlin.set_cache_bound(0)

    def __exit__(self, *exc):
        vortlin.set_cache_bound(self.bound)


def loop(decks, threads=0):
    return [vortlin.fit(d, threads=threads) for d in decks]


def part_batch100(repeats: int) -> None:
    y, _ = cosine(100)
    loads = loadings(100, 1000)
    decks = [vortlin.Deck(y, row, span=10.0, sref=20.0) for row in loads]
    made = vortlin.Stations(y, span=10.0, sref=20.0)
    made.condition  # factorised before the "solve only" timing

    def uncached_loop():
        with CacheOff():
            loop(decks, threads=1)

    def batch():
        with CacheOff():  # a new system each time: the factorisation is timed
            vortlin.Stations(y, span=10.0, sref=20.0).fit(loads, threads=1)

    t = side_by_side(repeats, {"loop, cache off": uncached_loop, "batch, one thread": batch,
                               "solve only, one thread": lambda: made.fit(loads, threads=1),
                               "batch, all threads": lambda: made.fit(loads, threads=0)})
    print("1000 loadings at 100 cosine-spaced stations (order 300):")
    for name, seconds in t.items():
        print(f"  {name:24s} {seconds:8.4f} s  {seconds / 1000 * 1e6:9.1f} us a loading")
    print(f"  loop / batch (one thread): {t['loop, cache off'] / t['batch, one thread']:.0f}x")


def part_batch1000(repeats: int, singles: int = 5) -> None:
    y, _ = cosine(1000)
    loads = loadings(1000, 1000)
    decks = [vortlin.Deck(y, row, span=10.0, sref=20.0) for row in loads[:singles]]

    def uncached_loop():
        with CacheOff():
            loop(decks, threads=0)

    def batch():
        with CacheOff():
            vortlin.Stations(y, span=10.0, sref=20.0).fit(loads, threads=0)

    t = side_by_side(repeats, {"loop": uncached_loop, "batch": batch})
    per_fit = t["loop"] / singles
    print(f"1000 loadings at 1000 stations (order 3000), all threads:")
    print(f"  single fit(), cache off: {per_fit:.3f} s a call (median loop of {singles}), "
          f"so a loop of 1000 about {per_fit * 1000:.0f} s")
    print(f"  batch: {t['batch']:.3f} s ({t['batch'] / 1000 * 1e3:.3f} ms a loading)")
    print(f"  loop / batch: {per_fit * 1000 / t['batch']:.0f}x (the loop estimated from {singles} calls)")


def part_cache(repeats: int) -> None:
    y, _ = cosine(100)
    decks = [vortlin.Deck(y, row, span=10.0, sref=20.0) for row in loadings(100, 1000)]

    def uncached():
        with CacheOff():
            loop(decks, threads=1)

    t = side_by_side(repeats, {"cache off": uncached, "cache on": lambda: loop(decks, threads=1)})
    print("1000 single fit() calls at the same 100 stations, one thread:")
    for name, seconds in t.items():
        print(f"  {name:10s} {seconds:.4f} s  ({seconds:.4f} ms a call)")
    print(f"  off / on: {t['cache off'] / t['cache on']:.0f}x")


def part_check100(repeats: int) -> None:
    y, shape = cosine(100)
    # Loadings that differ: washed out by up to 40 % at the tips.
    washout = 0.4 * np.arange(1000, dtype=np.float64)[:, None] / 1000
    loads = shape[None, :] * (1.0 - washout * (y[None, :] / 5.0) ** 2)
    decks = [vortlin.Deck(y, row, span=10.0, sref=20.0) for row in loads]
    stations = vortlin.Stations(y, span=10.0, sref=20.0)
    start = time.perf_counter()
    stations.check(loads[:1])
    first = time.perf_counter() - start

    results = {}

    def batch():
        results["batch"] = stations.check(loads)

    def loop():
        results["loop"] = [vortlin.check(d) for d in decks]

    t = side_by_side(repeats, {"loop of check()": loop, "batch, all threads": batch,
                               "batch, one thread": lambda: stations.check(loads, threads=1)})
    same = results["batch"].verdicts == [c.verdict for c in results["loop"]] and all(
        results["batch"].loading_cl[k] == c.loading.cl for k, c in enumerate(results["loop"]))
    print("1000 loadings at 100 cosine-spaced stations: Stations.check against a loop of check():")
    for name, seconds in t.items():
        print(f"  {name:20s} {seconds:8.4f} s  {seconds / 1000 * 1e6:9.1f} us a loading")
    print(f"  loop / batch (all threads): {t['loop of check()'] / t['batch, all threads']:.0f}x; "
          f"the first check of new stations (factorisation, estimator): {first * 1e3:.1f} ms; "
          f"same verdicts and loading values: {same}")


def part_dask(repeats: int, count: int = 1_000_000, rows: int = 25_000) -> None:
    import dask
    import dask.array as da
    from distributed import Client, LocalCluster

    y, shape = cosine(100)
    stations = vortlin.Stations(y, span=10.0, sref=20.0)
    start = time.perf_counter()
    serial = stations.fit(loadings(100, count), threads=0)
    serial_seconds = time.perf_counter() - start
    with LocalCluster(n_workers=4, threads_per_worker=3, host="127.0.0.1", dashboard_address=":0") as cluster, \
            Client(cluster):
        def lazy():
            # The loads made on the workers, as loadings() makes them here.
            scale = 1.0 + 1e-6 * da.arange(count, chunks=rows, dtype=np.float64)[:, None]
            return stations.fit_dask(scale * shape[None, :], threads=1)

        results = {}

        def run():
            fits = lazy()
            results["values"] = dask.compute(fits.cl, fits.cd, fits.simple_cd, fits.flags,
                                             fits.coefficients[:rows], fits.coefficients[-rows:])

        t = side_by_side(repeats, {"dask": run})
    cl, cd, simple_cd, flags, first, last = results["values"]
    same = (cl.tobytes() == serial.cl.tobytes() and cd.tobytes() == serial.cd.tobytes()
            and simple_cd.tobytes() == serial.simple_cd.tobytes()
            and flags.tobytes() == serial.flags.tobytes()
            and first.tobytes() == serial.coefficients[:rows].tobytes()
            and last.tobytes() == serial.coefficients[-rows:].tobytes())
    print(f"{count} loadings at 100 stations through dask.array, 4 workers of 3 threads, "
          f"blocks of {rows} rows:")
    print(f"  {t['dask']:.2f} s (CL, CD, simple CD, flags, the first and last blocks' coefficients)")
    print(f"  the serial batch in this process, all threads: {serial_seconds:.2f} s; identical: {same}")


def sweep_items(count: int, points: int, shared: bool) -> list[dict]:
    items = []
    for k in range(count):
        theta = (np.arange(points) + 0.5) * np.pi / (2 * points)
        # Stations of their own: moved by a few parts in a million.
        yy = 5.0 * np.cos(theta) * (1.0 if shared else 1.0 - 1e-6 * k)
        washout = 0.6 * k / count
        items.append(dict(y=yy, ccl=np.sin(theta) * (1.0 - washout * (yy / 5.0) ** 2), span=10.0,
                          sref=20.0))
    return items


def cold(task):
    """The task from an empty cache of systems, as a sweep of new decks starts."""
    def run():
        vortlin.clear_cache()
        task()
    return run


def part_sweep(repeats: int, count: int, points: int, shared_too: bool, processes: bool) -> None:
    import concurrent.futures
    import multiprocessing

    kinds = [False, True] if shared_too else [False]
    pool = None
    if processes:
        pool = concurrent.futures.ProcessPoolExecutor(
            max_workers=os.cpu_count(), mp_context=multiprocessing.get_context("forkserver"))
        list(pool.map(abs, range(4 * os.cpu_count())))  # the workers started before the timing
    for shared in kinds:
        items = sweep_items(count, points, shared)
        variants = {"loop of fit()": cold(lambda its=items: [vortlin.fit(i, threads=1) for i in its]),
                    "sweep": cold(lambda its=items: vortlin.sweep(its))}
        if pool is not None:
            variants["sweep, process pool"] = cold(lambda its=items: vortlin.sweep(its, executor=pool))
        vortlin.sweep(items)  # the local pool started before the timing
        t = side_by_side(repeats, variants)
        what = "the same stations" if shared else "stations of their own"
        print(f"{count} decks of {points} stations, {what} (Deck() arguments, from an empty cache):")
        for name, seconds in t.items():
            print(f"  {name:20s} {seconds:.4f} s  loop / this: {t['loop of fit()'] / seconds:.1f}x")
    if pool is not None:
        pool.shutdown()


def main() -> None:
    repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    parts = sys.argv[2:] or ["batch100", "batch1000", "cache", "check100", "dask", "sweep250",
                             "sweep40"]
    print(f"{processor()}, {os.cpu_count()} processors; load average at the start "
          f"{' '.join(f'{x:.1f}' for x in os.getloadavg())}; medians of {repeats}")
    for part in parts:
        {"batch100": lambda: part_batch100(repeats),
         "batch1000": lambda: part_batch1000(repeats),
         "cache": lambda: part_cache(repeats),
         "check100": lambda: part_check100(repeats),
         "dask": lambda: part_dask(repeats),
         "sweep250": lambda: part_sweep(repeats, 300, 250, shared_too=False, processes=True),
         "sweep40": lambda: part_sweep(repeats, 41, 40, shared_too=True, processes=False)}[part]()
        print(f"  (load average now {' '.join(f'{x:.1f}' for x in os.getloadavg())})", flush=True)


if __name__ == "__main__":
    main()
