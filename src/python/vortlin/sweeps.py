"""Many decks at once: the decks with the same stations fitted as one batch
(Stations), the work run in the caller, on a pool of threads or of processes
kept between calls, on any concurrent.futures executor, or on a
dask.distributed Client."""

from __future__ import annotations

import atexit
import concurrent.futures
import functools
import multiprocessing
import os
import threading
from collections.abc import Iterable, Sequence
from typing import Any, Literal, Union

import numpy as np

from . import _vortlin
from ._vortlin import Deck, Fit, default_kernel
from .checks import Check, check
from .decks import DeckLike, as_deck
from .fitwarning import warn_of_wrong_fit_objects
from .stations import Stations

Analysis = Literal["fit", "check"]


def evaluate(item: DeckLike, analysis: Analysis = "fit", kernel: str = default_kernel,
             threads: int = _vortlin.threads_per_task, tolerance: float = _vortlin.default_tolerance) -> Fit | Check:
    """One item of a sweep: its report's fit, or its check at the tolerance.
    The fit does not warn: the sweep warns once, in the caller, for all."""
    deck = as_deck(item)
    if analysis == "fit":
        return _vortlin.fit(deck, kernel=kernel, threads=threads)
    return check(deck, tolerance=tolerance)


# What a sweep's task gives back: each item's result, or the exception it
# raised, so that the first failing item in the order given is the one raised.
Outcome = Union[Fit, Check, BaseException]


def _evaluate_items(items: Sequence[DeckLike], analysis: Analysis, kernel: str, threads: int,
                    tolerance: float) -> list[Outcome]:
    outcomes: list[Outcome] = []
    for item in items:
        try:
            outcomes.append(evaluate(item, analysis, kernel, threads, tolerance))
        except Exception as error:  # handed back, raised in the caller in order
            outcomes.append(error)
    return outcomes


def _fit_group(stations: Stations, loads: np.ndarray, threads: int) -> list[Outcome]:
    """The fits of loadings at the same stations, one batch."""
    try:
        return stations._fit_objects(loads, threads)
    except Exception as error:
        return [error] * len(loads)


# A task: the indices of its items in the sweep, and the call that gives
# their outcomes in that order.
Task = tuple[list[int], functools.partial]


def _station_key(deck: Deck) -> tuple:
    # The exact bits of everything but the loads: one batch, one factorisation.
    return (np.asarray(deck.y).tobytes(), deck.span.tobytes(), deck.sref.tobytes(),
            deck.symmetric, deck.terms)


# Rough costs on one core, measured (bench/python_batch.py): a fit with its
# factorisation about 4e-8 s per order**2 and 5e-11 s per order**3 (1 ms at
# 40 stations, 30-50 ms at 250, 1.8 s at 1000), a loading's solve in a batch
# about 4e-10 s per order**2, an item's Python about 30 us; a check about
# one and a half report fits.
_SQUARE = 4e-8
_CUBE = 5e-11
_SOLVE = 4e-10
_ITEM = 3e-5
# Below this the work runs in the caller: a pool costs more than it saves
# (41 decks of 10 stations: 2 ms in a loop, 4 ms on the pool; of 40
# stations: 33-45 ms in a loop, 8 ms on the pool).
_SERIAL_SECONDS = 0.01
# A batch is split into pieces of about this much work for the pool.
_PIECE_SECONDS = 0.005


def _cost(points: int, terms: int, loadings: int, analysis: Analysis) -> float:
    order = points + max(terms, 0)
    factorised = _SQUARE * order**2 + _CUBE * order**3
    if analysis == "check":
        return loadings * (1.5 * factorised + _ITEM)
    return factorised + loadings * (_SOLVE * order**2 + _ITEM)


def _plan(items: list[DeckLike], analysis: Analysis, kernel: str, threads: int,
          tolerance: float, workers: int, in_memory_only: bool) -> tuple[list[Task], float]:
    """The tasks of a sweep and their estimated seconds on one core. Fits of
    decks with the same stations, span, area, terms and symmetry become one
    batch, split into pieces for the workers; everything else is one task an
    item. Items that are paths stay paths when in_memory_only (a remote worker
    reads them), else they are read here."""
    single = functools.partial(_evaluate_items, analysis=analysis, kernel=kernel, threads=threads,
                               tolerance=tolerance)
    tasks: list[Task] = []
    total = 0.0
    groups: dict[tuple, list[tuple[int, Deck]]] = {}
    for index, item in enumerate(items):
        if in_memory_only and isinstance(item, (str, os.PathLike)):
            tasks.append(([index], functools.partial(single, [item])))
            total += _ITEM
            continue
        try:
            deck = as_deck(item)
        except Exception:  # raised again, in order, by its own task
            tasks.append(([index], functools.partial(single, [item])))
            continue
        if analysis == "fit":
            groups.setdefault(_station_key(deck), []).append((index, deck))
        else:
            tasks.append(([index], functools.partial(single, [deck])))
            total += _cost(deck.points, deck.terms, 1, "check")
    for members in groups.values():
        deck = members[0][1]
        try:
            if len(members) == 1:
                raise ValueError("one deck: a single fit")
            stations = Stations.of(deck, kernel=kernel)
        except Exception:  # a single deck, or stations fit() refuses: one by one
            for index, member in members:
                tasks.append(([index], functools.partial(single, [member])))
                total += _cost(member.points, member.terms, 1, "fit")
            continue
        loads = np.stack([np.asarray(member.ccl) for _, member in members])
        solve = _cost(deck.points, deck.terms, len(members), "fit") - _cost(deck.points, deck.terms, 0, "fit")
        pieces = max(1, min(workers, len(members), int(solve / _PIECE_SECONDS)))
        for rows in np.array_split(np.arange(len(members)), pieces):
            tasks.append(([members[r][0] for r in rows],
                          functools.partial(_fit_group, stations, loads[rows], threads)))
        total += _cost(deck.points, deck.terms, len(members), "fit")
    return tasks, total


def _run_task(task: functools.partial) -> list[Outcome]:
    return task()


def _gathered(items: list[DeckLike], tasks: list[Task], outcomes: Iterable[list[Outcome]]) -> list:
    results: list[Any] = [None] * len(items)
    for (indices, _), values in zip(tasks, outcomes):
        for index, value in zip(indices, values):
            results[index] = value
    for value in results:
        if isinstance(value, BaseException):
            raise value
    return results


class _Pools:
    """The local pools, made when first needed and kept between sweeps: one of
    threads (the fits release the interpreter's lock) and one of processes,
    each a worker a core; shut down when the interpreter exits. A process
    forked from this one makes its own."""

    def __init__(self) -> None:
        self._lock = threading.Lock()
        self._owner = os.getpid()
        self._threads: concurrent.futures.ThreadPoolExecutor | None = None
        self._processes: concurrent.futures.ProcessPoolExecutor | None = None

    @staticmethod
    def workers() -> int:
        return max(1, len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity")
                   else (os.cpu_count() or 1))

    def _renewed(self) -> None:
        if self._owner != os.getpid():  # forked: the parent's pools are not ours
            self._owner = os.getpid()
            self._threads = self._processes = None

    def threads(self) -> concurrent.futures.ThreadPoolExecutor:
        with self._lock:
            self._renewed()
            if self._threads is None:
                self._threads = concurrent.futures.ThreadPoolExecutor(
                    max_workers=self.workers(), thread_name_prefix="vortlin-sweep")
            return self._threads

    def processes(self) -> concurrent.futures.ProcessPoolExecutor:
        with self._lock:
            self._renewed()
            if self._processes is None:
                # Workers must not be forked from a process that has started
                # threads (a fit's helpers, LAPACK's): the fork server, or a
                # fresh interpreter, is clean.
                methods = multiprocessing.get_all_start_methods()
                context = multiprocessing.get_context("forkserver" if "forkserver" in methods
                                                      else "spawn")
                self._processes = concurrent.futures.ProcessPoolExecutor(
                    max_workers=self.workers(), mp_context=context)
            return self._processes

    def broken(self) -> None:
        """Let a process pool that lost a worker go; the next sweep makes another."""
        with self._lock:
            self._processes = None

    def shutdown(self) -> None:
        with self._lock:
            pools, self._threads, self._processes = (self._threads, self._processes), None, None
        for pool in pools:
            if pool is not None:
                pool.shutdown(wait=True, cancel_futures=True)


_pools = _Pools()
atexit.register(_pools.shutdown)

# Checks of decks this large, and this much work in all, go to the process
# pool: their double fits (LAPACK) and JSON scale badly over threads (60
# checks of 300 stations: 2.0 s in a loop, 1.56 s on the threads, 0.86 s on
# the processes; 100 of 100 stations: 0.90, 0.22 and 0.25 s).
_PROCESS_ORDER = 600
_PROCESS_SECONDS = 2.0


def _processes_pay(items: list[DeckLike], analysis: Analysis, seconds: float) -> bool:
    if analysis != "check" or seconds < _PROCESS_SECONDS:
        return False
    decks = [item for item in items if isinstance(item, Deck)]
    return bool(decks) and sum(d.points + d.terms for d in decks) / len(decks) >= _PROCESS_ORDER


def _read(item: DeckLike) -> DeckLike:
    """The deck of an item, or the item itself when it is no deck (its task
    raises the error again, in order)."""
    try:
        return as_deck(item)
    except Exception:
        return item


def _local(items: list[DeckLike], analysis: Analysis, kernel: str, threads: int,
           tolerance: float) -> list:
    workers = _pools.workers()
    decks = [_read(item) for item in items]
    tasks, seconds = _plan(decks, analysis, kernel, threads, tolerance, workers,
                           in_memory_only=False)
    if seconds < _SERIAL_SECONDS or len(tasks) == 1 or workers == 1:
        return _gathered(items, tasks, (task() for _, task in tasks))
    if _processes_pay(decks, analysis, seconds):
        pool = _pools.processes()
        try:
            return _gathered(items, tasks, pool.map(_run_task, [t for _, t in tasks]))
        except concurrent.futures.process.BrokenProcessPool:
            _pools.broken()
            raise
    pool = _pools.threads()
    return _gathered(items, tasks, pool.map(_run_task, [t for _, t in tasks]))


def _is_dask_client(executor: Any) -> bool:
    return type(executor).__module__.split(".")[0] == "distributed" and hasattr(executor, "gather")


def sweep(decks: Iterable[DeckLike], analysis: Analysis = "fit", *, executor: Any = None,
          kernel: str = default_kernel, threads: int = _vortlin.threads_per_task, chunksize: int = 1,
          tolerance: float = _vortlin.default_tolerance) -> list[Fit] | list[Check]:
    """Evaluate many decks and return their results in the order given.

    Fits of decks with the same stations, span, area, terms and symmetry are
    made as one batch (`Stations`): one factorisation, the same bits as a
    fit of each. With executor None the work runs in the caller when it is
    small, else on a pool of threads (a worker a core), or for many large
    checks of processes; both pools are kept between calls and shut down at
    exit. Results pickle, so they come back from other processes and
    machines unchanged.

    Parameters
    ----------
    decks : iterable of Deck, str, os.PathLike or Mapping
        Decks, as `fit` takes them.
    analysis : {"fit", "check"}, optional
        "fit" for `fit` of each deck, "check" for `check`.
    executor : concurrent.futures.Executor or dask.distributed.Client, optional
        Where the work runs; None, the default, for the local pools.
    kernel : str, optional
        As `fit` takes it.
    threads : int, optional
        Threads per fit (1, the default: the pool, a worker a core, or the
        processes supply the parallelism; 0: the default count, for a sweep
        of a few large decks).
    chunksize : int, optional
        Tasks sent to a process pool at a time.
    tolerance : float, optional
        The relative tolerance of each check's verdict, as `check` takes it.

    Returns
    -------
    list of Fit or list of Check
        One result a deck, in the order given.

    Raises
    ------
    ValueError
        For another analysis, threads below zero or a tolerance below zero
        or not finite; and whatever the first item that fails raises (in the
        order given), raised here.
    TypeError
        For an executor of another type.

    Warns
    -----
    FitWarning
        Once, here, for a sweep of fits when any fit's flags name an invalid
        operation or an overflow, or its condition estimate is not a number
        (a check carries its own verdict).
    """
    if analysis not in ("fit", "check"):
        raise ValueError(f"analysis must be 'fit' or 'check', not {analysis!r}")
    threads = _vortlin.checked_threads(threads)
    items = list(decks)
    if not tolerance >= 0 or tolerance == float("inf"):
        raise ValueError("tolerance must be a finite number not below zero")
    if executor is not None and not isinstance(executor, concurrent.futures.Executor) \
            and not _is_dask_client(executor):
        raise TypeError(
            "executor must be None, a concurrent.futures.Executor or a dask.distributed Client, "
            f"not {type(executor).__name__}"
        )
    if not items:
        return []
    results = _results(items, analysis, executor, kernel, threads, chunksize, tolerance)
    if analysis == "fit":
        warn_of_wrong_fit_objects(results)
    return results


def _results(items: list[DeckLike], analysis: Analysis, executor: Any, kernel: str, threads: int,
             chunksize: int, tolerance: float) -> list:
    if executor is None:
        return _local(items, analysis, kernel, threads, tolerance)
    workers = _pools.workers()
    tasks, _ = _plan(items, analysis, kernel, threads, tolerance, workers, in_memory_only=True)
    calls = [call for _, call in tasks]
    if isinstance(executor, concurrent.futures.Executor):
        return _gathered(items, tasks, executor.map(_run_task, calls, chunksize=chunksize))
    futures = executor.map(_run_task, calls, pure=False)
    return _gathered(items, tasks, executor.gather(futures))
