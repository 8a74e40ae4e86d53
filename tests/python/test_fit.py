"""The report's fit against the real programs, and the loading rebuilt from
coefficients."""

from __future__ import annotations

import json
import math
import os
import pickle
import subprocess
import sys

import numpy as np
import pytest

import vortlin
from conftest import EXAMPLE_DECKS, EXAMPLES


def f_field(value, width, decimals) -> str:
    """A Fortran Fw.d field of a finite value: the exact binary value rounded."""
    return f"{float(value):{width}.{decimals}f}"


def bits(values) -> list[int]:
    """The bit patterns of float32 values, every NaN counted as one."""
    a = np.asarray(values, dtype=np.float32)
    return np.where(np.isnan(a), np.uint32(0x7FC00000), a.view(np.uint32)).tolist()


@pytest.mark.parametrize("path", EXAMPLE_DECKS, ids=lambda p: p.stem)
def test_fit_is_what_vortlin_prints(path, run_vortlin):
    fit = vortlin.fit(vortlin.read_deck(str(path)))
    run = run_vortlin(path)
    assert run.status == 0
    # The console's free-form estimates carry nine digits: every bit of a float.
    assert bits([np.float32(text) for text in run.console_values("Condition number=")]) == bits(
        [fit.condition, fit.simple_condition])
    assert run.report_line("  CL=") == "  CL=" + f_field(fit.cl, 9, 5) + "   CD=" + f_field(fit.cd, 9, 5)
    assert run.report_line("CD from the simple function=") == (
        "CD from the simple function=" + f_field(fit.simple_cd, 9, 5))
    table = run.report.decode().split("Fourier Coefficients of Sine Series\r\n")[1].split("\r\n")
    rows = [f"{n:4d}" + f_field(c, 12, 7) for n, c in zip(fit.harmonics, fit.coefficients)]
    assert table[: len(rows)] == rows


@pytest.mark.parametrize("path", EXAMPLE_DECKS, ids=lambda p: p.stem)
def test_fit_has_the_bits_of_the_programs_fit(path, check_program):
    """vortlin-check makes the report's fit as vortlin does (its own suite
    compares it with vortlin's report) and writes each float's shortest digits."""
    fit = vortlin.fit(vortlin.read_deck(str(path)))
    seen = json.loads(subprocess.run([str(check_program), "--json", str(path)],
                                     capture_output=True, check=True).stdout)["single"]
    assert bits(fit.coefficients) == bits(seen["coefficients"])
    assert bits([fit.cl, fit.cd, fit.condition]) == bits([seen["cl"], seen["cd"], seen["condition"]])


@pytest.mark.parametrize("kernel", vortlin.kernels)
@pytest.mark.parametrize("threads", [0, 1, 2, 5])
def test_every_kernel_and_thread_count_gives_the_same_bits(kernel, threads):
    deck = big_cosine_deck(200)  # order 600: the threaded elimination
    reference = vortlin.fit(deck, kernel="reference", threads=1)
    fit = vortlin.fit(deck, kernel=kernel, threads=threads)
    assert bits(fit.coefficients) == bits(reference.coefficients)
    assert bits([fit.cl, fit.cd, fit.simple_cd, fit.condition, fit.simple_condition]) == bits(
        [reference.cl, reference.cd, reference.simple_cd, reference.condition, reference.simple_condition])


def big_cosine_deck(points: int) -> vortlin.Deck:
    theta = (np.arange(points) + 0.5) * np.pi / (2 * points)
    y = 5.0 * np.cos(theta)
    return vortlin.Deck(y, 0.8 * np.sin(theta) + 0.1 * np.sin(3 * theta), span=10.0, sref=8.0)


@pytest.mark.parametrize("kernel, threads, message", [
    ("fastest", 0, "unknown kernel 'fastest'; choose one of"),
    (vortlin.default_kernel, -1, "threads must be 0"),
])
def test_bad_settings_are_refused(kernel, threads, message):
    with pytest.raises(ValueError, match=message):
        vortlin.fit(vortlin.Deck([0.1], [1.0]), kernel=kernel, threads=threads)


def _stations_of(deck):
    return vortlin.Stations.of(deck)


# Every function that takes threads, called with a count.
THREADED_CALLS = {
    "fit": lambda deck, threads: vortlin.fit(deck, threads=threads),
    "report": lambda deck, threads: vortlin.report(deck, threads=threads),
    "sweep": lambda deck, threads: vortlin.sweep([deck], threads=threads),
    "Stations.fit": lambda deck, threads: _stations_of(deck).fit(deck.ccl, threads=threads),
    "Stations.fits": lambda deck, threads: _stations_of(deck).fits(deck.ccl, threads=threads),
    "Stations.check": lambda deck, threads: _stations_of(deck).check(deck.ccl[None, :],
                                                                     threads=threads),
    "Stations.fit_dask": lambda deck, threads: _stations_of(deck).fit_dask(deck.ccl[None, :],
                                                                           threads=threads),
}


@pytest.mark.parametrize("name", THREADED_CALLS)
def test_every_function_taking_threads_refuses_a_count_below_zero_at_once(name):
    if name == "Stations.fit_dask":
        pytest.importorskip("dask.array")
    deck = vortlin.Deck([0.5, 1.5, 2.5], [1.0, 0.8, 0.4], span=6.0, sref=5.0)
    for threads in (-1, -(2 ** 31)):
        with pytest.raises(ValueError, match=r"^threads must be 0 \(the default count\) or positive$"):
            THREADED_CALLS[name](deck, threads)
    THREADED_CALLS[name](deck, 2)  # a count it takes


def test_a_pools_tasks_take_one_thread_and_single_calls_the_default_count():
    # The sweeps' and dask's workers, one a core, supply the parallelism.
    import inspect
    from vortlin import sweeps
    from vortlin.daskfits import fit_dask

    def default(function):
        return inspect.signature(function).parameters["threads"].default

    assert default(vortlin.sweep) == default(sweeps.evaluate) == default(fit_dask) == 1
    assert default(vortlin.Stations.fit_dask) == 1
    for function in (vortlin.fit, vortlin.report, vortlin.Stations.fit, vortlin.Stations.fits,
                     vortlin.Stations.check):
        assert default(function) == 0, function.__qualname__


def test_a_deck_without_terms_is_the_programs_error(write_deck):
    deck = vortlin.read_deck(str(write_deck("empty.ccl", ["TITLE nothing", "LOADING"])))
    assert deck.terms == 0
    with pytest.raises(vortlin.DeckError, match="There are no Fourier terms to fit"):
        vortlin.fit(deck)


def test_the_deck_error_is_the_packages_value_error():
    assert issubclass(vortlin.DeckError, ValueError)
    assert (vortlin.DeckError.__module__, vortlin.DeckError.__name__) == ("vortlin", "DeckError")
    assert "cannot read or fit" in vortlin.DeckError.__doc__


MEMORY_LIMITED_FIT = """
import resource, sys
import vortlin
deck = vortlin.Deck([0.0], [1.0], terms=32766)  # a system of 4 294 705 156 bytes
resource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30))
for make in (vortlin.fit, vortlin.report):
    try:
        make(deck)
    except MemoryError as error:
        print(type(error).__name__, error)
"""


def test_memory_that_cannot_be_had_is_a_memory_error():
    """Inside the size rule but beyond the address space the process may
    have: MemoryError with the program's message, for the fit and the report."""
    run = subprocess.run([sys.executable, "-c", MEMORY_LIMITED_FIT], capture_output=True, text=True,
                         env={**os.environ, "OPENBLAS_NUM_THREADS": "1"}, timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines() == ["MemoryError Allocation would exceed memory limit"] * 2


@pytest.mark.parametrize("symmetric, harmonics", [(True, [1, 3, 5, 7]), (False, [1, 2, 3, 4])])
def test_harmonics_follow_the_symmetry(symmetric, harmonics):
    fit = vortlin.fit(vortlin.Deck([0.2, 0.4], [1.0, 0.5], symmetric=symmetric))
    assert fit.harmonics.tolist() == harmonics
    assert fit.symmetric == symmetric


def test_a_zero_area_raises_division_by_zero(write_deck):
    deck = vortlin.read_deck(str(write_deck("zero.ccl", ["SREF 0", "SPAN 2", "LOADING", "0.5 0.3"])))
    fit = vortlin.fit(deck)
    assert np.isinf(fit.cl) and "divide_by_zero" in fit.flags
    assert vortlin.fit(vortlin.read_deck(str(EXAMPLES / "rectangular.ccl"))).flags == ()


def test_the_fit_passes_through_the_deck_and_pickles():
    deck = vortlin.read_deck(str(EXAMPLES / "elliptic.ccl"))
    fit = vortlin.fit(deck)
    assert np.allclose(fit.loading(deck.y), deck.ccl, rtol=0, atol=1e-6)
    back = pickle.loads(pickle.dumps(fit))
    assert bits(back.coefficients) == bits(fit.coefficients)
    assert bits([back.cl, back.cd, back.simple_cd, back.condition]) == bits(
        [fit.cl, fit.cd, fit.simple_cd, fit.condition])
    assert back.e == fit.e  # the deck's area goes with the fit
    assert back.harmonics.tolist() == fit.harmonics.tolist() and back.flags == fit.flags


def test_loading_from_coefficients_is_the_librarys_even_angle_table():
    c = np.float32(0.05)
    y, ccl = vortlin.loading_from_coefficients([c], 10.0, points=5)
    assert y.dtype == ccl.dtype == np.float32
    assert y[0] == np.float32(5.0) and ccl[0] == 0.0  # the tip comes first
    assert -1e-6 < y[-1] < 0  # cos(1.5707964) is a tiny negative number
    assert np.allclose((ccl / (4 * 10 * c)) ** 2 + (y / 5.0) ** 2, 1.0, atol=1e-6)  # an ellipse
    _, asym = vortlin.loading_from_coefficients([c, 0.01], 10.0, symmetric=False, points=3)
    # At theta = pi/2 the second harmonic's sine, -8.7e-8, is lost in the
    # rounding of the first term.
    assert asym[1] == np.float32(4 * 10 * c)


def test_loading_from_coefficients_with_no_stations_or_terms():
    y, ccl = vortlin.loading_from_coefficients([], 10.0, points=4)
    assert ccl.tolist() == [0.0] * 4
    assert vortlin.loading_from_coefficients([0.1], 10.0, points=0)[0].size == 0
    with pytest.raises(ValueError, match="points must be"):
        vortlin.loading_from_coefficients([0.1], 10.0, points=-1)


def test_series_loading_of_one_coefficient_is_the_ellipse():
    y = np.array([-5.0, -2.5, 0.0, 2.5, 5.0])
    ccl = vortlin.series_loading([0.05], 10.0, y)
    assert ccl.dtype == np.float64
    assert np.allclose(ccl, 4 * 10 * 0.05 * np.sqrt(1 - (2 * y / 10) ** 2), rtol=0, atol=1e-12)


def test_the_span_efficiency_is_the_checkers_single_e():
    """e = CL**2 / (pi AR CD) of the report's CL and CD: 1 for the elliptic
    loading, A1**2 / sum(n An**2) for any other whatever the aspect ratio,
    and exactly the checker's single-column e."""
    elliptic = vortlin.read_deck(str(EXAMPLES / "elliptic.ccl"))
    assert vortlin.fit(elliptic).e == pytest.approx(1.0, rel=1e-5)
    # ccl = 4 span (a1 sin(theta) + a3 sin(3 theta)) at the stations of a
    # 10 m wing: e = a1**2 / (a1**2 + 3 a3**2) = 0.0004 / 0.000448 in theory,
    # and A1**2 / sum(n An**2) of the coefficients the fit gives, whatever the
    # area (a wrong aspect ratio scales e).
    theta = (np.arange(12) + 0.5) * np.pi / 24
    ccl = 40.0 * (0.02 * np.sin(theta) + 0.004 * np.sin(3 * theta))
    for sref in (20.0, 3.0):
        fit = vortlin.fit(vortlin.Deck(5.0 * np.cos(theta), ccl, span=10.0, sref=sref, terms=2))
        a = fit.coefficients.astype(np.float64)
        assert isinstance(fit.e, float)
        assert fit.e == pytest.approx(a[0] ** 2 / np.sum(fit.harmonics * a ** 2), rel=1e-6), sref
        assert fit.e == pytest.approx(0.0004 / 0.000448, rel=1e-3), sref
    for path in EXAMPLE_DECKS:
        mine, checked = vortlin.fit(str(path)).e, vortlin.check(str(path)).single.e
        assert mine == checked or (math.isnan(mine) and math.isnan(checked)), path.name
