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


def _interval(value: Any) -> tuple[float, float]:
    """A JSON pair [lo, hi] as a tuple of floats (null reads as NaN)."""
    low, high = value
    return _number(low), _number(high)


class _Keys:
    """A JSON object of the checker whose every key is an attribute too."""

    __slots__ = ("_values",)

    def __init__(self, values: dict[str, Any]) -> None:
        self._values = values

    def __getattr__(self, name: str) -> Any:
        if name.startswith("_"):  # not a key; and unpickling asks before _values is set
            raise AttributeError(name)
        try:
            return self._values[name]
        except KeyError:
            raise AttributeError(name) from None


class _Efficiency(_Keys):
    """A column with a span efficiency and the elliptic loading's drag."""

    __slots__ = ()

    @property
    def e(self) -> float:
        """Span efficiency CL**2 / (pi AR CD) of the column's CL and CD."""
        return _number(self._values["e"])

    @property
    def cd_elliptic(self) -> float:
        """CL**2 / (pi AR) of the column's CL: the elliptic loading's drag, the
        least any loading of that lift can have."""
        return _number(self._values["cd_elliptic"])


class FitSummary(_Efficiency):
    """One column of the check: the report's fit ("single") or the double one.

    cl, cd, e, cd_elliptic, condition and largest_residual are numbers (NaN
    where the checker writes null for a value that is not finite); rank is
    the double fit's numerical rank (None for the report's fit);
    coefficients is float32 for the report's fit and float64 for the double
    one. Any other key of the checker's column is an attribute too.
    """

    __slots__ = ("_single",)

    def __init__(self, values: dict[str, Any], single: bool) -> None:
        super().__init__(values)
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

    def __repr__(self) -> str:
        return f"FitSummary(cl={self.cl!r}, cd={self.cd!r}, e={self.e!r})"


def _pair(value: Any) -> tuple[float, float] | None:
    """An estimate {"cl", "cd"} as a (cl, cd) tuple; None where it is not given."""
    return None if value is None else (_number(value["cl"]), _number(value["cd"]))


class LoadingValues(_Efficiency):
    """The loading's own values: the lift and induced drag of the loading itself,
    whatever the deck's TERMS, with the intervals the station spacing leaves them
    in. Check.loading holds the checker's "loading" object; loading_values()
    gives the same keys for a deck alone.

    cl, cd, e and cd_elliptic are floats (NaN where the checker writes null);
    cl_interval and cd_interval are (low, high) tuples; tip_loaded is True where
    a tip's load does not fall to zero (cd is then the figure at this spacing,
    growing as stations are added); trefftz and series are the two estimates as
    (cl, cd), trefftz_half and series_half the same on every other station
    (None where not given); series_terms the terms the cross-validation chose.
    Any other key (relative_difference, ...) is an attribute too.
    """

    __slots__ = ()

    @property
    def cl(self) -> float:
        """The loading's own lift coefficient."""
        return _number(self._values["cl"])

    @property
    def cd(self) -> float:
        """The loading's own induced-drag coefficient."""
        return _number(self._values["cd"])

    @property
    def cl_interval(self) -> tuple[float, float]:
        """(low, high): the range the loading's CL lies in."""
        return _interval(self._values["cl_interval"])

    @property
    def cd_interval(self) -> tuple[float, float]:
        """(low, high): the range the loading's CD lies in."""
        return _interval(self._values["cd_interval"])

    @property
    def tip_loaded(self) -> bool:
        """True where a tip's load does not fall to zero."""
        return bool(self._values["tip_loaded"])

    @property
    def trefftz(self) -> tuple[float, float] | None:
        """(cl, cd) of the Trefftz-plane sum on every station."""
        return _pair(self._values.get("trefftz"))

    @property
    def series(self) -> tuple[float, float] | None:
        """(cl, cd) of the cross-validated sine series on every station."""
        return _pair(self._values.get("series"))

    @property
    def trefftz_half(self) -> tuple[float, float] | None:
        """(cl, cd) of the Trefftz-plane sum on every other station."""
        return _pair(self._values.get("trefftz_half"))

    @property
    def series_half(self) -> tuple[float, float] | None:
        """(cl, cd) of the sine series on every other station."""
        return _pair(self._values.get("series_half"))

    def __eq__(self, other: object) -> bool:
        return type(other) is type(self) and self._values == other._values

    __hash__ = None  # type: ignore[assignment]  # equal by value, and mutable underneath

    def __repr__(self) -> str:
        return f"LoadingValues(cl={self.cl!r}, cd={self.cd!r}, e={self.e!r})"


def _singles(values: Any) -> tuple[np.float32, ...] | None:
    return None if values is None else tuple(np.float32(_number(v)) for v in values)


def _single(value: Any) -> np.float32 | None:
    return None if value is None else np.float32(_number(value))


class AdviceTrial(_Keys):
    """One deck change the advice tried: change (e.g. "TERMS 40"), terms (the
    changed deck's TERMS), leave_out (the stations y left out, float32), cl and
    cd (vortlin's report of the changed deck, float32) and agree (whether that
    report agrees with the loading's own values)."""

    __slots__ = ()

    @property
    def change(self) -> str:
        """The change, as the advice's text names it."""
        return self._values["change"]

    @property
    def terms(self) -> int:
        """The changed deck's TERMS."""
        return self._values["terms"]

    @property
    def leave_out(self) -> tuple[np.float32, ...]:
        """The stations y left out, in the deck's order."""
        return _singles(self._values["leave_out"])

    @property
    def cl(self) -> np.float32:
        """The changed deck's report CL."""
        return _single(self._values["cl"])

    @property
    def cd(self) -> np.float32:
        """The changed deck's report CD."""
        return _single(self._values["cd"])

    @property
    def agree(self) -> bool:
        """True when the changed deck's report agrees with the loading's own values."""
        return bool(self._values["agree"])

    def __repr__(self) -> str:
        return f"AdviceTrial(change={self.change!r}, cl={self.cl!r}, cd={self.cd!r}, agree={self.agree})"


class Advice(_Keys):
    """The deck change that makes vortlin's own report agree with the loading's
    values, searched where the report cannot be trusted (the checker's "advice"
    object). change, terms, leave_out, cl and cd are those of the change found,
    None where no change tried helps; tried lists every change tried, least
    first (AdviceTrial); text is the advice as the checker writes it. Any other key
    of the checker's object is an attribute too.
    """

    __slots__ = ()

    @property
    def change(self) -> str | None:
        """The change found (e.g. "TERMS 40"), or None."""
        return self._values["change"]

    @property
    def terms(self) -> int | None:
        """The TERMS of the changed deck found, or None."""
        return self._values["terms"]

    @property
    def leave_out(self) -> tuple[np.float32, ...] | None:
        """The stations y the change found leaves out (float32), or None."""
        return _singles(self._values["leave_out"])

    @property
    def cl(self) -> np.float32 | None:
        """vortlin's report CL of the changed deck found (float32), or None."""
        return _single(self._values["cl"])

    @property
    def cd(self) -> np.float32 | None:
        """vortlin's report CD of the changed deck found (float32), or None."""
        return _single(self._values["cd"])

    @property
    def found(self) -> bool:
        """True when a change tried makes the report agree."""
        return self._values["change"] is not None

    @property
    def tried(self) -> tuple[AdviceTrial, ...]:
        """Every change tried, in order, up to the first that agrees."""
        return tuple(AdviceTrial(t) for t in self._values["tried"])

    @property
    def text(self) -> str:
        """The advice as the checker's table and JSON give it."""
        return self._values["text"]

    def __repr__(self) -> str:
        return f"Advice({self.text!r})"


class Check:
    """vortlin-check's results for a deck: the report's fit beside a
    double-precision fit and the loading's own values, the verdict on the
    report and, where it cannot be trusted, the advice.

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
    def double(self) -> FitSummary | None:
        """The double-precision fit: the exact solution of the report's own problem.
        Its cl, cd and e are NaN where it is not certified; None where the checker
        writes no double-precision column at all (null)."""
        values = self._dict["double"]
        return None if values is None else FitSummary(values, single=False)

    @property
    def loading(self) -> LoadingValues:
        """The loading's own values, which the verdict judges the report against."""
        return LoadingValues(self._dict["loading"])

    @property
    def advice(self) -> Advice | None:
        """None when the report can be trusted; else the deck change searched for
        (Advice), which may have found none."""
        values = self._dict["advice"]
        return None if values is None else Advice(values)

    @property
    def agree(self) -> bool:
        """True when the report can be trusted."""
        return bool(self._dict["agree"])

    @property
    def verdict(self) -> str:
        """'agree', or 'do not trust the report: ' and the reasons, each value that
        differs named with the loading's own ("CL 0.51684 should be 0.51935 ...")."""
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
    """vortlin-check on the deck: both fits, the loading's own values, e, the
    elliptic drag, the condition numbers, the misses at the points, the verdict
    and, where the report cannot be trusted, the advice. The verdict agrees when
    the report's CL and CD each show the loading's own digits or lie within
    its range widened by the relative tolerance (vortlin-check --tolerance);
    ValueError for a tolerance below zero or not finite. The double fit's
    values are NaN where it is not certified. The fits run with the
    interpreter's lock released.

    deck: a Deck, the path of a deck file (read with read_deck()) or a
    mapping of Deck() arguments."""
    deck = as_deck(deck)
    return Check(deck, check_json(deck, tolerance=tolerance))
