"""The loading's own lift, induced drag and span efficiency, with the
intervals the station spacing allows: figures of the wing's loading, not of
the deck's number of terms (see docs/reference/loading.md)."""

from __future__ import annotations

from dataclasses import dataclass

import numpy as np

from ._vortlin import LoadingEstimator
from .decks import DeckLike, as_deck


@dataclass(frozen=True)
class LoadingValues:
    """The loading's own values.

    cl and cd are the cross-validated sine series' (CDi); cl_interval and
    cd_interval (lo, hi) bound them from the spread of that series and a
    Trefftz-plane sum of the loading resampled through a spline of
    ccl / sin(theta), each on every station and on every other one; e is
    CL**2 / (pi AR CD) (0 for a loading with no drag). tip_loaded: a tip's
    load does not fall to zero, so the induced drag is unbounded in theory
    and cd is the figure at this resolution, growing as stations are added.
    trefftz, series, trefftz_half and series_half are the four estimates as
    (cl, cd); series_terms the number of terms the cross-validation chose.
    Every value is NaN for a deck with a station beyond a tip.
    """

    cl: float
    cd: float
    e: float
    cl_interval: tuple[float, float]
    cd_interval: tuple[float, float]
    tip_loaded: bool
    trefftz: tuple[float, float]
    series: tuple[float, float]
    trefftz_half: tuple[float, float]
    series_half: tuple[float, float]
    series_terms: int


def loading_values(deck: DeckLike) -> LoadingValues:
    """The loading's own CL, CD and e of a deck, with their intervals.

    The deck's stations and loads are taken as they are, in double
    precision; its TERMS plays no part.
    """
    d = as_deck(deck)
    estimator = LoadingEstimator(np.asarray(d.y, dtype=np.float64), float(d.span),
                                 float(d.sref), bool(d.symmetric))
    return LoadingValues(**estimator.values(np.asarray(d.ccl, dtype=np.float64)))
