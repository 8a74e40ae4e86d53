"""The process's cache of factorised systems: fit(), check() and Stations
take the factorised system of a deck's stations from it, so that a loop of
fits at the same stations pays for one factorisation."""

from __future__ import annotations

from typing import NamedTuple

from . import _vortlin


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


def cache_counts() -> CacheCounts:
    """The counts of the process's cache of factorised systems.

    Returns
    -------
    CacheCounts
        Its hits, misses and evictions, and the systems and bytes it holds
        now.
    """
    return CacheCounts(**_vortlin.cache_counts())


def cache_bound() -> int:
    """The most bytes the cache holds.

    Returns
    -------
    int
        The bound in bytes: at first 256 MiB, room for seven systems of 1000
        stations (about 36 MB each); 0 when the cache is off.
    """
    return _vortlin.cache_bound()


def set_cache_bound(nbytes: int) -> None:
    """Set a new bound, letting the least recently used systems go down to it.

    A system larger than the bound is used but not kept. Any thread may call
    it; the results of the fits do not change.

    Parameters
    ----------
    nbytes : int
        The bound in bytes; 0 switches the cache off, so that every fit
        factorises its own system.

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
    """Let every system of the cache go; the counts stay."""
    _vortlin.clear_cache()
