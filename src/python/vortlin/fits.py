"""The report's fit and report, taking any deck the package takes, and the
loadings of coefficients. The extension's functions are called through
functions written here so that inspect.signature() and Sphinx see their
signatures (nanobind's show them only in the docstring)."""

from __future__ import annotations

import datetime

import numpy as np
import numpy.typing as npt

from . import _vortlin
from ._vortlin import Fit, default_kernel
from .decks import DeckLike, as_deck
from .fitwarning import warn_of_wrong_fit_objects


def fit(deck: DeckLike, *, kernel: str = default_kernel, threads: int = 0) -> Fit:
    """The report's fit of the deck, bit for bit as vortlin makes it: the
    coefficients, CL, CD, the one-call drag and both condition estimates.

    deck: a Deck, the path of a deck file (read with read_deck()) or a
    mapping of Deck() arguments.
    kernel: the arithmetic of the elimination, one of vortlin.kernels
    ("automatic", "reference", "portable", "avx2", "avx512"); all give the
    same bits.
    threads: the most threads the two fits may use (0: OpenMP's count).

    Raises DeckError when the deck gives no Fourier terms. Warns with a
    FitWarning when the fit's flags name an invalid operation or an
    overflow, or its condition estimate is not a number. The fit runs with
    the interpreter's lock released.
    """
    result = _vortlin.fit(as_deck(deck), kernel=kernel, threads=threads)
    warn_of_wrong_fit_objects([result])
    return result


def report(deck: DeckLike, when: datetime.datetime | None = None, *, name: str | None = None,
           kernel: str = default_kernel, threads: int = 0) -> str:
    """The text of vortlin.out for the deck, CR LF and all, made with the
    program's own writers; encoded with "utf-8" and "surrogateescape" it is
    byte for byte the report vortlin writes for the same deck, date and time.

    when: the date and time of the header (None: now).
    name: the deck's name in the header (None: the name it was read under).
    """
    return _vortlin.report(as_deck(deck), when, name=name, kernel=kernel, threads=threads)


def loading_from_coefficients(
        coefficients: npt.ArrayLike, span: float, *, symmetric: bool = True,
        points: int) -> tuple[npt.NDArray[np.float32], npt.NDArray[np.float32]]:
    """The library's rebuilding of a loading: points stations evenly spaced in
    angle from the tip to the plane of symmetry (symmetric) or to the other
    tip, and the loads the float32 coefficients describe there. Returns (y,
    ccl), float32."""
    return _vortlin.loading_from_coefficients(coefficients, span, symmetric=symmetric,
                                              points=points)


def series_loading(coefficients: npt.ArrayLike, span: float, y: npt.ArrayLike, *,
                   symmetric: bool = True) -> npt.NDArray[np.float64]:
    """The loading 4 span sum coeff(j) sin(n(j) theta) at the stations y,
    y = (span/2) cos(theta), in double precision; n(j) = 1, 3, 5, ... for a
    symmetric loading, 1, 2, 3, ... otherwise."""
    return _vortlin.series_loading(coefficients, span, y, symmetric=symmetric)


def _loading(self: Fit, y: npt.ArrayLike) -> npt.NDArray[np.float64]:
    """The loading the coefficients describe, at the stations y (float64, in
    double precision): series_loading() of the fit's coefficients."""
    return _vortlin.series_loading(self.coefficients, self.span, y, symmetric=self.symmetric)


# A method written in Python, so that its signature shows.
_loading.__name__ = "loading"
_loading.__qualname__ = "Fit.loading"
Fit.loading = _loading
