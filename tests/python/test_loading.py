"""vortlin.loading_values and LoadingEstimator: the loading's own CL, CD and
e with their intervals, against theory (the elliptic loading) and against a
real vortex-lattice program nobody here wrote (AeroSandbox)."""

from __future__ import annotations

import math

import numpy as np
import pytest

import vortlin
from vortlin import _vortlin

from conftest import EXAMPLES

ELLIPTIC_CL, ELLIPTIC_CD = 0.5, 0.0078125  # examples/elliptic.ccl: CL^2 / (pi AR)


def test_the_elliptic_deck_gives_its_lift_and_drag_inside_the_intervals():
    v = vortlin.loading_values(EXAMPLES / "elliptic.ccl")
    # The deck's loads are single-precision roundings of the elliptic loading.
    assert v.cl == pytest.approx(ELLIPTIC_CL, rel=1e-6)
    assert v.cd == pytest.approx(ELLIPTIC_CD, rel=1e-6)
    assert v.e == pytest.approx(1.0, rel=1e-6)
    assert v.cl_interval[0] <= ELLIPTIC_CL <= v.cl_interval[1]
    assert v.cd_interval[0] <= ELLIPTIC_CD <= v.cd_interval[1]
    assert not v.tip_loaded
    assert v.series_terms == 1


def test_every_kind_of_deck_gives_the_same_values():
    deck = vortlin.read_deck(EXAMPLES / "tapered_twisted.ccl")
    like = dict(y=np.asarray(deck.y), ccl=np.asarray(deck.ccl), span=float(deck.span),
                sref=float(deck.sref), symmetric=deck.symmetric)
    assert (vortlin.loading_values(deck) == vortlin.loading_values(like)
            == vortlin.loading_values(str(EXAMPLES / "tapered_twisted.ccl")))


def test_the_estimator_gives_loading_values_bit_for_bit_one_by_one_and_in_a_batch():
    deck = vortlin.read_deck(EXAMPLES / "rectangular.ccl")
    y = np.asarray(deck.y, dtype=np.float64)
    estimator = _vortlin.LoadingEstimator(y, float(deck.span), float(deck.sref), deck.symmetric)
    rng = np.random.default_rng(7)
    loads = np.asarray(deck.ccl, dtype=np.float64) * (1 + 0.05 * rng.standard_normal((5, len(y))))
    many = estimator.values_many(loads)
    for row, ccl in enumerate(loads):
        one = estimator.values(ccl)
        alone = vortlin.loading_values(dict(y=y, ccl=ccl, span=float(deck.span),
                                            sref=float(deck.sref), symmetric=deck.symmetric))
        # The deck stores float32: compare with the float64 loads through the estimator.
        assert one["cd"] == many["cd"][row] and one["cl"] == many["cl"][row]
        assert one["cd_interval"] == tuple(many["cd_interval"][row])
        assert one["tip_loaded"] == bool(many["tip_loaded"][row])
        assert one["series_terms"] == many["series_terms"][row]
        assert math.isclose(alone.cd, one["cd"], rel_tol=1e-6)
    assert many["cl_interval"].shape == (5, 2) and many["tip_loaded"].dtype == np.bool_


def test_the_estimator_refuses_loads_of_another_count():
    estimator = _vortlin.LoadingEstimator([1.0, 2.0, 3.0], 8.0, 10.0, True)
    with pytest.raises(ValueError, match="2 loads for 3 stations"):
        estimator.values([1.0, 0.5])
    with pytest.raises(ValueError, match="4 loads for 3 stations"):
        estimator.values_many(np.ones((2, 4)))


def test_a_station_beyond_a_tip_gives_not_a_number_and_no_loads_give_zero():
    beyond = vortlin.loading_values(dict(y=[1.0, 5.0], ccl=[1.0, 0.5], span=8.0, sref=10.0))
    assert all(math.isnan(x) for x in (beyond.cl, beyond.cd, beyond.e, *beyond.cd_interval))
    zero = vortlin.loading_values(dict(y=[1.0, 2.0, 3.0], ccl=[0.0, 0.0, 0.0], span=8.0, sref=10.0))
    assert (zero.cl, zero.cd, zero.e, zero.cl_interval, zero.cd_interval) == (
        0.0, 0.0, 0.0, (0.0, 0.0), (0.0, 0.0))


# The peer: AeroSandbox's vortex-lattice method on wings of 6 span and 6 area
# (aspect ratio 6) at 5 degrees, the spanwise loading taken from its
# horseshoes: each strip's circulation is the sum of its panels' vortex
# strengths, ccl = 2 Gamma / V, at the strip's spanwise centre.

VELOCITY = 10.0


def vortex_lattice(taper: float, twist: float, sweep: float, strips: int, chordwise: int = 4):
    asb = pytest.importorskip("aerosandbox", reason="the peer extra (aerosandbox) is not installed")
    import aerosandbox.numpy as anp

    span = 6.0
    root = 2 * span / 6.0 / (1 + taper)
    tip = root * taper
    sections = [
        asb.WingXSec(xyz_le=[0, 0, 0], chord=root, airfoil=asb.Airfoil("naca0012")),
        asb.WingXSec(xyz_le=[span / 2 * math.tan(math.radians(sweep)) + (root - tip) / 4, span / 2, 0],
                     chord=tip, twist=twist, airfoil=asb.Airfoil("naca0012")),
    ]
    plane = asb.Airplane(wings=[asb.Wing(symmetric=True, xsecs=sections)])
    vlm = asb.VortexLatticeMethod(
        airplane=plane, op_point=asb.OperatingPoint(velocity=VELOCITY, alpha=5.0),
        spanwise_resolution=strips, chordwise_resolution=chordwise,
        spanwise_spacing_function=anp.cosspace)
    result = vlm.run()
    circulation = np.asarray(vlm.vortex_strengths).reshape(-1, chordwise).sum(axis=1)
    y = np.asarray(vlm.vortex_centers[:, 1]).reshape(-1, chordwise).mean(axis=1)
    right = y > 0
    deck = dict(y=y[right], ccl=2 * circulation[right] / VELOCITY, span=float(plane.b_ref),
                sref=float(plane.s_ref))
    return deck, float(result["CL"]), float(result["CD"])


def outside(value: float, interval: tuple[float, float]) -> float:
    """How far value lies outside the interval, relative to value (0 inside)."""
    return max(interval[0] - value, value - interval[1], 0.0) / abs(value)


WINGS = {"rectangular": (1.0, 0.0, 0.0), "tapered with washout": (0.4, -3.0, 0.0),
         "swept and tapered": (0.5, 0.0, 30.0)}


@pytest.mark.parametrize("wing", list(WINGS))
def test_a_vortex_lattice_programs_loading_gives_its_lift_and_induced_drag(wing):
    deck, cl, cd = vortex_lattice(*WINGS[wing], strips=30)
    v = vortlin.loading_values(deck)
    assert not v.tip_loaded
    # Lift: the same integral of the same strip loads, to a few parts in a
    # thousand (the lattice takes its forces on the bound legs).
    assert v.cl == pytest.approx(cl, rel=0.005)
    assert outside(cl, v.cl_interval) < 0.005
    # Induced drag: the lattice's is the near-field force on its bound legs,
    # ours the loading's in the Trefftz plane; measured 3.3 % (rectangular),
    # 0.5 % (tapered) and 4.2 % (swept) apart, the lattice's 0 to 3.4 %
    # outside our interval.
    assert v.cd == pytest.approx(cd, rel=0.05)
    assert outside(cd, v.cd_interval) < 0.04
    # No planar loading beats the elliptic one.
    assert v.e <= 1.0


def test_the_vortex_lattice_and_the_loadings_own_drag_close_in_as_the_lattice_is_refined():
    # On the rectangular wing the lattice's own near-field drag is below the
    # elliptic loading's at coarse lattices (its e above 1); the loading's
    # own drag comes down to it as strips are added.
    gaps = []
    for strips in (15, 30, 60):
        deck, cl, cd = vortex_lattice(1.0, 0.0, 0.0, strips=strips, chordwise=2)
        v = vortlin.loading_values(deck)
        assert v.e <= 1.0
        gaps.append(v.cd / cd - 1)
    assert gaps[0] > gaps[1] > gaps[2] > 0
    assert gaps[2] < 0.025


@pytest.mark.parametrize("name", ["elliptic", "tapered_twisted", "rolling"])
def test_a_checks_loading_is_the_decks_loading_values(name):
    deck = vortlin.read_deck(EXAMPLES / f"{name}.ccl")
    alone, checked = vortlin.loading_values(deck), vortlin.check(deck).loading
    assert type(alone) is type(checked)
    for key in ("cl", "cd", "e", "cd_elliptic", "cl_interval", "cd_interval", "tip_loaded", "trefftz",
                "series", "series_terms"):
        assert getattr(alone, key) == getattr(checked, key), key
