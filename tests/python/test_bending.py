"""The least drag for the same lift and root bending moment, from Python: the
check's and a fit's, and the least-drag loading it gives at any stations."""

from __future__ import annotations

import math
import pickle

import numpy as np
import pytest

import vortlin
from conftest import EXAMPLES


def _simpson(values, step: float) -> float:
    """Simpson's rule over an odd number of evenly spaced values."""
    return step / 3 * (values[0] + values[-1] + 4 * values[1:-1:2].sum() + 2 * values[2:-1:2].sum())


def _lift_and_root_moments(loading, span: float) -> tuple[float, float, float]:
    """The lift and each half's root bending moment per unit dynamic pressure,
    integral of ccl dy and of |y| ccl dy, by Simpson's rule in the spanwise
    angle (dy = (span/2) sin(theta) dtheta) at fine stations."""
    theta = np.linspace(0.0, math.pi, 8001)
    step = theta[1] - theta[0]
    y = span / 2 * np.cos(theta)
    lift = loading(y) * span / 2 * np.sin(theta)
    moment = np.abs(y) * lift
    return (_simpson(lift, step), _simpson(moment[:4001], step), _simpson(moment[4000:], step))


def test_the_elliptic_loading_is_its_own_least_drag():
    deck = vortlin.read_deck(str(EXAMPLES / "elliptic.ccl"))
    best = vortlin.check(deck).bending_optimum
    assert best.efficiency == pytest.approx(1.0, abs=1e-9)
    y = np.linspace(-0.5, 0.5, 11) * float(deck.span)
    # 4 span c1 sqrt(1 - eta^2), c1 = CL / (pi AR), CL 0.5
    c1 = 0.5 / (math.pi * deck.aspect_ratio)
    elliptic = 4 * float(deck.span) * c1 * np.sqrt(1 - (2 * y / float(deck.span)) ** 2)
    loads = best.loading(y)
    assert loads.dtype == np.float64 and loads.shape == y.shape
    np.testing.assert_allclose(loads, elliptic, rtol=1e-6, atol=1e-9)


@pytest.mark.parametrize("name", ["tapered_twisted", "rolling"])
def test_a_fits_least_drag_keeps_its_lift_and_root_moments(name):
    deck = vortlin.read_deck(str(EXAMPLES / f"{name}.ccl"))
    fit = vortlin.fit(deck)
    best = vortlin.bending_optimum(fit, sref=deck.sref)
    span = float(deck.span)
    own = _lift_and_root_moments(fit.loading, span)
    least = _lift_and_root_moments(best.loading, span)
    np.testing.assert_allclose(least, own, rtol=1e-6)
    # Less drag than the fit's, with its coefficients harmonic by harmonic.
    assert best.coefficients.dtype == np.float64
    assert best.coefficients.shape == fit.coefficients.shape
    assert 0.0 < best.efficiency < 1.0
    assert best.cd == pytest.approx(best.efficiency * float(fit.cd), rel=1e-6)


def test_a_fits_least_drag_is_the_checks_within_the_checkers_tolerance():
    # The report's series and the double one differ by a few 1e-5 here.
    deck = vortlin.read_deck(str(EXAMPLES / "tapered_twisted.ccl"))
    mine = vortlin.bending_optimum(vortlin.fit(deck), sref=deck.sref)
    checked = vortlin.check(deck).bending_optimum
    for key in ("cd", "efficiency", "span_ratio", "cd_span_free"):
        assert getattr(mine, key) == pytest.approx(getattr(checked, key), rel=1e-4), key
    assert checked.span_ratio > 1.0 and checked.cd_span_free < checked.cd


def test_the_checks_values_are_its_json_and_pickle():
    check = vortlin.check(vortlin.read_deck(str(EXAMPLES / "rolling.ccl")))
    data = check.to_dict()["bending_optimum"]
    best = check.bending_optimum
    assert best.cd == data["cd"] and best.efficiency == data["efficiency"]
    assert list(best.coefficients) == data["coefficients"]
    # A rolling wing keeps a rolling moment: no minimum over the span (null).
    assert data["span_free"]["span_ratio"] is None and math.isnan(best.span_ratio)
    assert not best.symmetric
    back = pickle.loads(pickle.dumps(best))
    np.testing.assert_array_equal(back.coefficients, best.coefficients)


@pytest.mark.parametrize("sref", [0.0, math.nan, math.inf])
def test_the_reference_area_must_be_a_finite_number_other_than_zero(sref):
    fit = vortlin.fit(vortlin.read_deck(str(EXAMPLES / "elliptic.ccl")))
    with pytest.raises(ValueError, match="sref"):
        vortlin.bending_optimum(fit, sref=sref)
