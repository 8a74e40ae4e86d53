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


def fit(deck: DeckLike, *, kernel: str = default_kernel,
        threads: int = _vortlin.default_count) -> Fit:
    """The report's fit of a deck, bit for bit as vortlin makes it.

    The coefficients, CL, CD, the one-call drag and both condition
    estimates, made by the program's own two fits with the interpreter's
    lock released.

    Parameters
    ----------
    deck : Deck, str, os.PathLike or Mapping
        A `Deck`, the path of a deck file (read with `read_deck`) or a
        mapping of `Deck` arguments.
    kernel : str, optional
        The arithmetic of the elimination, one of `kernels` ("automatic",
        "reference", "portable", "avx2", "avx512"); all give the same bits.
    threads : int, optional
        The most threads the two fits may use; 0, the default, takes
        ``OMP_NUM_THREADS``, else one a processor the process may run on.
        As in the program, the two fits run side by side where the machine
        allows, and systems below order 512 are factorised on one thread.

    Returns
    -------
    Fit
        The report's fit.

    Raises
    ------
    DeckError
        When the deck gives no Fourier terms.
    ValueError
        For an unknown kernel or threads below zero.
    MemoryError
        When the fit's arrays cannot be had, with the program's message.

    Warns
    -----
    FitWarning
        When the fit's flags name an invalid operation or an overflow, or
        its condition estimate is not a number.
    """
    result = _vortlin.fit(as_deck(deck), kernel=kernel, threads=threads)
    warn_of_wrong_fit_objects([result])
    return result


def report(deck: DeckLike, when: datetime.datetime | None = None, *, name: str | None = None,
           kernel: str = default_kernel, threads: int = _vortlin.default_count) -> str:
    """The report vortlin writes for a deck (vortlin.out).

    Made in-process by the program's own writers: every record ends in CR
    LF, and ``text.encode("utf-8", "surrogateescape")`` is byte for byte
    the report vortlin writes for the same deck, date and time. A deck with
    no Fourier terms gives what the program leaves then: the header and the
    input summary.

    Parameters
    ----------
    deck : Deck, str, os.PathLike or Mapping
        The deck, as `fit` takes it.
    when : datetime.datetime, optional
        The date and time the header shows; None, the default, the local
        time now.
    name : str, optional
        The input file the header shows; None, the default, the name the
        deck was read under (empty for a deck made from arrays).
    kernel : str, optional
        As `fit` takes it.
    threads : int, optional
        As `fit` takes it.

    Returns
    -------
    str
        The report's text.

    Raises
    ------
    DeckError
        For a deck whose fit the program refuses.
    ValueError
        For an unknown kernel, threads below zero or a datetime with no
        month from 1 to 12.
    TypeError
        When `when` is neither a datetime nor None.
    """
    return _vortlin.report(as_deck(deck), when, name=name, kernel=kernel, threads=threads)


def loading_from_coefficients(
        coefficients: npt.ArrayLike, span: float, *, symmetric: bool = True,
        points: int) -> tuple[npt.NDArray[np.float32], npt.NDArray[np.float32]]:
    """The library's rebuilding of a loading from its coefficients.

    Parameters
    ----------
    coefficients : array_like
        The series' coefficients, taken as float32.
    span : float
        The full span.
    symmetric : bool, optional
        True, the default, for odd harmonics only: the stations then run
        from the tip to the plane of symmetry, else to the other tip.
    points : int
        The number of stations, evenly spaced in the spanwise angle.

    Returns
    -------
    y, ccl : numpy.ndarray
        The stations and the loads the coefficients describe there, float32.

    Raises
    ------
    ValueError
        For points below zero or beyond 32 bits.
    MemoryError
        When the arrays cannot be had.
    """
    return _vortlin.loading_from_coefficients(coefficients, span, symmetric=symmetric,
                                              points=points)


def series_loading(coefficients: npt.ArrayLike, span: float, y: npt.ArrayLike, *,
                   symmetric: bool = True) -> npt.NDArray[np.float64]:
    """The loading a series describes, at any stations, in double precision.

    ccl(y) = 4 span sum coeff(j) sin(n(j) theta), y = (span/2) cos(theta),
    with the harmonics n(j) = 1, 3, 5, ... of a symmetric loading or 1, 2,
    3, ... of an asymmetric one (the conventions of the deck reference).

    Parameters
    ----------
    coefficients : array_like
        The coefficients, taken as float64.
    span : float
        The full span.
    y : array_like
        The stations, one-dimensional.
    symmetric : bool, optional
        True, the default, for odd harmonics only.

    Returns
    -------
    numpy.ndarray
        ccl at each station, float64.
    """
    return _vortlin.series_loading(coefficients, span, y, symmetric=symmetric)


def _loading(self: Fit, y: npt.ArrayLike) -> npt.NDArray[np.float64]:
    """The loading the fit's coefficients describe, at any stations.

    Parameters
    ----------
    y : array_like
        The stations, one-dimensional.

    Returns
    -------
    numpy.ndarray
        `series_loading` of the fit's coefficients at y, float64.
    """
    return _vortlin.series_loading(self.coefficients, self.span, y, symmetric=self.symmetric)


# A method written in Python, so that its signature shows.
_loading.__name__ = "loading"
_loading.__qualname__ = "Fit.loading"
Fit.loading = _loading
