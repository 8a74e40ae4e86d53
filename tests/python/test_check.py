"""The check against vortlin-check: the same JSON, the same drawing."""

from __future__ import annotations

import math
import pickle
import subprocess

import numpy as np
import pytest

import vortlin
from conftest import EXAMPLE_DECKS, EXAMPLES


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


def test_check_results_as_attributes():
    check = vortlin.check(vortlin.read_deck(str(EXAMPLES / "inboard_flap.ccl")))
    data = check.to_dict()
    assert not check.agree and check.verdict == data["verdict"]
    # Every "should be" names the loading's own value.
    loading_cl = data["loading"]["cl"]
    assert check.verdict.startswith(f"do not trust the report: CL 0.51684 should be {loading_cl:.5f}")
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
