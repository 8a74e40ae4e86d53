"""The process's caches of systems: fit(), check() and Stations take the
factorised system of a deck's stations from one ("single"), so that a loop of
fits at the same stations pays for one factorisation, and check() takes the
double-precision fit's system from the other ("double"). set_cache_bound()
and clear_cache() reach both."""

from __future__ import annotations

from typing import Literal, NamedTuple

from . import _vortlin

Cache = Literal["single", "double"]


class CacheCounts(NamedTuple):
    """The cache's counts since the process started, and what it holds now.

    Attributes
    ----------
    hits : int
        Requests answered by a held (or building) system.
    misses : int
        Requests that built one.
    evictions : int
        Systems let go to keep within the bound.
    systems : int
        The systems held now.
    bytes : int
        The bytes they hold.
    """

    hits: int
    misses: int
    evictions: int
    systems: int
    bytes: int


def cache_counts(which: Cache = "single") -> CacheCounts:
    """The counts of one of the process's caches of systems.

    Parameters
    ----------
    which : {"single", "double"}, optional
        "single", the default, for the single-precision fits' factorised
        systems; "double" for the double-precision fit's systems that
        `check` keeps.

    Returns
    -------
    CacheCounts
        Its hits, misses and evictions, and the systems and bytes it holds
        now.
    """
    return CacheCounts(**_vortlin.cache_counts(which))


def cache_bound(which: Cache = "single") -> int:
    """The most bytes one of the caches holds.

    Parameters
    ----------
    which : {"single", "double"}, optional
        As `cache_counts` takes it.

    Returns
    -------
    int
        The bound in bytes: at first 256 MiB for "single" (room for seven
        systems of 1000 stations, about 36 MB each) and 128 MiB for
        "double" (three of 1000 stations and 2000 terms, about 40 MB each),
        then the bound `set_cache_bound` gave both; 0 when off.
    """
    return _vortlin.cache_bound(which)


def set_cache_bound(nbytes: int) -> None:
    """Set a new bound for each of the two caches, letting the least recently
    used systems go down to it.

    A system larger than the bound is used but not kept. Any thread may call
    it; the results of the fits do not change.

    Parameters
    ----------
    nbytes : int
        The bound in bytes; 0 switches both caches off, so that every fit
        factorises its own system and `check` keeps none.

    Raises
    ------
    ValueError
        For a bound below zero.
    """
    nbytes = int(nbytes)
    if nbytes < 0:
        raise ValueError("the cache's bound is a number of bytes, 0 or more")
    _vortlin.set_cache_bound(nbytes)


def clear_cache() -> None:
    """Let every system of both caches go; the counts stay."""
    _vortlin.clear_cache()
