"""The least induced drag for the same lift and root bending moment: of a fit,
and of a check's double-precision fit."""

from __future__ import annotations

import math
from dataclasses import dataclass
from typing import Any, Protocol

import numpy as np
import numpy.typing as npt

from ._vortlin import bending_optimum_values, series_loading


@dataclass(frozen=True)
class BendingOptimum:
    """The loading of least induced drag with the same span, CL and root bending
    moment (each half's) as a fit, over the same harmonics, and the least drag
    with the span left free.

    Made by `bending_optimum` and `Check.bending_optimum`; the method is in
    the bending reference (docs/reference/bending.md). Printed, it shows its
    drag, efficiency and span-free values, not its coefficients.

    Attributes
    ----------
    coefficients : numpy.ndarray
        The least-drag loading's coefficients (float64), harmonic by
        harmonic as the fit's.
    cd : float
        Its induced-drag coefficient.
    efficiency : float
        cd over the fit's CD: 1 for a loading that is already the optimum,
        less for any other, as e is for the elliptic CD.
    span_ratio : float
        With the lift, each half's root bending moment and the dynamic
        pressure held, the span of least induced drag as a multiple of the
        fit's; NaN where the drag has no minimum over the span (no lift, a
        root bending moment against the lift, or a rolling moment to keep).
    cd_span_free : float
        That least drag as a CD on the same reference area; NaN where
        span_ratio is.
    span : float
        The fit's span, which `loading` draws on.
    symmetric : bool
        True for odd harmonics only.
    """

    coefficients: npt.NDArray[np.float64]
    cd: float
    efficiency: float
    span_ratio: float
    cd_span_free: float
    span: float
    symmetric: bool

    def loading(self, y: npt.ArrayLike) -> npt.NDArray[np.float64]:
        """The least-drag loading at any stations, on the fit's span.

        Parameters
        ----------
        y : array_like
            The stations, one-dimensional.

        Returns
        -------
        numpy.ndarray
            ccl at each station, float64.
        """
        return series_loading(self.coefficients, self.span, y, symmetric=self.symmetric)

    def __repr__(self) -> str:
        return (f"BendingOptimum(cd={self.cd!r}, efficiency={self.efficiency!r}, "
                f"span_ratio={self.span_ratio!r}, cd_span_free={self.cd_span_free!r}, "
                f"terms={len(self.coefficients)})")


class _Fitted(Protocol):
    coefficients: npt.ArrayLike
    span: float
    symmetric: bool


def bending_optimum(fit: _Fitted, *, sref: float) -> BendingOptimum:
    """The least induced drag for the lift and root bending moments of a fit's loading.

    Parameters
    ----------
    fit : Fit
        `fit` of a deck, or anything with coefficients, span and symmetric.
    sref : float
        The reference area the CDs are referred to: the deck's (deck.sref).

    Returns
    -------
    BendingOptimum
        The least-drag loading and its CD with the same span, and the
        span-free span ratio and CD.

    Raises
    ------
    ValueError
        For an area that is zero or not finite.
    """
    span = float(fit.span)
    sref = float(sref)
    if not (math.isfinite(sref) and sref != 0.0):
        raise ValueError("sref must be a finite number other than zero")
    coefficients = np.asarray(fit.coefficients, dtype=np.float64)
    values = bending_optimum_values(coefficients, symmetric=bool(fit.symmetric),
                                    aspect_ratio=span * span / sref)
    return BendingOptimum(*values, span=span, symmetric=bool(fit.symmetric))


def _number(value: Any) -> float:
    """A JSON number; null (the checker's not-finite value) reads as NaN."""
    return math.nan if value is None else float(value)


def _from_check(values: dict[str, Any], span: float, symmetric: bool) -> BendingOptimum:
    """The checker's bending_optimum object as a BendingOptimum."""
    number = _number
    return BendingOptimum(
        coefficients=np.array([number(v) for v in values["coefficients"]], dtype=np.float64),
        cd=number(values["cd"]),
        efficiency=number(values["efficiency"]),
        span_ratio=number(values["span_free"]["span_ratio"]),
        cd_span_free=number(values["span_free"]["cd"]),
        span=float(span),
        symmetric=symmetric,
    )
