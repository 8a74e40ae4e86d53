"""What the functions of the package take for a deck: a Deck, the path of a
deck file, or the keyword arguments of Deck()."""

from __future__ import annotations

import inspect
import os
from collections.abc import Mapping
from typing import Any, Union

import numpy.typing as npt

from . import _vortlin
from ._vortlin import Deck, DeckError

DeckLike = Union[Deck, str, os.PathLike[str], Mapping[str, Any]]
"""A deck, the path of a deck file, or the keyword arguments of Deck()."""


def read_deck(path: str | os.PathLike[str]) -> Deck:
    """Read a deck file with the program's own deck interpreter.

    Parameters
    ----------
    path : str or os.PathLike
        The deck file's name, tried as given, then with ".ccl" appended, as
        vortlin's dialogue tries it.

    Returns
    -------
    Deck
        The deck, with the TERMS rule applied, named as it was opened.

    Raises
    ------
    FileNotFoundError
        When neither name opens.
    DeckError
        With the program's message, for a loading table of more than 1000
        points.
    MemoryError
        When the deck's arrays cannot be had.
    """
    return _vortlin.read_deck(os.fspath(path))


def as_deck(item: DeckLike) -> Deck:
    """The deck an item stands for, as every function of the package takes it.

    Parameters
    ----------
    item : Deck, str, os.PathLike or Mapping
        A `Deck`, taken as it is; a deck file's path, read with
        `read_deck`; or a mapping, given to `Deck` as keyword arguments.

    Returns
    -------
    Deck
        The deck.

    Raises
    ------
    TypeError
        For an item of any other type.
    """
    if isinstance(item, Deck):
        return item
    if isinstance(item, (str, os.PathLike)):
        return read_deck(item)
    if isinstance(item, Mapping):
        return Deck(**item)
    raise TypeError(
        f"a deck is a Deck, a deck file's path or a mapping of Deck() arguments, not {type(item).__name__}"
    )


def _deck_arguments(y: npt.ArrayLike, ccl: npt.ArrayLike, *, span: float = 1.0,
                    sref: float = 1.0, symmetric: bool = True, terms: int | None = None,
                    title: str = "") -> None:
    """Deck()'s arguments, for inspect.signature() and Sphinx: nanobind's
    constructor shows them only in its docstring."""


def _text(self: Deck) -> str:
    """The deck file of this deck.

    TITLE, SREF, SPAN, TERMS, ASYM for an asymmetric loading, and the LOADING
    table, every number written so that `read_deck` reads back the same
    float32.

    Returns
    -------
    str
        The file's text, its lines ending in LF.
    """
    return _vortlin.deck_text(self)


def _write(self: Deck, path: str | os.PathLike[str]) -> None:
    """Write the deck file of `text` to a path.

    For vortlin, vortlin-check or `read_deck`.

    Parameters
    ----------
    path : str or os.PathLike
        The file to write; one already there is replaced.
    """
    with open(path, "w", encoding="utf-8", newline="\n") as file:
        file.write(_vortlin.deck_text(self))


# Methods written in Python, so that their signatures show.
for _method, _name in ((_text, "text"), (_write, "write")):
    _method.__name__ = _name
    _method.__qualname__ = f"Deck.{_name}"
    setattr(Deck, _name, _method)

Deck.__signature__ = inspect.signature(_deck_arguments)
# An exception takes any arguments, its message first.
DeckError.__signature__ = inspect.Signature(
    [inspect.Parameter("args", inspect.Parameter.VAR_POSITIONAL)])
