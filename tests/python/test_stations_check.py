"""The checks of many loadings at the same stations (Stations.check) against
check() of each loading's deck, row by row; their errors, threads and
pickling."""

from __future__ import annotations

import math
import pickle

import numpy as np
import pytest

import vortlin


def cosine_stations(points: int, symmetric: bool, terms=None, near_tip=False) -> vortlin.Stations:
    """Cosine-spaced stations on a span of 12; near_tip moves the outermost to
    a sixtieth of a thousandth of the half span from the tip, where the
    report's series bends and rows stop agreeing."""
    theta = (np.arange(points) + 0.5) * np.pi / (2 * points if symmetric else points)
    y = 6.0 * np.cos(theta)
    if near_tip:
        y[0] = 5.9999
    return vortlin.Stations(y, span=12.0, sref=14.0, symmetric=symmetric, terms=terms)


def loadings(stations: vortlin.Stations) -> np.ndarray:
    """Rows the verdict treats differently: an elliptic loading, one with a
    spike, one that alternates, a step, a constant load and a loaded tip."""
    eta = np.asarray(stations.y, dtype=np.float64) / 6.0
    elliptic = np.sqrt(np.maximum(1.0 - eta**2, 0.0))
    spike = elliptic.copy()
    spike[len(eta) // 2] += 1.0
    rows = [elliptic, 0.5 * elliptic, spike, elliptic * (1 + 0.2 * (-1.0) ** np.arange(len(eta))),
            np.where(np.abs(eta) < 0.5, 1.0, 0.2), np.ones_like(eta), elliptic + 0.5]
    return np.stack(rows)


def deck_of(stations: vortlin.Stations, loading) -> vortlin.Deck:
    return vortlin.Deck(stations.y, loading, span=stations.span, sref=stations.sref,
                        symmetric=stations.symmetric, terms=stations.terms)


def same(a, b) -> bool:
    """Equal bits as floats, NaN equal to NaN."""
    return (math.isnan(a) and math.isnan(b)) or a == b


def assert_row_is_the_check(row: vortlin.CheckRow, check: vortlin.Check, where: str) -> None:
    loading = check.loading
    pairs = [("cl", row.cl, check.single.cl), ("cd", row.cd, check.single.cd),
             ("loading_cl", row.loading_cl, loading.cl), ("loading_cd", row.loading_cd, loading.cd),
             ("loading_e", row.loading_e, loading.e),
             ("largest_residual", row.largest_residual, check.single.largest_residual),
             ("exact_cl", row.exact_cl, check.double.cl), ("exact_cd", row.exact_cd, check.double.cd)]
    pairs += [(f"loading_cl_interval[{i}]", row.loading_cl_interval[i], loading.cl_interval[i])
              for i in range(2)]
    pairs += [(f"loading_cd_interval[{i}]", row.loading_cd_interval[i], loading.cd_interval[i])
              for i in range(2)]
    for name, mine, theirs in pairs:
        assert same(float(mine), float(theirs)), (where, name, mine, theirs)
    assert np.float32(row.cl).tobytes() == np.float32(check.single.cl).tobytes(), where
    assert row.tip_loaded == loading.tip_loaded, where
    assert row.certified == check.double.certified, where
    assert row.agree == check.agree, where
    assert row.verdict == check.verdict, where
    assert row.reasons == tuple(r["kind"] for r in check.reasons), where


CASES = [
    # stations, and the rows expected to agree
    (dict(points=40, symmetric=True), None),
    (dict(points=41, symmetric=False), None),
    (dict(points=40, symmetric=True, near_tip=True), [True, True, False, False, False, False, False]),
    (dict(points=41, symmetric=False, near_tip=True), None),
    # Fewer terms than points: no exact fit passes every load, nothing certified.
    (dict(points=40, symmetric=True, terms=10), [False] * 7),
    # From 150 stations the double fit takes the normal equations.
    (dict(points=160, symmetric=True), None),
]


@pytest.mark.parametrize("settings, agreeing", CASES, ids=lambda c: str(c))
def test_each_row_is_the_check_of_its_loadings_deck(settings, agreeing):
    stations = cosine_stations(**settings)
    loads = loadings(stations)
    checks = stations.check(loads)
    assert len(checks) == len(loads)
    for k, loading in enumerate(loads):
        assert_row_is_the_check(checks.row(k), vortlin.check(deck_of(stations, loading)),
                                f"{settings}, row {k}")
    if agreeing is not None:
        assert list(checks.agree) == agreeing


def test_the_batch_has_rows_that_agree_and_rows_that_do_not():
    # The cases above are only as strong as the verdicts they hold.
    agree = np.concatenate([cosine_stations(**s).check(loadings(cosine_stations(**s))).agree
                            for s, _ in CASES])
    assert agree.any() and not agree.all()


def test_the_arrays_have_their_dtypes_and_shapes():
    stations = cosine_stations(40, True, near_tip=True)
    checks = stations.check(loadings(stations))
    for name in ("cl", "cd"):
        assert getattr(checks, name).dtype == np.float32 and getattr(checks, name).shape == (7,)
    for name in ("loading_cl", "loading_cd", "loading_e", "exact_cl", "exact_cd",
                 "largest_residual"):
        assert getattr(checks, name).dtype == np.float64 and getattr(checks, name).shape == (7,)
    for name in ("loading_cl_interval", "loading_cd_interval"):
        interval = getattr(checks, name)
        assert interval.dtype == np.float64 and interval.shape == (7, 2)
        assert (interval[:, 0] <= interval[:, 1]).all()
    for name in ("agree", "certified", "tip_loaded"):
        assert getattr(checks, name).dtype == np.bool_
    assert len(checks.verdicts) == len(checks.reasons) == 7
    assert checks[-1] == checks.row(6)
    with pytest.raises(IndexError):
        checks.row(7)


def test_uncertified_rows_have_no_exact_values():
    stations = cosine_stations(40, True, terms=10)
    checks = stations.check(loadings(stations))
    assert not checks.certified.any()
    assert np.isnan(checks.exact_cl).all() and np.isnan(checks.exact_cd).all()
    assert np.isfinite(checks.loading_cl).all()


def test_the_elliptic_loadings_values_are_its_lift_and_drag():
    stations = cosine_stations(40, True)
    eta = np.asarray(stations.y, dtype=np.float64) / 6.0
    checks = stations.check(np.sqrt(1.0 - eta**2)[None, :] * np.array([[1.5], [0.75]]))
    aspect_ratio = 12.0**2 / 14.0
    cl = np.pi * aspect_ratio * np.array([1.5, 0.75]) / (4 * 12.0)  # pi AR coeff(1)
    cd = cl**2 / (np.pi * aspect_ratio)
    # The loads are float32, so the theory's values hold to their rounding.
    np.testing.assert_allclose(checks.loading_cl, cl, rtol=1e-6)
    np.testing.assert_allclose(checks.loading_cd, cd, rtol=1e-6)
    np.testing.assert_allclose(checks.loading_e, 1.0, rtol=1e-6)
    assert ((checks.loading_cl_interval[:, 0] < cl) & (cl < checks.loading_cl_interval[:, 1])).all()
    assert ((checks.loading_cd_interval[:, 0] < cd) & (cd < checks.loading_cd_interval[:, 1])).all()
    assert checks.agree.all() and checks.verdicts == ["agree", "agree"]


def test_the_tolerance_is_the_checks():
    stations = cosine_stations(41, False, near_tip=True)
    loads = loadings(stations)
    loose = stations.check(loads, tolerance=1.0)
    assert loose.tolerance == 1.0
    for k in range(len(loads)):
        check = vortlin.check(deck_of(stations, loads[k]), tolerance=1.0)
        assert (loose.agree[k], loose.verdicts[k]) == (check.agree, check.verdict)


def test_one_thread_and_many_give_the_same_checks():
    stations = cosine_stations(40, True, near_tip=True)
    loads = np.tile(loadings(stations), (9, 1))  # rows enough for several threads
    one, many = stations.check(loads, threads=1), stations.check(loads, threads=8)
    for name in ("cl", "cd", "loading_cl", "loading_cd", "loading_cl_interval", "exact_cl",
                 "exact_cd", "largest_residual", "agree"):
        assert getattr(one, name).tobytes() == getattr(many, name).tobytes(), name
    assert one.verdicts == many.verdicts and one.reasons == many.reasons


def test_an_empty_batch_gives_empty_arrays():
    checks = cosine_stations(10, True).check(np.zeros((0, 10)))
    assert len(checks) == 0 and checks.loading_cl.shape == (0,)
    assert checks.loading_cl_interval.shape == (0, 2) and checks.verdicts == []


@pytest.mark.filterwarnings("ignore:overflow encountered in cast")
@pytest.mark.parametrize("loads, keywords, message", [
    (np.ones(10), {}, r"2-D array of loadings.*loads\[None, :\]"),
    (np.ones((2, 2, 10)), {}, "one loading .*or a 2-D array"),
    (np.ones((2, 9)), {}, "10 stations but loadings of 9"),
    (np.where(np.arange(20).reshape(2, 10) == 13, np.nan, 1.0), {},
     r"loads\[1, 3\] is not a number"),
    (np.where(np.arange(20).reshape(2, 10) == 4, -np.inf, 1.0), {}, r"loads\[0, 4\] is infinite"),
    (np.full((1, 10), 1e39), {}, r"loads\[0, 0\] is infinite as a 32-bit float"),
    (np.ones((2, 10)), {"tolerance": -1e-4}, "tolerance must be a finite number"),
    (np.ones((2, 10)), {"tolerance": math.nan}, "tolerance must be a finite number"),
    (np.ones((2, 10)), {"threads": -1}, "threads must be 0"),
])
def test_bad_input_is_refused_with_a_clear_message(loads, keywords, message):
    with pytest.raises(ValueError, match=message):
        cosine_stations(10, True).check(loads, **keywords)


def test_the_checks_and_their_rows_pickle():
    stations = cosine_stations(40, True, near_tip=True)
    checks = stations.check(loadings(stations))
    back = pickle.loads(pickle.dumps(checks))
    assert back.verdicts == checks.verdicts and back.reasons == checks.reasons
    assert back.loading_cd_interval.tobytes() == checks.loading_cd_interval.tobytes()
    assert back.agree.tobytes() == checks.agree.tobytes() and back.tolerance == checks.tolerance
    assert pickle.loads(pickle.dumps(checks.row(3))) == checks.row(3)
    # A Stations that pickled checks as the original does.
    again = pickle.loads(pickle.dumps(stations)).check(loadings(stations))
    assert again.verdicts == checks.verdicts
