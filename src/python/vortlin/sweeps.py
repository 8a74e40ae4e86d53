"""Many decks at once: over a local process pool, any concurrent.futures
executor, or a dask.distributed Client."""

from __future__ import annotations

import concurrent.futures
import functools
import multiprocessing
import os
from collections.abc import Iterable, Mapping
from typing import Any, Literal, Union

from ._vortlin import Deck, Fit, default_kernel, fit, read_deck
from .checks import Check, check

DeckLike = Union[Deck, str, "os.PathLike[str]", Mapping[str, Any]]
"""A deck, the path of a deck file, or the keyword arguments of Deck()."""

Analysis = Literal["fit", "check"]


def as_deck(item: DeckLike) -> Deck:
    """The deck an item of a sweep stands for."""
    if isinstance(item, Deck):
        return item
    if isinstance(item, (str, os.PathLike)):
        return read_deck(os.fspath(item))
    if isinstance(item, Mapping):
        return Deck(**item)
    raise TypeError(
        f"a sweep takes decks, deck file paths or mappings of Deck() arguments, not {type(item).__name__}"
    )


def evaluate(item: DeckLike, analysis: Analysis = "fit", kernel: str = default_kernel,
             threads: int = 1, tolerance: float = 1e-4) -> Fit | Check:
    """One item of a sweep: its report's fit, or its check at the tolerance."""
    deck = as_deck(item)
    if analysis == "fit":
        return fit(deck, kernel=kernel, threads=threads)
    return check(deck, tolerance=tolerance)


def _is_dask_client(executor: Any) -> bool:
    return type(executor).__module__.split(".")[0] == "distributed" and hasattr(executor, "gather")


def _local_pool() -> concurrent.futures.ProcessPoolExecutor:
    # Workers must not be forked from a process that has started threads
    # (a fit's helpers, LAPACK's): the fork server, or a fresh interpreter,
    # is clean.
    methods = multiprocessing.get_all_start_methods()
    context = multiprocessing.get_context("forkserver" if "forkserver" in methods else "spawn")
    return concurrent.futures.ProcessPoolExecutor(mp_context=context)


def sweep(decks: Iterable[DeckLike], analysis: Analysis = "fit", *, executor: Any = None,
          kernel: str = default_kernel, threads: int = 1, chunksize: int = 1,
          tolerance: float = 1e-4) -> list[Fit] | list[Check]:
    """Evaluate many decks and return their results in the order given.

    decks: Deck objects, paths of deck files, or mappings of Deck() keyword
    arguments (y, ccl, span, sref, symmetric, terms, title).
    analysis: "fit" for vortlin.fit() of each deck, "check" for vortlin.check().
    executor: None for a local process pool (one process a core), any
    concurrent.futures.Executor, or a dask.distributed Client.
    threads: threads per fit (1 suits a pool that keeps every core busy).
    chunksize: items sent to a process pool at a time.
    tolerance: the relative tolerance of each check's verdict (vortlin.check()).

    The first item that fails raises its exception here. Results pickle, so
    they come back from other processes and machines unchanged.
    """
    if analysis not in ("fit", "check"):
        raise ValueError(f"analysis must be 'fit' or 'check', not {analysis!r}")
    if threads < 0:
        raise ValueError("threads must be 0 (the default count) or positive")
    items = list(decks)
    if not tolerance >= 0 or tolerance == float("inf"):
        raise ValueError("tolerance must be a finite number not below zero")
    task = functools.partial(evaluate, analysis=analysis, kernel=kernel, threads=threads,
                             tolerance=tolerance)
    if not items:
        return []
    if executor is None:
        with _local_pool() as pool:
            return list(pool.map(task, items, chunksize=chunksize))
    if isinstance(executor, concurrent.futures.Executor):
        return list(executor.map(task, items, chunksize=chunksize))
    if _is_dask_client(executor):
        futures = executor.map(task, items, pure=False)
        return executor.gather(futures)
    raise TypeError(
        "executor must be None, a concurrent.futures.Executor or a dask.distributed Client, "
        f"not {type(executor).__name__}"
    )
