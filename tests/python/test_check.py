"""The check against vortlin-check: the same JSON, the same drawing."""

from __future__ import annotations

import inspect
import json
import math
import pickle
import subprocess

import numpy as np
import pytest

import vortlin
from conftest import EXAMPLE_DECKS, EXAMPLES, ROOT


@pytest.mark.parametrize("path", EXAMPLE_DECKS, ids=lambda p: p.stem)
def test_check_is_what_vortlin_check_writes(path, check_program, tmp_path):
    svg = tmp_path / "loading.svg"
    printed = subprocess.run([str(check_program), "--json", str(path), "--svg", str(svg)],
                             capture_output=True, check=True, text=True).stdout
    check = vortlin.check(vortlin.read_deck(str(path)))
    assert check.to_json() == printed
    drawing = svg.read_bytes().decode("utf-8")
    assert check.svg() == drawing
    assert check._repr_svg_() == drawing
    check.write_svg(tmp_path / "written.svg")
    assert (tmp_path / "written.svg").read_bytes() == svg.read_bytes()


def same_values(mine, theirs, where="the object"):
    """mine is theirs value for value, of the same types (bool, int, float,
    str, None, list, dict) and with the keys of each object in its order."""
    assert type(mine) is type(theirs), (where, type(mine), type(theirs))
    if isinstance(mine, dict):
        assert list(mine) == list(theirs), where
        for key in mine:
            same_values(mine[key], theirs[key], f"{where}[{key!r}]")
    elif isinstance(mine, list):
        assert len(mine) == len(theirs), where
        for k, (a, b) in enumerate(zip(mine, theirs)):
            same_values(a, b, f"{where}[{k}]")
    else:
        assert mine == theirs, where


# Decks whose objects hold what a conversion could get wrong: a title that
# is not UTF-8, values that are not finite (null), an asymmetric loading
# with its rolling moment, and advice with its tried changes.
CONVERTED_DECKS = {
    "latin1_title": b"TITLE Fl\xe8che \xe0 l'\xe9tude\nSREF 2.0\nSPAN 4.0\nLOADING\n"
                    b"0.5 0.9\n1.0 0.8\n1.5 0.5\n1.9 0.2\n",
    "beyond_tip": b"TITLE station beyond the tip\nSREF 1.0\nSPAN 1.0\nLOADING\n0.2 0.5\n0.7 0.3\n",
    "rolling": (EXAMPLES / "rolling.ccl").read_bytes(),
    "too_few_terms": (EXAMPLES / "inboard_flap.ccl").read_bytes() + b"TERMS 10\n",
}


@pytest.mark.parametrize("name", sorted(CONVERTED_DECKS))
def test_the_checks_values_are_the_checkers_json_object(name, check_program, tmp_path):
    path = tmp_path / f"{name}.ccl"
    path.write_bytes(CONVERTED_DECKS[name])
    printed = subprocess.run([str(check_program), "--json", str(path)], capture_output=True,
                             check=True).stdout
    check = vortlin.check(str(path))
    same_values(check.to_dict(), json.loads(printed.decode("utf-8")))
    assert check.to_json().encode("utf-8") == printed
    # to_dict() is a copy: changing it changes nothing of the check.
    check.to_dict()["single"]["cl"] = "changed"
    assert check.to_dict()["single"]["cl"] != "changed"


def test_the_drawing_is_made_from_the_checks_own_fits(tmp_path):
    """Drawing and writing a check fit nothing again: the report's fit of
    every check goes through the process's cache of systems, whose counts a
    new fit would move."""
    deck = vortlin.read_deck(str(EXAMPLES / "tapered_twisted.ccl"))
    check = vortlin.check(deck)

    def requests():
        counts = vortlin.cache_counts()
        return counts.hits + counts.misses

    before = requests()
    drawings = [check.svg(), check._repr_svg_(), check.svg()]
    check.write_svg(tmp_path / "drawn.svg")
    text = check.to_json()
    assert requests() == before
    assert drawings == [drawings[0]] * 3
    assert (tmp_path / "drawn.svg").read_text(encoding="utf-8") == drawings[0]
    # The seam sees a fit: a second check of the deck asks the cache again.
    again = vortlin.check(deck)
    assert requests() > before
    assert again.svg() == drawings[0] and again.to_json() == text


def test_check_results_as_attributes():
    check = vortlin.check(vortlin.read_deck(str(EXAMPLES / "inboard_flap.ccl")))
    data = check.to_dict()
    assert not check.agree and check.verdict == data["verdict"]
    # Each value that differs is named with the loading's own, and the exact
    # fit's where it is certified.
    assert check.verdict.startswith(
        f"do not trust the report: CL 0.51684 should be {check.loading.cl:.5f} (")
    assert f"the exact fit gives {check.double.cl:.5f})" in check.verdict
    for key in ("cl", "cd"):  # the report's own floats
        assert np.float32(getattr(check.single, key)) == np.float32(data["single"][key])
    for name, column in (("single", check.single), ("double", check.double)):
        for key in ("cd_elliptic", "e", "largest_residual") + (("cl", "cd") if name == "double" else ()):
            assert getattr(column, key) == data[name][key], (name, key)
    assert math.isnan(check.single.condition) and data["single"]["condition"] is None
    assert check.double.rank == data["double"]["rank"] and check.single.rank is None
    assert check.single.coefficients.dtype == np.float32
    assert check.double.coefficients.dtype == np.float64
    assert check.aspect_ratio == data["aspect_ratio"]
    assert (check.title, check.points, check.terms) == (data["title"], 40, 80)
    with pytest.raises(AttributeError):
        check.no_such_key


def test_a_deck_from_arrays_is_named_in_the_json():
    check = vortlin.check(vortlin.Deck([1.0, 2.0], [0.5, 0.3], span=5.0))
    assert check.to_dict()["deck"] == "<arrays>"
    assert check.agree


def test_a_station_beyond_the_tip_is_a_verdict_not_an_error():
    check = vortlin.check(vortlin.Deck([0.2, 0.7], [0.5, 0.3], span=1.0))
    assert not check.agree and "the station at y = 0.699999988 lies beyond a tip" in check.verdict


def test_a_check_pickles_with_every_result():
    check = vortlin.check(vortlin.read_deck(str(EXAMPLES / "rolling.ccl")))
    back = pickle.loads(pickle.dumps(check))
    assert back.to_json() == check.to_json()
    assert back._repr_svg_() == check._repr_svg_()
    assert back.deck.name == check.deck.name


def test_tolerance_is_the_checkers(check_program):
    # inboard_flap's CL 0.51684 lies 5e-3 below the loading's own value,
    # outside its range: a reason at the default tolerance, none at 5e-2
    # (its series still misses the loads, so the report is still not trusted).
    path = EXAMPLES / "inboard_flap.ccl"
    deck = vortlin.read_deck(str(path))
    assert vortlin.check(deck).verdict.startswith("do not trust the report: CL 0.51684 should be ")
    wide = vortlin.check(deck, tolerance=5e-2)
    assert not wide.agree and wide.tolerance == 5e-2
    assert wide.verdict.startswith("do not trust the report: the report's series misses a load")
    printed = subprocess.run([str(check_program), "--json", "--tolerance", "5e-2", str(path)],
                             capture_output=True, check=True, text=True).stdout
    assert wide.to_json() == printed
    assert pickle.loads(pickle.dumps(wide)).verdict == wide.verdict


@pytest.mark.parametrize("function", [vortlin.check, vortlin.Stations.check, vortlin.sweep],
                         ids=["check", "Stations.check", "sweep"])
def test_every_default_tolerance_is_the_checkers_own(function, check_program):
    default = inspect.signature(function).parameters["tolerance"].default
    assert default == vortlin._vortlin.default_tolerance
    # The checker's own default, as vortlin-check without --tolerance writes it.
    printed = subprocess.run([str(check_program), "--json", str(EXAMPLES / "elliptic.ccl")],
                             capture_output=True, check=True, text=True).stdout
    assert json.loads(printed)["tolerance"] == default


@pytest.mark.parametrize("tolerance", [-1e-4, math.nan, math.inf])
def test_tolerance_must_be_finite_and_not_negative(tolerance):
    deck = vortlin.read_deck(str(EXAMPLES / "elliptic.ccl"))
    with pytest.raises(ValueError, match="tolerance"):
        vortlin.check(deck, tolerance=tolerance)


def test_each_station_quantity_has_one_name_across_the_report_and_the_check():
    """The report's summary names y/span eta; the check's distributions give
    2y/span as eta_half_span and no other column called eta."""
    deck = vortlin.read_deck(str(EXAMPLES / "elliptic.ccl"))
    stations = vortlin.check(deck).distributions["stations"]
    assert "eta" not in stations
    assert stations["eta_half_span"] == pytest.approx(2 * deck.y.astype(float) / deck.span, rel=1e-15)
    summary = vortlin.report(deck).split("            y           ccl          eta\r\n")[1]
    eta = [float(line.split()[3]) for line in summary.split("\r\n")[:deck.points]]
    assert eta == pytest.approx(np.asarray(stations["eta_half_span"]) / 2, abs=5e-6)


def elliptic_deck(terms=None) -> vortlin.Deck:
    """ccl = 1.2 sqrt(1 - eta^2) at 40 cosine-spaced stations, span 10, area 20:
    CL = pi AR c1 with c1 = 1.2 / (4 span), CD = CL^2 / (pi AR)."""
    theta = (np.arange(40) + 0.5) * np.pi / 80
    y = 5.0 * np.cos(theta)
    return vortlin.Deck(y, 1.2 * np.sqrt(1.0 - (y / 5.0) ** 2), span=10.0, sref=20.0, terms=terms)


ELLIPTIC_AR = 10.0**2 / 20.0
ELLIPTIC_CL = np.pi * ELLIPTIC_AR * 1.2 / 40.0
ELLIPTIC_CD = ELLIPTIC_CL**2 / (np.pi * ELLIPTIC_AR)


@pytest.mark.parametrize("terms", [None, 10])
def test_the_loadings_own_values_are_the_elliptic_wings_whatever_the_terms(terms):
    check = vortlin.check(elliptic_deck(terms))
    loading = check.loading
    # The loads are float32: the theory holds to their rounding.
    assert loading.cl == pytest.approx(ELLIPTIC_CL, rel=1e-6)
    assert loading.cd == pytest.approx(ELLIPTIC_CD, rel=1e-6)
    assert loading.e == pytest.approx(1.0, rel=1e-6)
    assert loading.cd_elliptic == pytest.approx(ELLIPTIC_CD, rel=1e-6)
    assert isinstance(loading.cl_interval, tuple) and isinstance(loading.cd_interval, tuple)
    assert loading.cl_interval[0] < ELLIPTIC_CL < loading.cl_interval[1]
    assert loading.cd_interval[0] < ELLIPTIC_CD < loading.cd_interval[1]
    assert loading.tip_loaded is False
    data = check.to_dict()["loading"]
    assert (loading.cl, loading.cd, loading.e) == (data["cl"], data["cd"], data["e"])
    assert list(loading.cl_interval) == data["cl_interval"]
    assert loading.series_terms == data["series_terms"]  # any other key of the object
    with pytest.raises(AttributeError):
        loading.no_such_key


def test_a_clean_deck_has_no_advice():
    check = vortlin.check(elliptic_deck())
    assert check.agree and check.advice is None and check.to_dict()["advice"] is None


def test_a_deck_the_report_gets_wrong_is_advised_the_change_that_mends_it():
    # TERMS 10 below the 40 points: no series of ten terms passes every load.
    check = vortlin.check(elliptic_deck(terms=10))
    assert not check.agree
    assert "should be 0.47124" in check.verdict and "should be 0.01414" in check.verdict
    advice = check.advice
    assert advice.found and advice.change == "TERMS 40" and advice.terms == 40
    assert advice.leave_out == ()
    # vortlin's report of the changed deck: the elliptic wing's CL and CD.
    mended = vortlin.fit(elliptic_deck(terms=40))
    assert (advice.cl, advice.cd) == (mended.cl, mended.cd)
    assert advice.cl.dtype == np.float32
    assert advice.cl == pytest.approx(ELLIPTIC_CL, rel=1e-5)
    assert advice.cd == pytest.approx(ELLIPTIC_CD, rel=1e-5)
    assert [t.change for t in advice.tried] == ["TERMS 40"] and advice.tried[-1].agree
    assert advice.text == check.to_dict()["advice"]["text"]
    assert advice.text.startswith("TERMS 40: vortlin's report is then CL 0.47124, CD 0.01414")
    # Nothing certifies a double fit that passes no series through every load.
    assert not check.double.certified and math.isnan(check.double.cl)
    back = pickle.loads(pickle.dumps(check))
    assert back.advice.text == advice.text and back.loading.cl == check.loading.cl


def test_advice_that_finds_no_change_says_so():
    # A rolling wing at 400 even stations: single precision gives up, and so
    # does the method on the fewer stations tried (one in eight still misses).
    deck = ROOT / "tests" / "fixtures" / "golden" / "asym_even_400" / "asym_even_400.ccl"
    check = vortlin.check(vortlin.read_deck(str(deck)))
    advice = check.advice
    assert not advice.found
    assert (advice.change, advice.terms, advice.leave_out, advice.cl, advice.cd) == (None,) * 5
    assert advice.tried and not any(t.agree for t in advice.tried)
    assert all(isinstance(y, np.float32) for t in advice.tried for y in t.leave_out)
    assert advice.text.startswith("no change tried helps (tried: ")


def test_a_check_without_a_double_column_has_double_none():
    # The checker writes "double": null where it cannot certify a fit at all.
    data = vortlin.check(elliptic_deck()).to_dict()
    data["double"] = None
    check = vortlin.Check(elliptic_deck(), json.dumps(data))
    assert check.double is None and check.single.cl == data["single"]["cl"]
