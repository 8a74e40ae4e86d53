"""vortlin.Wing: a straight wing's loading by the lifting-line equation, from
Python. Against closed forms (the elliptic wing), against a separate
collocation of the monoplane equation written here, against a real
vortex-lattice program nobody here wrote (AeroSandbox), and through
vortlin's own fit and check of the deck it makes."""

from __future__ import annotations

import concurrent.futures
import json
import math
import pickle
import subprocess

import numpy as np
import pytest

import vortlin
from conftest import BUILD, EXAMPLES

TAU = 2 * math.pi


def cosine_stations(half_span: float, count: int) -> np.ndarray:
    """Stations from the root (exactly 0) to the tip, crowded at the tip."""
    y = half_span * np.cos(np.linspace(math.pi / 2, 0.0, count))
    y[0] = 0.0
    return y


def tapered(span=12.0, root=2.0, tip=0.8, washout=0.0, **extra) -> vortlin.Wing:
    """A linearly tapered wing (with linear washout, degrees at the tip)."""
    return vortlin.Wing(span=span, y=[0.0, span / 2], chord=[root, tip], twist=[0.0, -washout], **extra)


def collocated(span, root, tip, washout, alpha, lift_slope, zero_lift_angle, harmonics):
    """The monoplane equation for a linearly tapered, linearly washed-out
    wing: odd harmonics collocated at as many angles of the half span,
    theta = k pi / (2 N). Returns CL, CDi and the loading."""
    n = 2 * np.arange(1, harmonics + 1) - 1
    theta = np.arange(1, harmonics + 1) * math.pi / (2 * harmonics)
    eta = np.cos(theta)
    chord = root + (tip - root) * eta
    sines = np.sin(np.outer(theta, n))
    mu = lift_slope * chord / (4 * span)
    system = sines * (mu[:, None] * n + np.sin(theta)[:, None])
    angle = np.radians(alpha - washout * eta - zero_lift_angle)
    coefficients = np.linalg.solve(system, mu * np.sin(theta) * angle)
    aspect_ratio = 2 * span / (root + tip)
    cl = math.pi * aspect_ratio * coefficients[0]
    cd = math.pi * aspect_ratio * float(np.sum(n * coefficients**2))

    def loading(y):
        t = np.arccos(np.clip(2 * np.abs(np.asarray(y)) / span, -1, 1))
        return 4 * span * np.sin(np.multiply.outer(t, n)) @ coefficients

    return cl, cd, loading


def monoplane(span, root, tip, washout, alpha, lift_slope=TAU, zero_lift_angle=0.0, harmonics=800):
    """A separate solution of the monoplane equation: the kink of the tables
    at the root makes the collocation converge as 1/N^2, so N and 2N are
    extrapolated (Richardson), to a few parts in a thousand million."""
    coarse, fine = (collocated(span, root, tip, washout, alpha, lift_slope, zero_lift_angle, n)
                    for n in (harmonics, 2 * harmonics))
    return ((4 * fine[0] - coarse[0]) / 3, (4 * fine[1] - coarse[1]) / 3,
            lambda y: (4 * fine[2](y) - coarse[2](y)) / 3)


# --- the tables a wing refuses -----------------------------------------------

GOOD = dict(span=10.0, y=[0.0, 2.5, 5.0], chord=[1.5, 1.2, 0.9])

# Each case and what its message must say: the fault, and where it is
# (the station counted from 1, its y), as a user reads it.
BAD_TABLES = {
    "stations not increasing": (dict(y=[0.0, 3.0, 2.5, 5.0], chord=1.0),
                                r"increase: station 3, y = 2\.5 comes after y = 3$"),
    "a station three times": (dict(y=[0.0, 2.5, 2.5, 2.5, 5.0], chord=1.0), r"y = 2\.5 is given more than twice"),
    "one station": (dict(y=[0.0], chord=[1.0]), r"at least two stations \(it has 1\)"),
    "no station": (dict(y=[], chord=[]), r"at least two stations \(it has 0\)"),
    "a chord of zero inside the span": (dict(chord=[1.5, 0.0, 0.9]),
                                        r"chord must be positive .*\(station 2, y = 2\.5, chord 0\)"),
    "a negative chord": (dict(chord=[-1.5, 1.2, 0.9]), r"chord must be .*station 1, y = 0, chord -1\.5"),
    "a span of zero": (dict(span=0.0), r"span must be a positive number \(it is 0\)"),
    "a negative span": (dict(span=-10.0), r"span must be a positive number \(it is -10\)"),
    "a span that is not a number": (dict(span=math.nan), r"span must be a positive number \(it is nan\)"),
    "a twist that is not a number": (dict(twist=[0.0, math.nan, 0.0]),
                                     r"twist is not a finite number at station 2, y = 2\.5 \(nan\)"),
    "an infinite chord": (dict(chord=[1.5, math.inf, 0.9]), r"chord is not a finite number at station 2"),
    "an infinite station": (dict(y=[0.0, 2.5, math.inf]), r"station 3 is not a finite number \(inf\)"),
    "a lift slope that is not a number": (dict(lift_slope=math.nan),
                                          r"lift slope is not a finite number at station 1"),
    "a lift slope of zero": (dict(lift_slope=[6.0, 0.0, 6.0]), r"lift slope must be positive \(station 2"),
    "a zero-lift angle that is infinite": (dict(zero_lift_angle=[0.0, 0.0, -math.inf]),
                                           r"zero-lift angle is not a finite number at station 3, y = 5"),
    "a chord table of another length": (dict(chord=[1.5, 0.9]), r"chord table has 2 values for 3 stations"),
    "a twist table of another length": (dict(twist=[0.0, 1.0, 2.0, 3.0]), r"twist table has 4 values for 3 stations"),
    "a control's table of another length": (dict(controls={"flap": [-0.5, 0.0]}),
                                            r"'flap' table has 2 values for 3 stations"),
    "a station beyond the tip": (dict(y=[0.0, 2.5, 6.0]), r"end at the tip, y = span/2 = 5 \(the last is y = 6\)"),
    "a symmetric wing not from the root": (dict(y=[-5.0, 0.0, 5.0]), r"start at the root"),
    "an asymmetric wing short of a tip": (dict(y=[-4.0, 0.0, 5.0], symmetric=False), r"from tip to tip"),
}


@pytest.mark.parametrize("case", list(BAD_TABLES))
def test_a_wing_that_is_not_sound_is_refused_with_what_is_wrong(case):
    changes, message = BAD_TABLES[case]
    with pytest.raises(ValueError, match=message):
        vortlin.Wing(**{**GOOD, **changes})


@pytest.mark.parametrize("name, table", [("chord", [[1.0, 1.0, 1.0]]), ("twist", np.zeros((3, 1))),
                                         ("y", [[0.0, 5.0]])])
def test_a_table_of_more_than_one_dimension_is_refused(name, table):
    with pytest.raises(ValueError, match=name):
        vortlin.Wing(**{**GOOD, name: table})


def test_the_wing_keeps_its_own_tables_and_they_cannot_be_changed():
    chord = np.array([1.5, 1.2, 0.9])
    wing = vortlin.Wing(**{**GOOD, "chord": chord})
    before = wing.solve(4.0)
    chord[1] = 5.0  # the caller's array is not the wing's
    assert wing.chord[1] == 1.2 and wing.solve(4.0).cl == before.cl
    with pytest.raises(ValueError):
        wing.chord[1] = 5.0
    # A refused wing leaves the arrays it was given as they were.
    y = np.array([0.0, 3.0, 2.0])
    with pytest.raises(ValueError):
        vortlin.Wing(span=10.0, y=y, chord=chord)
    assert y.tolist() == [0.0, 3.0, 2.0] and chord.tolist() == [1.5, 5.0, 0.9]


# --- what the solution holds -------------------------------------------------


def test_a_number_is_a_constant_table():
    stations = [0.0, 1.0, 2.5, 5.0]
    constant = vortlin.Wing(span=10.0, y=stations, chord=1.4, twist=-1.0, lift_slope=5.9,
                            zero_lift_angle=-2.0)
    tabled = vortlin.Wing(span=10.0, y=stations, chord=[1.4] * 4, twist=[-1.0] * 4,
                          lift_slope=[5.9] * 4, zero_lift_angle=[-2.0] * 4)
    assert constant.chord.tolist() == [1.4] * 4
    a, b = constant.solve(3.0), tabled.solve(3.0)
    assert (a.cl, a.cd, a.e) == (b.cl, b.cd, b.e)
    assert a.coefficients.tobytes() == b.coefficients.tobytes()


# Wings whose CL and CDi the separate collocation above gives: taper, washout,
# the section's lift slope and zero-lift angle each mapped in its units.
MONOPLANE_WINGS = {
    "rectangular AR 8": dict(span=8.0, root=1.0, tip=1.0, washout=0.0),
    "tapered 0.4 with 3 deg washout": dict(span=12.0, root=2.0, tip=0.8, washout=3.0),
    "tapered, cambered sections of slope 5.7": dict(span=10.0, root=1.6, tip=0.8, washout=2.0,
                                                    lift_slope=5.7, zero_lift_angle=-2.5),
}


@pytest.mark.parametrize("name", list(MONOPLANE_WINGS))
@pytest.mark.parametrize("alpha", [-2.0, 5.0])
def test_the_solution_is_the_monoplane_equations(name, alpha):
    p = MONOPLANE_WINGS[name]
    wing = vortlin.Wing(span=p["span"], y=[0.0, p["span"] / 2], chord=[p["root"], p["tip"]],
                        twist=[0.0, -p["washout"]], lift_slope=p.get("lift_slope", TAU),
                        zero_lift_angle=p.get("zero_lift_angle", 0.0))
    cl, cd, loading = monoplane(alpha=alpha, **p)
    s = wing.solve(alpha)
    # Both converged to a few parts in ten million.
    assert s.cl == pytest.approx(cl, rel=1e-6, abs=1e-8)
    assert s.cd == pytest.approx(cd, rel=1e-6)
    assert s.e == pytest.approx(cl * cl / (math.pi * wing.aspect_ratio * cd), rel=1e-6)
    y = np.linspace(0.1, 0.95, 9) * p["span"] / 2
    assert s.loading(y) == pytest.approx(loading(y), rel=1e-6, abs=1e-7 * p["root"])
    chord = np.interp(y, [0.0, p["span"] / 2], [p["root"], p["tip"]])
    assert s.section_cl(y) == pytest.approx(loading(y) / chord, rel=1e-6, abs=1e-7)
    assert wing.area == pytest.approx((p["root"] + p["tip"]) / 2 * p["span"], rel=1e-12)


def elliptic_wing(span=10.0, root=1.2, stations=401, **extra) -> vortlin.Wing:
    y = cosine_stations(span / 2, stations)
    return vortlin.Wing(span=span, y=y, chord=root * np.sqrt(np.clip(1 - (2 * y / span) ** 2, 0, 1)),
                        **extra)


@pytest.mark.parametrize("lift_slope", [TAU, 5.5])
def test_the_elliptic_wing_has_the_elliptic_loading(lift_slope):
    span, root = 10.0, 1.2
    wing = elliptic_wing(span, root, lift_slope=lift_slope)
    aspect_ratio = span**2 / (math.pi * span * root / 4)
    slope = lift_slope / (1 + lift_slope / (math.pi * aspect_ratio))
    # The table is the ellipse linear between 401 stations: its area is the
    # ellipse's to 3e-6, its lift slope and loading to a few parts in a
    # million, its span efficiency 1 to 1e-9.
    assert wing.aspect_ratio == pytest.approx(aspect_ratio, rel=1e-5)
    assert wing.cl_alpha == pytest.approx(slope, rel=5e-6)
    s = wing.solve(4.0)
    assert s.cl == pytest.approx(slope * math.radians(4.0), rel=5e-6)
    assert s.e == pytest.approx(1.0, abs=1e-8)
    # The section cl is the wing's CL everywhere, and the down-wash the same
    # at every station: CL / (pi AR) radians, given in degrees.
    y = np.linspace(-4.5, 4.5, 7)
    assert s.section_cl(y) == pytest.approx(np.full(7, s.cl), rel=1e-5)
    assert s.induced_angle(y) == pytest.approx(np.full(7, math.degrees(s.cl / (math.pi * aspect_ratio))),
                                               rel=1e-4)
    assert s.loading(y) == pytest.approx(s.cl * root * np.sqrt(1 - (2 * y / span) ** 2), rel=2e-5)
    assert s.coefficients[0] == pytest.approx(s.cl / (math.pi * wing.aspect_ratio), rel=1e-12)


def test_the_wings_zero_lift_angle_and_lift_slope_are_those_of_its_solutions():
    wing = tapered(washout=3.0, zero_lift_angle=-1.5)
    zero = wing.solve(wing.alpha_zero_lift)
    assert abs(zero.cl) < 1e-12
    # Washout lowers the tip: the wing's zero lift needs a higher root angle
    # than the sections' -1.5 deg.
    assert -1.5 < wing.alpha_zero_lift < 0.0
    s = wing.solve([2.0, 6.0])
    assert (s.cl[1] - s.cl[0]) / math.radians(4.0) == pytest.approx(wing.cl_alpha, rel=1e-9)
    assert (s.cl_alpha, s.alpha_zero_lift) == (wing.cl_alpha, wing.alpha_zero_lift)


def test_angles_of_any_shape_give_arrays_of_that_shape_each_its_own_solve():
    wing = tapered(washout=2.0)
    alphas = np.array([[-3.0, 0.0, 2.5], [5.0, 8.0, 12.0]])
    many = wing.solve(alphas)
    assert many.cl.shape == many.cd.shape == many.e.shape == alphas.shape == many.shape
    assert many.coefficients.shape == alphas.shape + (wing.solve(1.0).coefficients.size,)
    y = np.array([0.5, 3.0, 5.5, 5.9])
    loads = many.loading(y)
    assert loads.shape == alphas.shape + y.shape
    for index in np.ndindex(alphas.shape):
        one = wing.solve(float(alphas[index]))
        assert isinstance(one.cl, float) and isinstance(one.cd, float)
        # Every angle is the same sum of the wing's solved columns: to the bit.
        assert (one.cl, one.cd, one.e) == (many.cl[index], many.cd[index], many.e[index])
        assert one.coefficients.tobytes() == many.coefficients[index].tobytes()
        assert one.loading(y).tobytes() == loads[index].tobytes()
        part = many[index]
        assert (part.alpha, part.cl, part.cd) == (alphas[index], many.cl[index], many.cd[index])
    # A solution does not change.
    for array in (many.cl, many.cd, many.e, many.coefficients, many.alpha, many[1].coefficients):
        with pytest.raises(ValueError):
            array[(0,) * array.ndim] = 1.0
    # No angles give empty arrays, with the series' terms.
    none = wing.solve(np.zeros((0, 2)))
    assert none.cl.shape == (0, 2) and none.coefficients.shape == (0, 2, many.coefficients.shape[-1])
    assert none.loading(y).shape == (0, 2, 4)
    # A scalar station gives a scalar, an angle array a row of them.
    assert np.ndim(wing.solve(5.0).loading(1.0)) == 0
    assert many[0].loading(1.0).shape == (3,)


def test_the_loading_is_linear_in_the_angle():
    wing = tapered(washout=3.0)
    a, b, c = wing.solve([1.0, 4.0, 7.0]).coefficients
    assert b == pytest.approx((a + c) / 2, rel=1e-10, abs=1e-15)


def test_a_symmetric_wing_is_its_own_mirror():
    half = tapered(washout=2.0)
    whole = vortlin.Wing(span=12.0, y=[-6.0, 0.0, 6.0], chord=[0.8, 2.0, 0.8],
                         twist=[-2.0, 0.0, -2.0], symmetric=False)
    a, b = half.solve(5.0), whole.solve(5.0)
    assert a.cl == pytest.approx(b.cl, rel=1e-5) and a.cd == pytest.approx(b.cd, rel=1e-5)
    y = np.array([1.0, 3.0, 5.5])
    assert a.loading(-y) == pytest.approx(a.loading(y), rel=1e-12)
    assert b.loading(-y) == pytest.approx(b.loading(y), rel=1e-6)
    assert a.loading(y) == pytest.approx(b.loading(y), rel=1e-5)
    assert a.rolling_moment == 0.0 and b.rolling_moment == pytest.approx(0.0, abs=1e-8)
    # Odd harmonics for the half span, all of them for the whole.
    assert a.harmonics[:3].tolist() == [1, 3, 5] and b.harmonics[:3].tolist() == [1, 2, 3]


def test_the_signs_of_the_span_the_twist_and_an_aileron():
    # +y is the right wing; twist is nose up; an aileron down on the right
    # (its zero-lift angle falls) lifts the right wing more, which rolls the
    # wing left: the rolling moment, positive right wing down, is negative.
    y = [-6.0, -3.0, -3.0, 0.0, 3.0, 3.0, 6.0]
    right_aileron = [0.0, 0.0, 0.0, 0.0, 0.0, -0.5, -0.5]
    wing = vortlin.Wing(span=12.0, y=y, chord=1.5, symmetric=False,
                        controls={"aileron": right_aileron})
    level = wing.solve(4.0)
    rolled = wing.solve(4.0, deflections={"aileron": 10.0})
    assert rolled.loading(4.5) > level.loading(4.5) == pytest.approx(level.loading(-4.5), rel=1e-9)
    assert rolled.loading(4.5) > rolled.loading(-4.5)
    assert rolled.rolling_moment < 0.0
    assert level.rolling_moment == pytest.approx(0.0, abs=1e-12)
    assert rolled.deflections == {"aileron": 10.0}
    twisted_up = vortlin.Wing(span=12.0, y=[0.0, 6.0], chord=1.5, twist=[0.0, 3.0])
    assert twisted_up.solve(4.0).cl > level.cl
    # The down-wash of a lifting wing is positive.
    assert level.induced_angle(0.0) > 0.0


def test_the_rolling_moment_is_the_second_harmonics():
    # -(1 / (area span)) times the integral of ccl y dy over the span: with
    # y = (span/2) cos(theta), only sin(2 theta) is left, and the moment is
    # -pi AR coeff(2) / 4.
    s = solution_of("asymmetric, an aileron deflected")
    assert s.harmonics[1] == 2
    assert s.rolling_moment == pytest.approx(-math.pi * s.wing.aspect_ratio * s.coefficients[1] / 4, rel=1e-9)
    theta = np.linspace(0.0, math.pi, 801)
    y = s.wing.span / 2 * np.cos(theta)
    integrand = s.loading(y) * y * s.wing.span / 2 * np.sin(theta)
    moment = float(np.sum((integrand[1:] + integrand[:-1]) / 2 * np.diff(theta)))
    # The trapezoidal rule over the loading's kinks at the ailerons' edges.
    assert s.rolling_moment == pytest.approx(-moment / (s.wing.area * s.wing.span), rel=1e-4)


def test_deflections_broadcast_with_the_angles_and_unknown_controls_are_refused():
    flap = [0.0, 0.0, -0.6, -0.6, 0.0, 0.0]
    wing = vortlin.Wing(span=12.0, y=[0.0, 1.0, 1.0, 3.0, 3.0, 6.0], chord=1.5,
                        controls={"flap": flap})
    many = wing.solve([0.0, 5.0], deflections={"flap": [[0.0], [10.0]]})
    assert many.shape == (2, 2)
    assert many.cl[1, 0] == pytest.approx(wing.solve(0.0, deflections={"flap": 10.0}).cl, rel=1e-12)
    assert many.cl[1, 0] > many.cl[0, 0]
    with pytest.raises(ValueError, match="aileron"):
        wing.solve(5.0, deflections={"aileron": 1.0})
    with pytest.raises(ValueError):
        wing.solve([1.0, 2.0, 3.0], deflections={"flap": [1.0, 2.0]})


@pytest.mark.parametrize("name", ["tapered, washed out", "an inboard flap", "asymmetric, an aileron deflected"])
def test_the_loading_and_induced_angle_are_the_solutions_own_series(name):
    wing = DECK_WINGS[name]()
    deflections = {"aileron": [[-6.0], [3.0]]} if wing.controls else None
    many = wing.solve([2.0, 7.0], deflections=deflections)
    y = np.linspace(-5.97, 5.97, 41)
    theta = np.arccos(2 * y / wing.span)
    sines = np.sin(np.multiply.outer(theta, many.harmonics))
    for index in np.ndindex(many.shape):
        s = many[index]
        series = vortlin.series_loading(s.coefficients, wing.span, y, symmetric=wing.symmetric)
        assert s.loading(y) == pytest.approx(series, rel=1e-12, abs=1e-14)
        induced = np.degrees(sines @ (many.harmonics * s.coefficients) / np.sin(theta))
        assert s.induced_angle(y) == pytest.approx(induced, rel=1e-11, abs=1e-13)


def test_the_loading_beyond_the_tips_is_not_a_number():
    s = tapered().solve(5.0)
    values = [s.loading([6.5, -6.5]), s.section_cl(7.0), s.induced_angle(-6.01)]
    assert all(np.all(np.isnan(v)) for v in values)
    assert s.loading(6.0) == 0.0 and s.loading(-6.0) == 0.0


def test_the_points_asked_for_are_the_systems():
    assert tapered(points=100).points == 100
    for points in (0, -4):
        with pytest.raises(ValueError, match="points"):
            tapered(points=points)


def test_threads_solving_one_wing_at_once_get_what_one_thread_gets():
    wing = tapered(washout=3.0)
    alphas = np.linspace(-4.0, 12.0, 64)
    alone = [wing.solve(a) for a in alphas]
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        together = list(pool.map(wing.solve, alphas))
    assert [fingerprint(s).tobytes() for s in together] == [fingerprint(s).tobytes() for s in alone]


@pytest.mark.parametrize("washout", [0.0, 3.0])
def test_the_stall_is_where_a_section_first_reaches_its_cl_max(washout):
    wing = tapered(washout=washout)
    y, alpha, cl = wing.stall(1.3)
    s = wing.solve(alpha)
    assert s.section_cl(y) == pytest.approx(1.3, rel=1e-6)
    assert s.cl == pytest.approx(cl, rel=1e-9)
    span = np.linspace(-5.999, 5.999, 2401)
    assert np.max(s.section_cl(span)) <= 1.3 * (1 + 1e-6)
    assert 0.0 < y < 6.0


def test_a_tapered_wing_stalls_outboard_and_washout_moves_it_in():
    plain, washed = tapered().stall(1.3), tapered(washout=4.0).stall(1.3)
    assert 0.5 < plain[0] / 6.0 < 0.7 and washed[0] < plain[0]
    assert washed[1] > plain[1]  # and later


# --- pickling and pools ------------------------------------------------------


def fingerprint(s: vortlin.WingSolution) -> np.ndarray:
    return np.concatenate([np.ravel(s.cl), np.ravel(s.cd), np.ravel(s.coefficients),
                           np.ravel(s.loading(np.array([0.5, 2.0, 5.5])))])


def same_solutions(these, those) -> bool:
    """The same to rounding: a process of its own factorises the wing again,
    and LAPACK's threads there may sum in another order."""
    return len(these) == len(those) and all(
        np.allclose(fingerprint(a), fingerprint(b), rtol=1e-12, atol=1e-17) for a, b in zip(these, those))


def test_a_wing_and_its_solutions_pickle():
    wing = tapered(washout=3.0, controls={"flap": [-0.5, 0.0]})
    back = pickle.loads(pickle.dumps(wing))
    assert type(back) is vortlin.Wing and repr(back) == repr(wing)
    for name in ("y", "chord", "twist", "lift_slope", "zero_lift_angle"):
        assert getattr(back, name).tobytes() == getattr(wing, name).tobytes()
    assert back.controls["flap"].tolist() == [-0.5, 0.0]
    for solution in (wing.solve(5.0), wing.solve([1.0, 2.0]), wing.solve(2.0, deflections={"flap": 4.0})):
        again = pickle.loads(pickle.dumps(solution))
        assert fingerprint(again).tobytes() == fingerprint(solution).tobytes()
        assert again.deflections.keys() == solution.deflections.keys()


def test_an_unpickled_solution_solves_nothing_until_a_loading_is_asked_of_it():
    solution = tapered(washout=3.0).solve([2.0, 5.0])
    back = pickle.loads(pickle.dumps(solution))
    assert back.wing._core is None  # its figures are read as they were sent
    assert (back.wing.area, back.wing.cl_alpha, back.wing.alpha_zero_lift, back.wing.points) == (
        solution.wing.area, solution.wing.cl_alpha, solution.wing.alpha_zero_lift, solution.wing.points)
    assert back.cl.tobytes() == solution.cl.tobytes()
    assert back.loading(3.0).tobytes() == solution.loading(3.0).tobytes()
    assert back.wing._core is not None
    # Threads asking at once solve it once.
    again = pickle.loads(pickle.dumps(solution.wing))
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        cores = set(pool.map(lambda _: id(again._system), range(16)))
    assert len(cores) == 1


def test_a_process_pool_solves_as_the_caller_does():
    wing = tapered(washout=3.0)
    alphas = [0.0, 2.0, 5.0, 9.0]
    with concurrent.futures.ProcessPoolExecutor(max_workers=2) as pool:
        solved = list(pool.map(wing.solve, alphas))
    assert same_solutions(solved, [wing.solve(a) for a in alphas])


def test_a_dask_cluster_solves_and_makes_decks_as_the_caller_does():
    distributed = pytest.importorskip("distributed")
    wing = tapered(washout=3.0)
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  host="127.0.0.1", dashboard_address=":0") as cluster, \
            distributed.Client(cluster, timeout="30s") as client:
        solved = client.gather(client.map(wing.solve, [1.0, 5.0]))
        decks = client.gather(client.map(vortlin.WingSolution.deck, solved))
    assert same_solutions(solved, [wing.solve(a) for a in (1.0, 5.0)])
    assert [repr(d) for d in decks] == [repr(wing.solve(a).deck()) for a in (1.0, 5.0)]
    # Pure calls on the same wing share a key; another wing has its own.
    tokenize = pytest.importorskip("dask").base.tokenize
    assert tokenize(wing) == tokenize(tapered(washout=3.0)) != tokenize(tapered(washout=2.0))


# --- the deck for vortlin ----------------------------------------------------

DECK_WINGS = {
    "rectangular AR 6": lambda: vortlin.Wing(span=9.0, y=[0.0, 4.5], chord=1.5),
    "tapered, washed out": lambda: tapered(washout=3.0),
    "elliptic": lambda: elliptic_wing(stations=101),
    "an inboard flap": lambda: vortlin.Wing(span=12.0, y=[0.0, 2.4, 2.4, 6.0], chord=[2.0, 1.76, 1.76, 0.8],
                                            zero_lift_angle=[-4.0, -4.0, 0.0, 0.0]),
    "asymmetric, an aileron deflected": lambda: vortlin.Wing(
        span=12.0, y=[-6.0, -4.0, -4.0, 4.0, 4.0, 6.0], chord=[0.8, 1.2, 1.2, 1.2, 1.2, 0.8],
        symmetric=False, controls={"aileron": [0.5, 0.5, 0.0, 0.0, -0.5, -0.5]}),
}


def solution_of(name: str) -> vortlin.WingSolution:
    wing = DECK_WINGS[name]()
    return wing.solve(5.0, deflections={"aileron": 8.0} if wing.controls else None)


@pytest.mark.parametrize("name", list(DECK_WINGS))
def test_vortlins_fit_of_the_deck_gives_the_solutions_lift_and_drag_and_the_check_agrees(name):
    s = solution_of(name)
    deck = s.deck()
    assert deck.symmetric == s.wing.symmetric
    assert float(deck.span) == pytest.approx(s.wing.span, rel=1e-7)
    assert float(deck.sref) == pytest.approx(s.wing.area, rel=1e-6)
    fit = vortlin.fit(deck)
    assert float(fit.cl) == pytest.approx(s.cl, rel=1e-3)
    assert float(fit.cd) == pytest.approx(s.cd, rel=5e-3)
    check = vortlin.check(deck)
    assert check.agree, check.verdict
    own = vortlin.loading_values(deck)
    assert own.cl == pytest.approx(s.cl, rel=1e-3) and own.cd == pytest.approx(s.cd, rel=5e-3)
    assert own.cd_interval[0] <= s.cd * 1.001 and s.cd * 0.999 <= own.cd_interval[1]
    # The deck's loads are the solution's at its stations, to float32.
    assert np.asarray(deck.ccl) == pytest.approx(s.loading(np.asarray(deck.y, dtype=np.float64)),
                                                 rel=1e-6, abs=1e-7)


@pytest.mark.parametrize("stations, terms", [(24, None), (30, 30), (12, 40)])
def test_a_deck_of_the_stations_and_terms_asked_for(stations, terms):
    s = tapered(washout=3.0).solve(5.0)
    deck = s.deck(stations, terms)
    assert deck.points == stations
    assert deck.terms == (terms if terms is not None else deck.terms)
    assert np.all(np.diff(np.asarray(deck.y)) > 0) and 0 < deck.y[0] and deck.y[-1] < 6.0


def test_a_deck_is_of_one_angle_and_of_stations_and_terms_that_exist():
    s = tapered().solve([2.0, 5.0])
    with pytest.raises(ValueError, match=r"solution\[k\]"):
        s.deck()
    assert s[1].deck().points > 0
    with pytest.raises(ValueError, match="stations"):
        s[0].deck(stations=0)
    with pytest.raises(ValueError, match="terms"):
        s[0].deck(terms=-3)
    # The title is one deck line, as Deck() takes it.
    with pytest.raises(ValueError, match="one line"):
        s[0].deck(title="two\nlines")
    with pytest.raises(ValueError, match="a deck line holds"):
        s[0].deck(title="x" * 200)


# --- a real peer: AeroSandbox's vortex-lattice method ------------------------
#
# The lattice puts the wing's vortices on its camber surface (a flat plate
# here: a NACA 0012's camber line, so a0 is 2 pi in effect), with six panels
# a chord and 40 strips a half span, and gives CL from its bound legs; its
# strip loads ccl = 2 Gamma / V go through the loading's own values for the
# induced drag in the Trefftz plane. Lifting-line theory puts the vortex on
# a line at the quarter chord: the two agree as the aspect ratio grows, and
# on these wings (AR 8 to 12, no sweep) differ by what the chordwise extent
# does, measured here at 4 and 8 deg:
# - CL: the lattice's is 2.9 % (AR 12) to 5.1 % (AR 8) below, 0.35/AR to
#   0.41/AR; held to between 0 and 0.5/AR below.
# - the induced drag at the lattice's own lift, CL^2 / (pi AR e) with the
#   line's span efficiency: the lattice's is 1.9 to 2.9 % below on the
#   rectangular wings (the line overloads their tips), within 0.5 % on the
#   tapered one; held to 4 %.
# - the washed-out wing's zero-lift angle: 1.1 % apart; held to 2 %.

VELOCITY = 10.0


def vortex_lattice(span, root, tip, washout, alpha):
    asb = pytest.importorskip("aerosandbox", reason="the peer extra (aerosandbox) is not installed")
    import aerosandbox.numpy as anp

    sections = [asb.WingXSec(xyz_le=[0, 0, 0], chord=root, airfoil=asb.Airfoil("naca0012")),
                asb.WingXSec(xyz_le=[(root - tip) / 4, span / 2, 0], chord=tip, twist=-washout,
                             airfoil=asb.Airfoil("naca0012"))]
    plane = asb.Airplane(wings=[asb.Wing(symmetric=True, xsecs=sections)])
    vlm = asb.VortexLatticeMethod(airplane=plane, op_point=asb.OperatingPoint(velocity=VELOCITY, alpha=alpha),
                                  spanwise_resolution=40, chordwise_resolution=6,
                                  spanwise_spacing_function=anp.cosspace)
    result = vlm.run()
    circulation = np.asarray(vlm.vortex_strengths).reshape(-1, 6).sum(axis=1)
    y = np.asarray(vlm.vortex_centers[:, 1]).reshape(-1, 6).mean(axis=1)
    right = y > 0
    loading = vortlin.loading_values(dict(y=y[right], ccl=2 * circulation[right] / VELOCITY,
                                          span=float(plane.b_ref), sref=float(plane.s_ref)))
    return float(result["CL"]), loading


PEER_WINGS = {
    "rectangular AR 8": (8.0, 1.0, 1.0, 0.0),
    "rectangular AR 10": (10.0, 1.0, 1.0, 0.0),
    "rectangular AR 12": (12.0, 1.0, 1.0, 0.0),
    "tapered 0.4, AR 8.6": (12.0, 2.0, 0.8, 0.0),
    "tapered 0.4, 3 deg washout": (12.0, 2.0, 0.8, 3.0),
}


@pytest.mark.parametrize("name", list(PEER_WINGS))
@pytest.mark.parametrize("alpha", [4.0, 8.0])
def test_a_vortex_lattice_program_gives_the_same_lift_and_induced_drag(name, alpha):
    span, root, tip, washout = PEER_WINGS[name]
    cl, loading = vortex_lattice(span, root, tip, washout, alpha)
    s = tapered(span, root, tip, washout).solve(alpha)
    aspect_ratio = s.wing.aspect_ratio
    assert 0.0 < 1.0 - cl / s.cl < 0.5 / aspect_ratio
    assert loading.cd == pytest.approx(cl**2 / (math.pi * aspect_ratio * s.e), rel=0.04)


def test_a_vortex_lattice_program_gives_the_washed_out_wings_zero_lift_angle():
    span, root, tip, washout = PEER_WINGS["tapered 0.4, 3 deg washout"]
    (low, _), (high, _) = (vortex_lattice(span, root, tip, washout, a) for a in (2.0, 5.0))
    zero_lift = 2.0 - low * 3.0 / (high - low)
    assert tapered(span, root, tip, washout).alpha_zero_lift == pytest.approx(zero_lift, rel=0.02)


@pytest.mark.parametrize("name", ["tapered, washed out", "asymmetric, an aileron deflected"])
def test_a_written_deck_reads_back_as_the_same_deck(name, tmp_path):
    deck = solution_of(name).deck(title=f"The wing {name}")
    path = tmp_path / "a wing's deck.ccl"
    deck.write(path)
    back = vortlin.read_deck(path)
    assert path.read_text() == deck.text()
    assert np.asarray(back.y).tobytes() == np.asarray(deck.y).tobytes()
    assert np.asarray(back.ccl).tobytes() == np.asarray(deck.ccl).tobytes()
    assert (back.span, back.sref, back.terms, back.symmetric, back.title) == (
        deck.span, deck.sref, deck.terms, deck.symmetric, f"The wing {name}")


def test_vortlin_reports_the_lift_and_drag_of_the_wings_deck(run_vortlin, tmp_path):
    # The separate collocation gives this wing CL 0.3281477 and CDi 0.0043608
    # at 5 deg (examples/python/spacing_decks.py: 0.328151, 0.0043609 at 200
    # harmonics), and vortlin's fit on 40 cosine-spaced stations gives them in
    # every printed digit (the guide's taper_cos40 deck, the same loading).
    deck = tapered(washout=3.0).solve(5.0).deck(40, title="Taper 0.4, 3 deg washout, at 5 deg")
    deck.write(tmp_path / "tapered.ccl")
    run = run_vortlin(tmp_path / "tapered.ccl")
    assert run.status == 0
    assert run.report.split(b"\r\n")[-3:] == [b"  CL=  0.32815   CD=  0.00436",
                                              b"CD from the simple function=  0.00436", b""]


# --- the same wing through vortlin-wing --------------------------------------
#
# The program reads a wing file and the package takes tables: the example
# wings given here as the tables they stand for (a control's edges as
# stations given twice, its effectiveness tau as -tau degrees of zero-lift
# angle a degree) give the same solution through both.

EXAMPLE_WINGS = {
    "rectangular": (dict(span=9.0, y=[0.0, 4.5], chord=1.5), {}, [5.0]),
    "tapered": (dict(span=12.0, y=[0.0, 6.0], chord=[2.0, 1.0], twist=[0.0, -2.0], lift_slope=6.0,
                     zero_lift_angle=-2.0), {}, [0.0, 5.0, 10.0]),
    "flap": (dict(span=10.0, y=[0.0, 2.5, 2.5, 5.0], chord=1.25,
                  controls={"flap": [-0.5, -0.5, 0.0, 0.0]}), {"flap": 10.0}, [0.0, 5.0]),
    "aileron": (dict(span=12.0, y=[-6.0, -4.8, -4.8, 0.0, 4.8, 4.8, 6.0],
                     chord=[1.0, 1.2, 1.2, 2.0, 1.2, 1.2, 1.0], symmetric=False,
                     controls={"left aileron": [-0.45, -0.45, 0, 0, 0, 0, 0],
                               "right aileron": [0, 0, 0, 0, 0, -0.45, -0.45]}),
                {"left aileron": 10.0, "right aileron": -10.0}, [4.0]),
}


@pytest.mark.parametrize("name", list(EXAMPLE_WINGS))
def test_the_program_and_the_package_solve_the_example_wings_alike(name, tmp_path):
    program = BUILD / "src" / "wingtool" / "vortlin-wing"
    if not program.is_file():
        pytest.fail(f"{program} is missing: build it first (cmake --workflow --preset default)")
    done = subprocess.run([str(program), str(EXAMPLES / "wings" / f"{name}.toml"), "--json"],
                          capture_output=True, text=True, timeout=60, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    table = json.loads(done.stdout)
    tables, deflections, alphas = EXAMPLE_WINGS[name]
    wing = vortlin.Wing(**tables)
    solved = wing.solve(alphas, deflections=deflections)
    assert (table["area"], table["aspect_ratio"]) == pytest.approx((wing.area, wing.aspect_ratio), rel=1e-12)
    assert table["cl_alpha"] == pytest.approx(wing.cl_alpha, rel=1e-12)
    assert table["alpha_zero_lift"] == pytest.approx(wing.alpha_zero_lift, rel=1e-12, abs=1e-12)
    assert [a["alpha"] for a in table["angles"]] == alphas
    for k, angle in enumerate(table["angles"]):
        assert angle["cl"] == pytest.approx(solved.cl[k], rel=1e-12)
        assert angle["cdi"] == pytest.approx(solved.cd[k], rel=1e-12)
        assert angle["rolling_moment"] == pytest.approx(solved.rolling_moment[k], rel=1e-12, abs=1e-15)
