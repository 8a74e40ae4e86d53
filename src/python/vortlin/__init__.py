"""vortlin: lift and induced drag of a wing from its spanwise loading.

vortlin itself post-processes a loading you already have; Wing makes one
from a straight wing's planform by lifting-line theory.

The report's fit gives the digits of the program ``vortlin`` bit for bit (single
precision, as the old program computed them); the check sets a double-precision
fit beside it and says whether the report can be trusted.

>>> import vortlin
>>> deck = vortlin.read_deck("examples/elliptic.ccl")
>>> fit = vortlin.fit(deck)
>>> check = vortlin.check(deck)
"""

from __future__ import annotations

from importlib import metadata as _metadata

from . import _vortlin
from ._vortlin import Deck, DeckError, Fit
from .bending import BendingOptimum, bending_optimum
from .cache import CacheCounts, cache_bound, cache_counts, clear_cache, set_cache_bound
from .checks import Advice, AdviceTrial, Check, FitSummary, LoadingValues, check
from .daskfits import DaskFits
from .decks import DeckLike, as_deck, read_deck
from .fitwarning import FitWarning
from .fits import fit, loading_from_coefficients, report, series_loading
from .loading import loading_values
from . import stations as _stations
from .stations import CheckRow, Checks, Fits, Stations
from .sweeps import sweep
from .wing import Wing, WingSolution

kernels: tuple[str, ...] = _vortlin.kernels
"""The arithmetics a fit's elimination may run, by the names `fit`, `report`
and `Stations` take: "automatic" (avx512 where the processor has AVX-512, else avx2 where it has
AVX2, else portable), "reference" (the plain extended-precision loops),
"portable" (the fast path with portable kernels), "avx2" (the fast path with
AVX2 and FMA, portable where the processor lacks them) and "avx512" (the fast
path on 512-bit registers, avx2 where the processor lacks AVX-512). All give
the same bits."""

default_kernel: str = _vortlin.default_kernel
"""The kernel a fit runs when none is named, the library's own default:
"automatic"."""

FLAG_BITS: dict[str, int] = _stations.FLAG_BITS
"""The bit of each floating-point flag in `Fits.flags`, by the names of
`Fit.flags`, in the order of the program's note."""

__all__ = [
    "Advice",
    "AdviceTrial",
    "BendingOptimum",
    "CacheCounts",
    "Check",
    "CheckRow",
    "Checks",
    "DaskFits",
    "Deck",
    "DeckError",
    "DeckLike",
    "FLAG_BITS",
    "Fit",
    "FitSummary",
    "FitWarning",
    "Fits",
    "LoadingValues",
    "Stations",
    "Wing",
    "WingSolution",
    "cache_bound",
    "cache_counts",
    "clear_cache",
    "check",
    "default_kernel",
    "fit",
    "kernels",
    "loading_from_coefficients",
    "loading_values",
    "read_deck",
    "report",
    "series_loading",
    "as_deck",
    "bending_optimum",
    "set_cache_bound",
    "sweep",
]

# The installed package's version: the project's own (CMake's project(VERSION)).
__version__ = _metadata.version("vortlin")

