"""vortlin-check from Python: its results for a deck, as the checker's own
object of values, so that a result carries every key the checker writes."""

from __future__ import annotations

import copy
import json
import math
import os
from typing import Any

import numpy as np
import numpy.typing as npt

from . import _vortlin
from ._vortlin import Deck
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
    """One column of a check: the report's fit (`Check.single`) or the double one.

    cl, cd, e, cd_elliptic, condition and largest_residual are numbers (NaN
    where the checker writes null for a value that is not finite); rank is
    the double fit's numerical rank (None for the report's fit);
    coefficients is float32 for the report's fit and float64 for the double
    one. Any other key of the checker's column (``certified``,
    ``uncertainty``) is an attribute too.

    Parameters
    ----------
    values : dict
        The checker's column, as `Check.to_dict` gives it ("single" or
        "double").
    single : bool
        True for the report's fit, whose values are float32.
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
    """The loading's own values, whatever the deck's TERMS.

    The lift and induced drag of the loading itself, with the intervals the
    station spacing leaves them in. `Check.loading` holds the checker's
    "loading" object; `loading_values` gives the same keys for a deck alone.

    cl, cd, e and cd_elliptic are floats (NaN where the checker writes null);
    cl_interval and cd_interval are (low, high) tuples; tip_loaded is True where
    a tip's load does not fall to zero (cd is then the figure at this spacing,
    growing as stations are added); trefftz and series are the two estimates as
    (cl, cd), trefftz_half and series_half the same on every other station
    (None where not given); series_terms the terms the cross-validation chose.
    Any other key (relative_difference, ...) is an attribute too.

    Parameters
    ----------
    values : dict
        The checker's "loading" object, as `Check.to_dict` gives it.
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
    """One deck change the advice tried (`Advice.tried`).

    change (e.g. "TERMS 40"), terms (the changed deck's TERMS), leave_out
    (the stations y left out, float32), cl and cd (vortlin's report of the
    changed deck, float32) and agree (whether that report agrees with the
    loading's own values).

    Parameters
    ----------
    values : dict
        One item of the checker's "advice" object's "tried" list.
    """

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
    """The deck change that makes vortlin's own report agree with the loading's values.

    Searched where the report cannot be trusted (the checker's "advice"
    object, `Check.advice`). change, terms, leave_out, cl and cd are those
    of the change found, None where no change tried helps; tried lists every
    change tried, least first (`AdviceTrial`); text is the advice as the
    checker writes it. Any other key of the checker's object is an attribute
    too.

    Parameters
    ----------
    values : dict
        The checker's "advice" object, as `Check.to_dict` gives it.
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
    """vortlin-check's results for a deck.

    The report's fit beside a double-precision fit and the loading's own
    values, the verdict on the report and, where it cannot be trusted, the
    advice; made by `check`. Every other key of the checker's JSON object
    (``title``, ``points``, ``terms``, ...) is an attribute too.

    The check holds its fits: `svg`, `to_json` and Jupyter's display of a
    check are made from them, without fitting again. A check pickles as
    its deck and its JSON text; unpickled in another process, it makes its
    fits again once, at its first drawing there.

    Parameters
    ----------
    deck : Deck
        The deck checked.
    result : str
        The checker's JSON text for the deck, as ``vortlin-check --json``
        writes it (`check` passes the results it made instead).
    """

    __slots__ = ("deck", "_dict", "_result", "_text")

    def __init__(self, deck: Deck, result: str | _vortlin.CheckResult) -> None:
        if isinstance(result, str):
            self.__setstate__((deck, result))
            return
        self.deck = deck
        self._result: _vortlin.CheckResult | None = result
        self._dict = result.values()
        self._text: str | None = None

    def to_json(self) -> str:
        """The checker's JSON object for the deck.

        Returns
        -------
        str
            The text ``vortlin-check --json`` writes for the deck, newline
            and all.
        """
        return self._text if self._result is None else self._result.json()

    def to_dict(self) -> dict[str, Any]:
        """The checker's JSON object as a dict.

        Returns
        -------
        dict
            A new dict with the checker's keys, each value as ``json.loads``
            reads it from `to_json`: values that are not finite are None, as
            the JSON writes them (null).
        """
        return copy.deepcopy(self._dict)

    @property
    def single(self) -> FitSummary:
        """The report's single-precision fit (`FitSummary`)."""
        return FitSummary(self._dict["single"], single=True)

    @property
    def double(self) -> FitSummary | None:
        """The double-precision fit (`FitSummary`): the exact solution of the
        report's own problem. Its cl, cd and e are NaN where it is not
        certified; None where the checker writes no double-precision column
        at all (null)."""
        values = self._dict["double"]
        return None if values is None else FitSummary(values, single=False)

    @property
    def loading(self) -> LoadingValues:
        """The loading's own values (`LoadingValues`), which the verdict judges
        the report against."""
        return LoadingValues(self._dict["loading"])

    @property
    def advice(self) -> Advice | None:
        """None when the report can be trusted; else the deck change searched
        for (`Advice`), which may have found none."""
        values = self._dict["advice"]
        return None if values is None else Advice(values)

    @property
    def agree(self) -> bool:
        """True when the report can be trusted."""
        return bool(self._dict["agree"])

    @property
    def verdict(self) -> str:
        """'agree', or 'do not trust the report: ' and the reasons, each value
        that differs named with the loading's own ("CL 0.51684 should be
        0.51935 ...")."""
        return self._dict["verdict"]

    @property
    def aspect_ratio(self) -> float:
        """span**2 / sref, in double precision."""
        return _number(self._dict["aspect_ratio"])

    @property
    def bending_optimum(self) -> BendingOptimum:
        """The least induced drag for the CL and root bending moments of the
        double fit (`BendingOptimum`), with the same span and with the span
        left free; its loading() gives the least-drag loading at any
        stations."""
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

    def _fits(self) -> _vortlin.CheckResult:
        """The check's fits: held since the check was made, or made again once
        in a process that unpickled it."""
        if self._result is None:
            self._result = _vortlin.check_result(self.deck, tolerance=self._dict["tolerance"])
        return self._result

    def svg(self) -> str:
        """The checker's drawing of the loading.

        The deck's points, both series, the loading's own series, the
        elliptic loading of the same lift, the least-drag loading of the same
        lift and root bending moment, and the induced angle of the fits,
        drawn from the check's own fits with the interpreter's lock released.

        Returns
        -------
        str
            The SVG text ``vortlin-check --svg`` writes for the deck.
        """
        return self._fits().svg()

    def write_svg(self, path: str | os.PathLike[str]) -> None:
        """Write the checker's drawing (`svg`) into a file.

        Parameters
        ----------
        path : str or os.PathLike
            The file to write, UTF-8 with the drawing's own line ends.
        """
        with open(path, "w", encoding="utf-8", newline="") as file:
            file.write(self.svg())

    def _repr_svg_(self) -> str:
        """The drawing Jupyter shows: svg()."""
        return self.svg()

    def __getstate__(self) -> tuple[Deck, str]:
        return self.deck, self.to_json()

    def __setstate__(self, state: tuple[Deck, str]) -> None:
        self.deck, self._text = state
        self._result = None
        self._dict = json.loads(self._text)

    def __repr__(self) -> str:
        return f"Check(verdict={self.verdict!r})"


def check(deck: DeckLike, *, tolerance: float = _vortlin.default_tolerance) -> Check:
    """vortlin-check on a deck.

    Both fits, the loading's own values, e, the elliptic drag, the condition
    numbers, the misses at the points, the verdict and, where the report
    cannot be trusted, the advice. The fits run with the interpreter's lock
    released.

    Parameters
    ----------
    deck : Deck, str, os.PathLike or Mapping
        A `Deck`, the path of a deck file (read with `read_deck`) or a
        mapping of `Deck` arguments.
    tolerance : float, optional
        The relative tolerance of the verdict (``vortlin-check
        --tolerance``): the verdict agrees when the report's CL and CD each
        show the loading's own digits or lie within its range widened by
        it. The default is the checker's.

    Returns
    -------
    Check
        The results; the double fit's values are NaN where it is not
        certified.

    Raises
    ------
    ValueError
        For a tolerance below zero or not finite.
    MemoryError
        For a deck whose system the program's size rule refuses, or whose
        arrays cannot be had.
    """
    deck = as_deck(deck)
    return Check(deck, _vortlin.check_result(deck, tolerance=tolerance))
