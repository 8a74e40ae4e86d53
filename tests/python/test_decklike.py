"""What fit(), check(), report() and sweep() take for a deck, and the
signatures the package's functions show to inspect and to editors."""

from __future__ import annotations

import inspect
import pathlib

import numpy as np
import pytest

import vortlin
from conftest import EXAMPLES

FLAP = EXAMPLES / "inboard_flap.ccl"


def arguments_of(deck: vortlin.Deck) -> dict:
    return dict(y=np.asarray(deck.y), ccl=np.asarray(deck.ccl), span=float(deck.span),
                sref=float(deck.sref), symmetric=deck.symmetric, terms=deck.terms, title=deck.title)


@pytest.mark.parametrize("given", ["text", "path", "without_ccl", "mapping"])
def test_fit_and_check_take_a_deck_as_sweep_does(given):
    deck = vortlin.read_deck(FLAP)
    item = {"text": str(FLAP), "path": pathlib.Path(FLAP), "without_ccl": str(FLAP)[:-4],
            "mapping": arguments_of(deck)}[given]
    fit, expected = vortlin.fit(item), vortlin.fit(deck)
    assert fit.coefficients.tobytes() == expected.coefficients.tobytes()
    results = lambda f: np.array([f.cl, f.cd, f.condition, f.simple_cd], dtype=np.float32).tobytes()
    assert results(fit) == results(expected)  # bit for bit, the NaN condition too
    assert vortlin.check(item).verdict == vortlin.check(deck).verdict


def test_report_takes_a_path():
    from datetime import datetime
    when = datetime(2026, 1, 15, 12, 0)
    assert vortlin.report(FLAP, when) == vortlin.report(vortlin.read_deck(FLAP), when)


def test_a_deck_of_another_kind_is_a_type_error():
    with pytest.raises(TypeError, match="a deck is a Deck, a deck file's path or a mapping"):
        vortlin.fit(3.5)
    with pytest.raises(FileNotFoundError):
        vortlin.check(EXAMPLES / "no such deck")


@pytest.mark.parametrize("function, parameters", [
    (vortlin.fit, ["deck", "kernel", "threads"]),
    (vortlin.check, ["deck", "tolerance"]),
    (vortlin.report, ["deck", "when", "name", "kernel", "threads"]),
    (vortlin.read_deck, ["path"]),
    (vortlin.as_deck, ["item"]),
    (vortlin.sweep, ["decks", "analysis", "executor", "kernel", "threads", "chunksize", "tolerance"]),
])
def test_the_functions_show_their_signatures(function, parameters):
    assert list(inspect.signature(function).parameters) == parameters


def test_the_keyword_defaults_are_the_extensions_own():
    assert inspect.signature(vortlin.fit).parameters["kernel"].default == vortlin.default_kernel
    assert inspect.signature(vortlin.fit).parameters["threads"].default == 0
