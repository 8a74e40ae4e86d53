"""vortlin-check from Python: its results for a deck, kept as the checker's
own JSON object, so that a result pickles as text and carries every key the
checker writes."""

from __future__ import annotations

import json
import math
import os
from typing import Any

import numpy as np
import numpy.typing as npt

from ._vortlin import Deck, check_json, check_svg
from .bending import BendingOptimum, _from_check
from .decks import DeckLike, as_deck


def _number(value: Any) -> float:
    """A JSON number; null (the checker's not-finite value) reads as NaN."""
    return math.nan if value is None else float(value)


class FitSummary:
    """One column of the check: the report's fit ("single") or the double one.

    cl, cd, e, cd_elliptic, condition and largest_residual are numbers (NaN
    where the checker writes null for a value that is not finite); rank is
    the double fit's numerical rank (None for the report's fit);
    coefficients is float32 for the report's fit and float64 for the double
    one. Any other key of the checker's column is an attribute too.
    """

    __slots__ = ("_values", "_single")

    def __init__(self, values: dict[str, Any], single: bool) -> None:
        self._values = values
        self._single = single

    def _real(self, key: str) -> float:
        value = _number(self._values[key])
        return np.float32(value) if self._single else value

    @property
    def cl(self) -> float:
        """Lift coefficient (float32 for the report's fit)."""
        return self._real("cl")

    @property
    def cd(self) -> float:
        """Induced-drag coefficient (float32 for the report's fit)."""
        return self._real("cd")

    @property
    def condition(self) -> float:
        """The report's condition estimate (float32), or the 2-norm condition number."""
        return self._real("condition")

    @property
    def e(self) -> float:
        """Span efficiency CL**2 / (pi AR CD)."""
        return _number(self._values["e"])

    @property
    def cd_elliptic(self) -> float:
        """CL**2 / (pi AR): the drag of the elliptic loading of the same lift."""
        return _number(self._values["cd_elliptic"])

    @property
    def largest_residual(self) -> float:
        """The largest miss of the series at the deck's points."""
        return _number(self._values["largest_residual"])

    @property
    def rank(self) -> int | None:
        """The numerical rank of the weighted sine system (the double fit only)."""
        return self._values.get("rank")

    @property
    def coefficients(self) -> npt.NDArray[np.floating]:
        """The coefficients: float32 for the report's fit, float64 for the double one."""
        values = [_number(v) for v in self._values["coefficients"]]
        return np.array(values, dtype=np.float32 if self._single else np.float64)

    def __getattr__(self, name: str) -> Any:
        if name.startswith("_"):  # not a key; and unpickling asks before _values is set
            raise AttributeError(name)
        try:
            return self._values[name]
        except KeyError:
            raise AttributeError(name) from None

    def __repr__(self) -> str:
        return f"FitSummary(cl={self.cl!r}, cd={self.cd!r}, e={self.e!r})"


class Check:
    """vortlin-check's results for a deck: the report's fit beside a
    double-precision fit, and the verdict on the report.

    Every other key of the checker's JSON object (title, points, terms, ...)
    is an attribute too. svg() gives the checker's drawing, write_svg() saves
    it; in Jupyter a check shows it.
    """

    __slots__ = ("deck", "_json", "_dict")

    def __init__(self, deck: Deck, text: str) -> None:
        self.deck = deck
        self._json = text
        self._dict = json.loads(text)

    def to_json(self) -> str:
        """The checker's JSON object for the deck, as vortlin-check --json writes it."""
        return self._json

    def to_dict(self) -> dict[str, Any]:
        """The checker's JSON object as a dict, with the checker's keys; values that
        are not finite are None, as the JSON writes them (null)."""
        return json.loads(self._json)

    @property
    def single(self) -> FitSummary:
        """The report's single-precision fit."""
        return FitSummary(self._dict["single"], single=True)

    @property
    def double(self) -> FitSummary:
        """The double-precision fit."""
        return FitSummary(self._dict["double"], single=False)

    @property
    def agree(self) -> bool:
        """True when the report can be trusted."""
        return bool(self._dict["agree"])

    @property
    def verdict(self) -> str:
        """'agree', or 'do not trust the report: ' and the reasons."""
        return self._dict["verdict"]

    @property
    def aspect_ratio(self) -> float:
        """span**2 / sref."""
        return _number(self._dict["aspect_ratio"])

    @property
    def bending_optimum(self) -> BendingOptimum:
        """The least induced drag for the CL and root bending moments of the double
        fit, with the same span and with the span left free; its loading() gives
        the least-drag loading at any stations."""
        return _from_check(self._dict["bending_optimum"], self.deck.span,
                           bool(self._dict["symmetric"]))

    def __getattr__(self, name: str) -> Any:
        # Any other key of the checker's object is an attribute too.
        if name.startswith("_"):
            raise AttributeError(name)
        try:
            return self._dict[name]
        except KeyError:
            raise AttributeError(name) from None

    def svg(self) -> str:
        """The checker's drawing of the loading as SVG text, as vortlin-check --svg
        writes it: the deck's points, both series, the elliptic loading of the
        same lift and the induced angle of both fits. Made anew on each call,
        with the interpreter's lock released."""
        return check_svg(self.deck, tolerance=self._dict["tolerance"])

    def write_svg(self, path: str | os.PathLike[str]) -> None:
        """Write the checker's drawing (svg()) into the file at path."""
        with open(path, "w", encoding="utf-8", newline="") as file:
            file.write(self.svg())

    def _repr_svg_(self) -> str:
        """The drawing Jupyter shows: svg()."""
        return self.svg()

    def __getstate__(self) -> tuple[Deck, str]:
        return self.deck, self._json

    def __setstate__(self, state: tuple[Deck, str]) -> None:
        self.deck, self._json = state
        self._dict = json.loads(self._json)

    def __repr__(self) -> str:
        return f"Check(verdict={self.verdict!r})"


def check(deck: DeckLike, *, tolerance: float = 1e-4) -> Check:
    """vortlin-check on the deck: both fits, e, the elliptic drag, the condition
    numbers, the misses at the points and the verdict. The verdict agrees when
    the report's CL and CD each show the loading's own digits or lie within
    its range widened by the relative tolerance (vortlin-check --tolerance);
    ValueError for a tolerance below zero or not finite. The double fit's
    values are NaN where it is not certified. The fits run with the interpreter's
    lock released.

    deck: a Deck, the path of a deck file (read with read_deck()) or a
    mapping of Deck() arguments."""
    deck = as_deck(deck)
    return Check(deck, check_json(deck, tolerance=tolerance))
