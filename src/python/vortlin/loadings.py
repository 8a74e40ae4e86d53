"""Loadings from Fourier coefficients: the library's rebuilding of a loading,
and the series at any stations."""

from __future__ import annotations

import numpy as np
import numpy.typing as npt

from . import _vortlin


def loading_from_coefficients(coefficients: npt.ArrayLike, span: float, *, symmetric: bool = True,
                              points: int) -> tuple[npt.NDArray[np.float32], npt.NDArray[np.float32]]:
    """The library's rebuilding of a loading: points stations evenly spaced in
    angle from the tip to the plane of symmetry (symmetric) or to the other
    tip, and the loads the float32 coefficients describe there. Returns
    (y, ccl), float32."""
    return _vortlin.loading_from_coefficients(coefficients, span, symmetric=symmetric, points=points)


def series_loading(coefficients: npt.ArrayLike, span: float, y: npt.ArrayLike, *,
                   symmetric: bool = True) -> npt.NDArray[np.float64]:
    """The loading 4 span sum coeff(j) sin(n(j) theta) at the stations y, in
    double precision."""
    return _vortlin.series_loading(coefficients, span, y, symmetric=symmetric)
