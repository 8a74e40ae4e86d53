"""A straight wing's loading from its planform, by Prandtl's lifting-line
equation in double precision: the wing's equation is solved once, and every
angle of attack is then a sum of its solved columns. vortlin itself
post-processes a loading the user already has; this makes one."""

from __future__ import annotations

import dataclasses
import math
import threading
from collections.abc import Mapping
from typing import Any

import numpy as np
import numpy.typing as npt

from . import _vortlin
from ._vortlin import Deck


def _table(value: npt.ArrayLike, name: str, stations: int) -> npt.NDArray[np.float64]:
    """A table of one value a station: a number is the same at every station."""
    a = np.asarray(value, dtype=np.float64)
    if a.ndim == 0:
        return np.full(stations, float(a))
    if a.ndim != 1:
        raise ValueError(f"{name} must be a number or a table of one value a station, "
                         f"not an array of shape {a.shape}")
    return a


def _readonly(a: npt.NDArray[Any], copy: bool = True) -> npt.NDArray[Any]:
    """The array, read-only: a copy, or itself where nobody else holds it."""
    a = np.array(a) if copy else a
    a.flags.writeable = False
    return a


def _remade(tables: dict[str, Any], controls: dict[str, np.ndarray],
            summary: tuple[Any, ...]) -> Wing:
    """An unpickled wing: its tables and figures, its equation solved again
    only when a solution or a loading is asked of it."""
    wing = Wing.__new__(Wing)
    wing._tables = {name: _readonly(t) if isinstance(t, np.ndarray) else t
                    for name, t in tables.items()}
    wing._controls = {name: _readonly(t) for name, t in controls.items()}
    wing._summary = tuple(summary)
    wing._core = None
    wing._lock = threading.Lock()
    return wing


class Wing:
    """A straight wing: its planform and sections, tabled along the span.

    Parameters
    ----------
    span : float
        The full span, tip to tip.
    y : array_like
        The stations, increasing: from 0 (the plane of symmetry) to span/2
        for a symmetric wing, from -span/2 to span/2 otherwise; +y is the
        right wing, looking forward. A station given twice is a jump (a
        flap's or an aileron's edge): the first value holds up to it, the
        second from it on.
    chord : array_like or float
        The chord at each station (a number: the same everywhere); positive
        inside the span, and it may be zero at a tip.
    twist : array_like or float, optional
        The geometric twist, degrees, positive nose up (default 0).
    lift_slope : array_like or float, optional
        The section lift slope, per radian (default 2 pi).
    zero_lift_angle : array_like or float, optional
        The section zero-lift angle, degrees (default 0).
    symmetric : bool, optional
        True (default) for a wing given over its right half span, the left
        half its mirror image; False for a table over the whole span.
    controls : mapping of str to array_like, optional
        Control surfaces by name: each the change of the section zero-lift
        angle, in degrees per degree of deflection (minus the flap
        effectiveness), at every station; zero outside the surface, whose
        edges are jumps of the tables.
    points : int, optional
        The collocation points of the equation on the half span (symmetric)
        or the whole span. None (default): doubled from 16 until CL and CDi
        change by less than 1e-7, relatively, from one doubling to the next.

    Raises
    ------
    ValueError
        For tables that are not increasing, fewer than two stations, a chord
        that is not positive inside the span, a span that is not positive,
        values that are not finite, or tables of another length than y; the
        message says what is wrong and where.

    Notes
    -----
    Between stations every table is linear. The wing's equation is solved
    here, with the interpreter's lock released, once for a unit angle of
    attack, once for the wing's own twist and zero-lift angle and once for
    each control; every solve() is then a sum of those, exact by linearity.
    A Wing does not change; it pickles as its tables and figures (area,
    lift slope, zero-lift angle, points), and solves its equation again
    where it is unpickled only when a solution, a loading, a deck or the
    stall is asked of it: solutions sent back from other processes are
    read without solving anything.
    """

    __slots__ = ("_core", "_tables", "_controls", "_summary", "_lock")

    def __init__(self, *, span: float, y: npt.ArrayLike, chord: npt.ArrayLike,
                 twist: npt.ArrayLike = 0.0, lift_slope: npt.ArrayLike = 2 * math.pi,
                 zero_lift_angle: npt.ArrayLike = 0.0, symmetric: bool = True,
                 controls: Mapping[str, npt.ArrayLike] | None = None,
                 points: int | None = None) -> None:
        if points is not None and int(points) < 1:
            raise ValueError("points must be at least 1, or None to choose them")
        stations = np.atleast_1d(np.asarray(y, dtype=np.float64))
        if stations.ndim != 1:
            raise ValueError(f"y must be a table of stations, not an array of shape {stations.shape}")
        count = stations.size
        tables = {"y": stations, "chord": _table(chord, "chord", count),
                  "twist": _table(twist, "twist", count),
                  "lift_slope": _table(lift_slope, "lift_slope", count),
                  "zero_lift_angle": _table(zero_lift_angle, "zero_lift_angle", count)}
        surfaces = {str(name): _table(table, f"the control {name}'s table", count)
                    for name, table in (controls or {}).items()}
        self._core = _vortlin.WingCore(float(span), tables["y"], tables["chord"], tables["twist"],
                                       tables["lift_slope"], tables["zero_lift_angle"],
                                       bool(symmetric), list(surfaces.items()),
                                       0 if points is None else int(points))
        self._tables = {name: _readonly(t) for name, t in tables.items()}
        self._tables["span"] = float(span)
        self._tables["symmetric"] = bool(symmetric)
        self._tables["points"] = points
        self._controls = {name: _readonly(t) for name, t in surfaces.items()}
        core = self._core
        self._summary = (*core.planform(), core.cl_alpha, core.alpha_zero_lift, core.points,
                         core.converged)
        self._lock = threading.Lock()

    @property
    def _system(self) -> Any:
        """The solved system: made here, or again where the wing was unpickled
        (at most once, whatever the threads)."""
        with self._lock:
            if self._core is None:
                t = self._tables
                self._core = _vortlin.WingCore(
                    t["span"], t["y"], t["chord"], t["twist"], t["lift_slope"], t["zero_lift_angle"],
                    t["symmetric"], list(self._controls.items()),
                    0 if t["points"] is None else int(t["points"]))
            return self._core

    @property
    def span(self) -> float:
        """The full span."""
        return self._tables["span"]

    @property
    def symmetric(self) -> bool:
        """True for a wing given over its right half span."""
        return self._tables["symmetric"]

    @property
    def y(self) -> npt.NDArray[np.float64]:
        """The stations (read-only)."""
        return self._tables["y"]

    @property
    def chord(self) -> npt.NDArray[np.float64]:
        """The chord at each station (read-only)."""
        return self._tables["chord"]

    @property
    def twist(self) -> npt.NDArray[np.float64]:
        """The geometric twist at each station, degrees, positive nose up (read-only)."""
        return self._tables["twist"]

    @property
    def lift_slope(self) -> npt.NDArray[np.float64]:
        """The section lift slope at each station, per radian (read-only)."""
        return self._tables["lift_slope"]

    @property
    def zero_lift_angle(self) -> npt.NDArray[np.float64]:
        """The section zero-lift angle at each station, degrees (read-only)."""
        return self._tables["zero_lift_angle"]

    @property
    def controls(self) -> dict[str, npt.NDArray[np.float64]]:
        """Each control's change of the zero-lift angle per degree, a value a station."""
        return dict(self._controls)

    @property
    def area(self) -> float:
        """The wing's area, the integral of the chord over the span."""
        return self._summary[0]

    @property
    def aspect_ratio(self) -> float:
        """span**2 / area."""
        return self._summary[1]

    @property
    def cl_alpha(self) -> float:
        """The wing's lift slope dCL/dalpha, per radian."""
        return self._summary[2]

    @property
    def alpha_zero_lift(self) -> float:
        """The wing's angle of attack of zero lift, degrees (controls undeflected)."""
        return self._summary[3]

    @property
    def points(self) -> int:
        """The collocation points of the wing's system, chosen so that CL and CDi
        have converged."""
        return self._summary[4]

    @property
    def converged(self) -> bool:
        """Whether CL and CDi had converged at the points chosen."""
        return self._summary[5]

    def solve(self, alpha: npt.ArrayLike, *,
              deflections: Mapping[str, npt.ArrayLike] | None = None) -> WingSolution:
        """The wing's loading at angles of attack.

        Parameters
        ----------
        alpha : float or array_like
            The angle of attack, degrees, of the wing's root chord line (twist
            zero); an array of any shape for many angles, each a sum of the
            wing's solved columns.
        deflections : mapping of str to float or array_like, optional
            The deflection of each control, degrees, by name (a control not
            named is not deflected); arrays broadcast with alpha.

        Returns
        -------
        WingSolution
            Its cl, cd and e are floats for one angle, else arrays of the
            broadcast shape.

        Raises
        ------
        ValueError
            For a deflection of a control the wing does not have, or shapes
            that do not broadcast.
        """
        names = list(self._controls)
        given = dict(deflections or {})
        unknown = [name for name in given if name not in self._controls]
        if unknown:
            raise ValueError(f"the wing has no control {unknown[0]!r} (its controls: "
                             f"{', '.join(names) or 'none'})")
        angles = np.asarray(alpha, dtype=np.float64)
        settings = [np.asarray(given.get(name, 0.0), dtype=np.float64) for name in names]
        shape = np.broadcast_shapes(angles.shape, *(s.shape for s in settings))
        angles = np.broadcast_to(angles, shape)
        settings = [np.broadcast_to(s, shape) for s in settings]
        rows = np.ascontiguousarray(np.stack([s.reshape(-1) for s in settings], axis=1)
                                    if settings else np.zeros((angles.size, 0)))
        flat = np.ascontiguousarray(angles.reshape(-1))
        v = self._system.solve(flat, rows)

        def shaped(values: np.ndarray, copy: bool = False) -> Any:
            return float(values[0]) if shape == () else _readonly(values.reshape(shape), copy)

        coefficients = v["coefficients"]
        return WingSolution(
            wing=self, alpha=shaped(flat, copy=True), cl=shaped(v["cl"]), cd=shaped(v["cd"]),
            e=shaped(v["e"]), rolling_moment=shaped(v["rolling_moment"]),
            coefficients=_readonly(coefficients.reshape(shape + coefficients.shape[1:]), copy=False),
            deflections={name: shaped(np.ascontiguousarray(s.reshape(-1)), copy=True)
                         for name, s in zip(names, settings)})

    def stall(self, section_cl_max: float) -> tuple[float, float, float]:
        """Where a section first reaches a lift coefficient as the angle of
        attack rises (controls undeflected).

        Parameters
        ----------
        section_cl_max : float
            The section's largest lift coefficient.

        Returns
        -------
        tuple of float
            The station y, the angle of attack (degrees) and the wing's CL then.
        """
        y, alpha, cl = self._system.stall(float(section_cl_max))
        return float(y), float(alpha), float(cl)

    def __reduce__(self) -> tuple[Any, tuple[Any, ...]]:
        # The tables and the figures; the solved system stays behind.
        return _remade, ({n: np.array(t) if isinstance(t, np.ndarray) else t
                          for n, t in self._tables.items()},
                         {n: np.array(c) for n, c in self._controls.items()}, self._summary)

    def __dask_tokenize__(self) -> tuple[Any, ...]:
        t = self._tables
        return ("vortlin.Wing", t["span"], t["symmetric"], t["points"],
                *(t[n].tobytes() for n in ("y", "chord", "twist", "lift_slope", "zero_lift_angle")),
                *((n, c.tobytes()) for n, c in self._controls.items()))

    def __repr__(self) -> str:
        kind = "symmetric" if self.symmetric else "asymmetric"
        return (f"Wing(span={self.span!r}, stations={self.y.size}, area={self.area:.6g}, "
                f"aspect_ratio={self.aspect_ratio:.6g}, {kind}"
                + (f", controls={list(self._controls)}" if self._controls else "") + ")")


@dataclasses.dataclass(frozen=True, eq=False)
class WingSolution:
    """A wing's loading at one angle of attack or at an array of them
    (Wing.solve()).

    Attributes
    ----------
    wing : Wing
        The wing solved.
    alpha : float or numpy.ndarray
        The angle of attack, degrees.
    cl, cd, e : float or numpy.ndarray
        The wing's lift coefficient, induced-drag coefficient (CDi, from the
        Trefftz plane) and span efficiency CL**2 / (pi AR CDi) (1 without
        lift); floats for one angle, else arrays of the angles' shape.
    rolling_moment : float or numpy.ndarray
        The rolling-moment coefficient about the wing's axis, over
        (q area span), positive right wing down.
    coefficients : numpy.ndarray
        The series ccl = 4 span sum coeff(j) sin(n(j) theta),
        theta = arccos(2y/span), as vortlin writes it: n(j) = 1, 3, 5, ... for
        a symmetric wing, 1, 2, 3, ... otherwise; the last axis is j, the
        others the angles' shape. There are as many terms as collocation
        points (Wing.points: thousands on a wing with jumps), so a sweep of
        many angles holds that many for each angle.
    deflections : dict of str to float or numpy.ndarray
        Each control's deflection, degrees, in the angles' shape.

    Notes
    -----
    solution[k] is the solution of one angle of an array (any NumPy index).
    A solution pickles with its wing.
    """

    wing: Wing
    alpha: Any
    cl: Any
    cd: Any
    e: Any
    rolling_moment: Any
    coefficients: npt.NDArray[np.float64]
    deflections: dict[str, Any]

    @property
    def shape(self) -> tuple[int, ...]:
        """The shape of the angles: () for one."""
        return np.shape(self.alpha)

    @property
    def harmonics(self) -> npt.NDArray[np.int64]:
        """The harmonic number of each coefficient."""
        j = np.arange(1, self.coefficients.shape[-1] + 1, dtype=np.int64)
        return 2 * j - 1 if self.wing.symmetric else j

    @property
    def cl_alpha(self) -> float:
        """The wing's lift slope dCL/dalpha, per radian (the same at every angle)."""
        return self.wing.cl_alpha

    @property
    def alpha_zero_lift(self) -> float:
        """The wing's angle of attack of zero lift, degrees."""
        return self.wing.alpha_zero_lift

    def _cases(self) -> tuple[np.ndarray, np.ndarray]:
        angles = np.ascontiguousarray(np.reshape(self.alpha, -1), dtype=np.float64)
        names = list(self.wing.controls)
        if not names:
            return angles, np.zeros((angles.size, 0))
        rows = np.stack([np.reshape(np.broadcast_to(self.deflections[n], self.shape), -1)
                         for n in names], axis=1)
        return angles, np.ascontiguousarray(rows, dtype=np.float64)

    def _along(self, y: npt.ArrayLike, what: str) -> Any:
        at = np.asarray(y, dtype=np.float64)
        angles, rows = self._cases()
        values = self.wing._system.distributions(angles, rows, np.ascontiguousarray(at.reshape(-1)))
        shaped = values[what].reshape(self.shape + at.shape)
        return shaped[()] if shaped.ndim == 0 else shaped

    def loading(self, y: npt.ArrayLike) -> Any:
        """The loading ccl (chord times section lift coefficient) at the
        stations y, anywhere on the span (-span/2 to span/2; a symmetric wing's
        left half is its right one's mirror).

        Parameters
        ----------
        y : array_like
            The stations, in the span's unit.

        Returns
        -------
        numpy.ndarray or numpy.float64
            Of the shape of the angles followed by that of y.
        """
        return self._along(y, "ccl")

    def section_cl(self, y: npt.ArrayLike) -> Any:
        """The section lift coefficient ccl / chord at the stations y.

        Parameters
        ----------
        y : array_like
            The stations, as `loading` takes them.

        Returns
        -------
        numpy.ndarray or numpy.float64
            Shaped as `loading`'s.
        """
        return self._along(y, "section_cl")

    def induced_angle(self, y: npt.ArrayLike) -> Any:
        """The induced angle at the stations y, in degrees, positive for
        down-wash.

        Parameters
        ----------
        y : array_like
            The stations, as `loading` takes them.

        Returns
        -------
        numpy.ndarray or numpy.float64
            Shaped as `loading`'s.
        """
        return self._along(y, "induced_angle")

    def deck(self, stations: int | None = None, terms: int | None = None, *,
             title: str = "") -> Deck:
        """A vortlin deck of this loading.

        Parameters
        ----------
        stations : int, optional
            The deck's number of stations, evenly spaced in the angle
            theta = arccos(2y/span), none at the tips (None: the fewest of
            16, 24, 32, 48, ... on which vortlin's own fit of the deck gives
            this solution's CL within 0.01 % and its CD within 0.05 %, a
            tenth of the 0.1 % and 0.5 % it is held to).
        terms : int, optional
            The deck's TERMS (None: chosen with the stations).
        title : str, optional
            The deck's title line (empty: a blank title).

        Returns
        -------
        Deck
            For vortlin.fit(), vortlin.check() or a deck file.

        Raises
        ------
        ValueError
            For a solution of more than one angle (take solution[k].deck()),
            or stations or terms below 1.
        """
        if self.shape != ():
            raise ValueError(f"a deck is of one angle: this solution has {np.size(self.alpha)} "
                             "(take solution[k].deck())")
        for name, value in (("stations", stations), ("terms", terms)):
            if value is not None and int(value) < 1:
                raise ValueError(f"{name} must be at least 1, or None to choose")
        _, rows = self._cases()
        return self.wing._system.deck(float(self.alpha), rows[0], int(stations or 0),
                                    int(terms or 0), title)

    def __getitem__(self, index: Any) -> WingSolution:
        if self.shape == ():
            raise TypeError("a solution of one angle has no items")

        def part(values: Any) -> Any:
            chosen = np.asarray(values)[index]
            return float(chosen) if np.ndim(chosen) == 0 else _readonly(chosen, copy=False)

        return WingSolution(wing=self.wing, alpha=part(self.alpha), cl=part(self.cl),
                            cd=part(self.cd), e=part(self.e),
                            rolling_moment=part(self.rolling_moment),
                            coefficients=_readonly(self.coefficients[index], copy=False),
                            deflections={n: part(np.broadcast_to(d, self.shape))
                                         for n, d in self.deflections.items()})

    def __len__(self) -> int:
        if self.shape == ():
            raise TypeError("a solution of one angle has no length")
        return self.shape[0]

    def __repr__(self) -> str:
        if self.shape == ():
            return (f"WingSolution(alpha={self.alpha!r}, cl={self.cl:.6g}, cd={self.cd:.6g}, "
                    f"e={self.e:.6g})")
        return f"WingSolution({np.size(self.alpha)} angles of shape {self.shape})"
