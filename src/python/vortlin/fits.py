"""The report's fit and report, taking any deck the package takes."""

from __future__ import annotations

import datetime

from . import _vortlin
from ._vortlin import Fit, default_kernel
from .decks import DeckLike, as_deck


def fit(deck: DeckLike, *, kernel: str = default_kernel, threads: int = 0) -> Fit:
    """The report's fit of the deck, bit for bit as vortlin makes it: the
    coefficients, CL, CD, the one-call drag and both condition estimates.

    deck: a Deck, the path of a deck file (read with read_deck()) or a
    mapping of Deck() arguments.
    kernel: the arithmetic of the elimination, one of vortlin.kernels
    ("automatic", "reference", "portable", "avx2"); all give the same bits.
    threads: the most threads the two fits may use (0: OpenMP's count).

    Raises DeckError when the deck gives no Fourier terms. The fit runs with
    the interpreter's lock released.
    """
    return _vortlin.fit(as_deck(deck), kernel=kernel, threads=threads)


def report(deck: DeckLike, when: datetime.datetime | None = None, *, name: str | None = None,
           kernel: str = default_kernel, threads: int = 0) -> str:
    """The text of vortlin.out for the deck, CR LF and all, made with the
    program's own writers; encoded with "utf-8" and "surrogateescape" it is
    byte for byte the report vortlin writes for the same deck, date and time.

    when: the date and time of the header (None: now).
    name: the deck's name in the header (None: the name it was read under).
    """
    return _vortlin.report(as_deck(deck), when, name=name, kernel=kernel, threads=threads)
