"""The warning of fits that went wrong in single precision: once a call, of
the package's own class, only when a result's flags name an invalid
operation or an overflow or its condition estimate is not a number."""

from __future__ import annotations

import subprocess
import sys
import warnings

import numpy as np
import pytest

import vortlin
from conftest import ROOT

GOLDEN = ROOT / "tests" / "fixtures" / "golden"
LOADINGS = 1000


def cosine(points: int) -> tuple[vortlin.Stations, np.ndarray]:
    """Stations at cosine spacing and LOADINGS washed-out loadings there. At
    200 stations the condition estimate overflows (not a number; the
    invalid and overflow flags); at 100 it is large but finite (1e18)."""
    theta = (np.arange(points) + 0.5) * np.pi / (2 * points)
    stations = vortlin.Stations(6.0 * np.cos(theta), span=12.0, sref=14.0)
    y = np.asarray(stations.y)[None, :] / 6.0
    loads = np.sin(theta) * (1.0 - np.linspace(0.0, 0.6, LOADINGS)[:, None] * y**2)
    return stations, loads


def decks(stations: vortlin.Stations, loads: np.ndarray) -> list[dict]:
    return [dict(y=stations.y, ccl=loading, span=12.0, sref=14.0) for loading in loads]


CALLS = {
    "fit": lambda stations, loads: vortlin.fit(decks(stations, loads[:1])[0]),
    "Stations.fit": lambda stations, loads: stations.fit(loads),
    "Stations.fits": lambda stations, loads: stations.fits(loads[:50]),
    "sweep": lambda stations, loads: vortlin.sweep(decks(stations, loads[:50])),
}
COUNTS = {"fit": None, "Stations.fit": LOADINGS, "Stations.fits": 50, "sweep": 50}


def caught(call):
    with warnings.catch_warnings(record=True) as recorded:
        warnings.simplefilter("always")
        call()
    return recorded


@pytest.mark.parametrize("name", CALLS)
def test_a_call_of_fits_that_went_wrong_warns_once(name):
    recorded = caught(lambda: CALLS[name](*cosine(200)))
    assert len(recorded) == 1 and recorded[0].category is vortlin.FitWarning
    text = str(recorded[0].message)
    count = COUNTS[name]
    said = (f"{count} of {count} fits may be wrong in single precision: {count} raised the "
            f"floating-point flags invalid and overflow, and {count} have a condition estimate "
            "that is not a number" if count else
            "The fit may be wrong in single precision: it raised the floating-point flags invalid "
            "and overflow, and its condition estimate is not a number")
    assert text.startswith(said + ".") and "vortlin.check(deck), or the vortlin-check program" in text
    # The line that made the call, not the package's own: the default filter
    # shows a warning once for each line it is put down to.
    assert recorded[0].filename == __file__


@pytest.mark.parametrize("name", CALLS)
def test_a_call_of_sound_fits_with_a_large_condition_estimate_does_not_warn(name):
    assert caught(lambda: CALLS[name](*cosine(100))) == []


@pytest.mark.parametrize("deck, warns", [
    ("asym_even_400", "it raised the floating-point flags invalid and overflow, and its condition"),
    ("station_at_tip", "it raised the floating-point flag invalid. "),
    ("span_huge", None),  # underflow and denormal only
    ("sref_zero", None),  # division by zero only
])
@pytest.mark.parametrize("fitted", [
    vortlin.fit,
    lambda deck: vortlin.Stations.of(deck).fit(deck.ccl),
], ids=["fit", "Stations.fit"])
def test_golden_decks_warn_for_what_their_flags_and_estimate_say(deck, warns, fitted):
    read = vortlin.read_deck(str(GOLDEN / deck / f"{deck}.ccl"))
    recorded = caught(lambda: fitted(read))
    assert [warns in str(w.message) for w in recorded] == ([True] if warns else [])


def test_the_warning_is_filtered_by_its_class():
    assert issubclass(vortlin.FitWarning, UserWarning)
    stations, loads = cosine(200)
    with warnings.catch_warnings(record=True) as recorded:
        warnings.simplefilter("always")
        warnings.filterwarnings("ignore", category=vortlin.FitWarning)
        quiet = stations.fit(loads)
    assert recorded == []
    with warnings.catch_warnings():
        warnings.simplefilter("error", vortlin.FitWarning)
        with pytest.raises(vortlin.FitWarning, match="1000 of 1000 fits may be wrong"):
            stations.fit(loads)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        assert quiet.cl.tobytes() == stations.fit(loads).cl.tobytes()


USERS_TEST = """
import numpy as np
import vortlin


def test_a_fit(points={points}):
    theta = (np.arange(points) + 0.5) * np.pi / (2 * points)
    vortlin.fit(vortlin.Deck(6.0 * np.cos(theta), np.sin(theta), span=12.0, sref=14.0))
"""


@pytest.mark.parametrize("points, fails", [(200, True), (100, False)])
def test_pytests_minus_w_error_makes_the_warning_an_exception(points, fails, tmp_path):
    # The class named as a user names it; Python's own -W cannot name a
    # package's class, read before any package can be imported.
    (tmp_path / "test_users.py").write_text(USERS_TEST.format(points=points))
    done = subprocess.run([sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider",
                           "-W", "error::vortlin.FitWarning", "test_users.py"],
                          cwd=tmp_path, capture_output=True, text=True, timeout=120)
    assert (done.returncode != 0) == fails, done.stdout + done.stderr
    assert ("vortlin.FitWarning: The fit may be wrong" in done.stdout) == fails, done.stdout
