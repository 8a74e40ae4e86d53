"""The fits of a dask.array of loadings, one block of rows at a time, through
map_blocks: each block is a batch of Stations.fit, so the arrays computed are
bit for bit those of the serial batch."""

from __future__ import annotations

from typing import TYPE_CHECKING, Any, NamedTuple

import numpy as np

from . import _vortlin

if TYPE_CHECKING:
    from .stations import Stations


class DaskFits(NamedTuple):
    """The fits of a dask.array of K loadings as dask arrays (`Stations.fit_dask`).

    Chunked as the loadings' rows, with the fields of `Fits`. They share one
    graph: ``dask.compute(f.cl, f.cd)`` fits each block once.

    Attributes
    ----------
    coefficients : dask.array.Array
        K x terms, float32.
    cl : dask.array.Array
        The report's CL, K, float32.
    cd : dask.array.Array
        The report's CD, K, float32.
    simple_cd : dask.array.Array
        The one-call drag function's CD, K, float32.
    flags : dask.array.Array
        K, uint32: the bits of `FLAG_BITS`.
    """

    coefficients: Any
    cl: Any
    cd: Any
    simple_cd: Any
    flags: Any


def _record(terms: int) -> np.dtype:
    return np.dtype([("coefficients", np.float32, (terms,)), ("cl", np.float32),
                     ("cd", np.float32), ("simple_cd", np.float32), ("flags", np.uint32)])


def _fit_block(block: np.ndarray, stations: Stations, threads: int) -> np.ndarray:
    """One block of rows fitted as one batch, its results as records."""
    fits = stations._batch(block, threads)  # in a worker: no warning
    records = np.empty(len(fits.cl), dtype=_record(stations.terms))
    for name in _record(stations.terms).names:
        records[name] = getattr(fits, name)
    return records


def fit_dask(stations: Stations, loads: Any, *,
             threads: int = _vortlin.threads_per_task) -> DaskFits:
    """Stations.fit_dask: the fits of a dask.array (or anything dask.array
    takes) of loadings, one a row, as dask arrays through map_blocks."""
    import dask.array as da

    threads = _vortlin.checked_threads(threads)  # here, not when the graph runs
    loads = da.asarray(loads)
    if loads.ndim != 2:
        raise ValueError(f"loads must be a 2-D array of loadings, one a row, not of shape {loads.shape}")
    if loads.shape[1] != stations.points:
        raise ValueError(f"each loading must have one load per station: {stations.points} stations "
                         f"but loadings of {loads.shape[1]}")
    if len(loads.chunks[1]) > 1:
        loads = loads.rechunk({1: -1})  # a block holds whole loadings
    record = _record(stations.terms)
    records = loads.map_blocks(_fit_block, stations, threads, dtype=record, drop_axis=1,
                               meta=np.empty((0,), dtype=record))
    return DaskFits(*(records[name] for name in record.names))
