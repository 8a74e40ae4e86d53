"""The process's cache of factorised systems: fit(), check() and Stations
take the factorised system of a deck's stations from it, so that a loop of
fits at the same stations pays for one factorisation."""

from __future__ import annotations

from typing import NamedTuple

from . import _vortlin


class CacheCounts(NamedTuple):
    """The cache's counts since the process started: requests answered by a
    held (or building) system, requests that built one, systems let go to keep
    within the bound; and the systems and bytes held now."""

    hits: int
    misses: int
    evictions: int
    systems: int
    bytes: int


def cache_counts() -> CacheCounts:
    """The hits, misses and evictions of the process's cache of factorised
    systems, and the systems and bytes it holds now."""
    return CacheCounts(**_vortlin.cache_counts())


def cache_bound() -> int:
    """The most bytes the cache holds (at first 256 MiB: room for seven
    systems of 1000 stations, about 36 MB each)."""
    return _vortlin.cache_bound()


def set_cache_bound(nbytes: int) -> None:
    """A new bound in bytes, the least recently used systems let go down to it.
    0 switches the cache off: every fit factorises its own system. A system
    larger than the bound is used but not kept. Any thread may call it; the
    results of the fits do not change."""
    nbytes = int(nbytes)
    if nbytes < 0:
        raise ValueError("the cache's bound is a number of bytes, 0 or more")
    _vortlin.set_cache_bound(nbytes)


def clear_cache() -> None:
    """Let every system of the cache go (the counts stay)."""
    _vortlin.clear_cache()
