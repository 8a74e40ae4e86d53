"""The loading's own lift, induced drag and span efficiency, with the
intervals the station spacing allows: figures of the wing's loading, not of
the deck's number of terms (see docs/reference/loading.md)."""

from __future__ import annotations

import math
from typing import Any

import numpy as np

from ._vortlin import LoadingEstimator
from .checks import LoadingValues
from .decks import DeckLike, as_deck


def _estimate(pair: Any) -> dict[str, float]:
    cl, cd = pair
    return {"cl": float(cl), "cd": float(cd)}


def loading_values(deck: DeckLike) -> LoadingValues:
    """The loading's own CL, CD and e of a deck, with their intervals.

    The deck's stations and loads are taken as they are, in double
    precision; its TERMS plays no part (the method: docs/reference/loading.md).

    Parameters
    ----------
    deck : Deck, str, os.PathLike or Mapping
        The deck, as `fit` takes it.

    Returns
    -------
    LoadingValues
        The keys of the checker's "loading" object, and the two estimates on
        every other station beside them. Every value is NaN for a deck with
        a station beyond a tip.
    """
    d = as_deck(deck)
    estimator = LoadingEstimator(np.asarray(d.y, dtype=np.float64), float(d.span),
                                 float(d.sref), bool(d.symmetric))
    v = estimator.values(np.asarray(d.ccl, dtype=np.float64))
    aspect_ratio = float(d.span) ** 2 / float(d.sref) if float(d.sref) != 0 else math.inf
    values = {
        "cl": v["cl"],
        "cd": v["cd"],
        "e": v["e"],
        "cd_elliptic": v["cl"] ** 2 / (math.pi * aspect_ratio),
        "cl_interval": list(v["cl_interval"]),
        "cd_interval": list(v["cd_interval"]),
        "tip_loaded": bool(v["tip_loaded"]),
        "trefftz": _estimate(v["trefftz"]),
        "series": _estimate(v["series"]),
        "trefftz_half": _estimate(v["trefftz_half"]),
        "series_half": _estimate(v["series_half"]),
        "series_terms": int(v["series_terms"]),
    }
    return LoadingValues(values)
