"""Decks: read through the program's deck interpreter, or made from arrays."""

from __future__ import annotations

import json
import pickle
import subprocess

import numpy as np
import pytest

import vortlin
from conftest import EXAMPLE_DECKS, EXAMPLES


@pytest.mark.parametrize("path", EXAMPLE_DECKS, ids=lambda p: p.stem)
def test_read_deck_gives_the_record_the_checker_reads(path, check_program):
    deck = vortlin.read_deck(str(path))
    seen = json.loads(subprocess.run([str(check_program), "--json", str(path)],
                                     capture_output=True, check=True).stdout)
    assert deck.name == str(path)
    assert deck.title == seen["title"]
    assert (deck.points, deck.terms, deck.symmetric) == (seen["points"], seen["terms"], seen["symmetric"])
    assert deck.span == np.float32(seen["span"]) and deck.sref == np.float32(seen["sref"])
    assert deck.y.dtype == np.float32 and deck.ccl.dtype == np.float32
    assert len(deck.y) == len(deck.ccl) == deck.points


def test_read_deck_tries_the_name_with_ccl_appended_as_the_dialogue_does():
    deck = vortlin.read_deck(str(EXAMPLES / "elliptic"))
    assert deck.name == str(EXAMPLES / "elliptic.ccl")


@pytest.mark.parametrize("name", ["no-such-deck", "."], ids=["missing", "a folder"])
def test_a_deck_that_does_not_open_is_file_not_found(name, tmp_path):
    with pytest.raises(FileNotFoundError, match="Unable to open this file"):
        vortlin.read_deck(str(tmp_path / name))


def test_more_than_1000_points_is_the_programs_error(write_deck):
    lines = ["SPAN 2000", "LOADING"] + [f"{i}.5 1.0" for i in range(1001)]
    path = write_deck("big.ccl", lines)
    with pytest.raises(vortlin.DeckError, match="The loading table holds at most 1000 points; this deck has more."):
        vortlin.read_deck(str(path))
    # 1000 points are still a deck.
    assert vortlin.read_deck(str(write_deck("full.ccl", lines[:-1]))).points == 1000


def test_deck_from_arrays_matches_the_deck_read_from_its_file(write_deck):
    path = write_deck("small.ccl", ["TITLE  a small wing", "SREF 3.5", "SPAN 7", "TERMS 9", "ASYM",
                                    "LOADING", "-3.0 0.1", "0.25 0.75", "2.5 0.4"])
    read = vortlin.read_deck(str(path))
    made = vortlin.Deck([-3.0, 0.25, 2.5], [0.1, 0.75, 0.4], span=7, sref=3.5, symmetric=False,
                        terms=9, title="  a small wing")
    assert made.title == read.title == "a small wing"
    assert (made.points, made.terms, made.symmetric) == (read.points, read.terms, read.symmetric)
    assert np.array_equal(made.y, read.y) and np.array_equal(made.ccl, read.ccl)
    assert vortlin.check(made).to_dict()["double"] == vortlin.check(read).to_dict()["double"]
    assert made.name == ""


def test_deck_from_arrays_rounds_to_float32_and_defaults_terms_to_twice_the_points():
    deck = vortlin.Deck(np.array([0.1, 0.2]), [1, 2])
    assert deck.y.tolist() == [np.float32(0.1), np.float32(0.2)]
    assert deck.terms == 4 and deck.symmetric and deck.span == 1.0 and deck.sref == 1.0


def test_deck_arrays_are_read_only_views():
    deck = vortlin.Deck([0.1, 0.2], [1, 2])
    with pytest.raises(ValueError):
        deck.y[0] = 5.0
    assert deck.y.base is not None or not deck.y.flags.owndata


@pytest.mark.parametrize(
    "arguments, message",
    [
        (dict(y=[0.1, 0.2], ccl=[1.0]), "same length: 2 stations but 1 loads"),
        (dict(y=[], ccl=[]), "no points"),
        (dict(y=[[0.1]], ccl=[[1.0]]), "one-dimensional"),
        (dict(y=list(np.linspace(-0.4, 0.4, 1001)), ccl=[1.0] * 1001), "at most 1000 points"),
        (dict(y=[0.1], ccl=[1.0], span=float("nan")), "span must be finite"),
        (dict(y=[0.1], ccl=[1.0], span=float("inf")), "span must be finite"),
        (dict(y=[0.1], ccl=[1.0], span=0.0), "span must be finite and nonzero"),
        (dict(y=[0.1], ccl=[1.0], sref=0.0), "sref must be finite and nonzero"),
        (dict(y=[0.1], ccl=[1.0], sref=1e39), "sref must be finite"),
        (dict(y=[0.1, np.nan], ccl=[1.0, 2.0]), r"y\[1\] is not a number"),
        (dict(y=[0.1], ccl=[1e39]), r"ccl\[0\] is infinite"),
        (dict(y=[0.1], ccl=[1.0], terms=0), "terms must be a positive"),
        (dict(y=[0.1], ccl=[1.0], terms=40000), "more than vortlin can fit"),
        (dict(y=[0.1], ccl=[1.0], title="x" * 133), "a deck line holds 132"),
        (dict(y=[0.1], ccl=[1.0], title="two\nlines"), "one line"),
    ],
    ids=["unequal", "empty", "2-D", "1001 points", "NaN span", "infinite span", "zero span", "zero sref",
         "sref beyond float32", "NaN station", "load beyond float32", "zero terms", "too many terms",
         "long title", "two-line title"],
)
@pytest.mark.filterwarnings("ignore:overflow encountered in cast:RuntimeWarning")
def test_bad_arrays_are_refused_with_a_clear_message(arguments, message):
    with pytest.raises(ValueError, match=message):
        vortlin.Deck(**arguments)


def test_a_deck_of_exactly_1000_points_is_made_and_1001_are_not():
    y = np.linspace(-0.4, 0.4, 1001)
    deck = vortlin.Deck(y[:1000], [1.0] * 1000, span=1.0)
    assert deck.points == 1000 and len(deck.y) == 1000
    with pytest.raises(ValueError, match="at most 1000 points; these arrays have 1001"):
        vortlin.Deck(y, [1.0] * 1001, span=1.0)


def test_a_deck_pickles():
    deck = vortlin.read_deck(str(EXAMPLES / "rolling.ccl"))
    back = pickle.loads(pickle.dumps(deck))
    assert repr(back) == repr(deck)
    assert np.array_equal(back.y, deck.y) and np.array_equal(back.ccl, deck.ccl)
    assert back.terms == deck.terms and back.symmetric == deck.symmetric
