"""Every public callable shows its signature to inspect.signature(), and
where the extension does the work, the signature is the extension's own."""

from __future__ import annotations

import ast
import inspect

import numpy as np
import pytest

import vortlin
from vortlin import _vortlin

PUBLIC_CALLABLES = [name for name in vortlin.__all__ if callable(getattr(vortlin, name))]


def extension_parameters(function) -> list[tuple[str, inspect._ParameterKind, object]]:
    """The parameters of a nanobind function's first signature: (name, kind,
    default), 'self' left out."""
    text, _, defaults = function.__nb_signature__[0]
    # nanobind writes the defaults as \0, \1, ... beside the text.
    for index, value in reversed(list(enumerate(defaults or ()))):
        text = text.replace(f"\\{index}", repr(value))
    arguments = ast.parse(text + ": ...").body[0].args
    positional = arguments.posonlyargs + arguments.args
    defaults = [inspect.Parameter.empty] * (len(positional) - len(arguments.defaults)) + [
        ast.literal_eval(d) for d in arguments.defaults]
    found = [(a.arg, inspect.Parameter.POSITIONAL_OR_KEYWORD, d)
             for a, d in zip(positional, defaults)]
    found += [(a.arg, inspect.Parameter.KEYWORD_ONLY,
               inspect.Parameter.empty if d is None else ast.literal_eval(d))
              for a, d in zip(arguments.kwonlyargs, arguments.kw_defaults)]
    return [p for p in found if p[0] != "self"]


def parameters(signature: inspect.Signature) -> list[tuple[str, inspect._ParameterKind, object]]:
    return [(p.name, p.kind, p.default) for p in signature.parameters.values()]


def public_methods(cls: type) -> list[str]:
    return [name for name, value in vars(cls).items()
            if not name.startswith("_") and callable(value)]


@pytest.mark.parametrize("name", PUBLIC_CALLABLES)
def test_every_public_callable_shows_its_signature(name):
    item = getattr(vortlin, name)
    if item is vortlin.Fit:
        # Made by fit() only: the class itself takes no arguments it could show.
        with pytest.raises(TypeError):
            vortlin.Fit()
    else:
        assert isinstance(inspect.signature(item), inspect.Signature)
    if inspect.isclass(item):
        for method in public_methods(item):
            assert isinstance(inspect.signature(getattr(item, method)), inspect.Signature), method


@pytest.mark.parametrize("name", [n for n in PUBLIC_CALLABLES if hasattr(_vortlin, n)
                                  and not inspect.isclass(getattr(vortlin, n))])
def test_the_functions_over_the_extension_take_its_parameters(name):
    assert parameters(inspect.signature(getattr(vortlin, name))) == extension_parameters(
        getattr(_vortlin, name)), name


def test_the_deck_shows_its_constructors_parameters():
    assert parameters(inspect.signature(vortlin.Deck)) == extension_parameters(
        vortlin.Deck.__init__)
    # And a call bound to the signature builds the deck it describes.
    bound = inspect.signature(vortlin.Deck).bind([1.0, 2.0], [0.5, 0.25], span=6.0, terms=3)
    deck = vortlin.Deck(*bound.args, **bound.kwargs)
    assert (deck.span, deck.terms, deck.points) == (6.0, 3, 2)


@pytest.mark.parametrize("symmetric", [True, False])
def test_a_fits_loading_shows_its_signature_and_sums_the_series(symmetric):
    y = [1.0, 3.0, 4.5] if symmetric else [-4.0, -1.0, 1.5, 3.0, 4.5]
    deck = vortlin.Deck(y, np.linspace(1.2, 0.6, len(y)), span=10.0, symmetric=symmetric)
    fit = vortlin.fit(deck)
    assert list(inspect.signature(fit.loading).parameters) == ["y"]
    stations = np.linspace(-5.0, 5.0, 11)
    theta = np.arccos(2 * stations / 10.0)
    c = fit.coefficients.astype(np.float64)
    n = np.arange(1, 2 * len(c), 2) if symmetric else np.arange(1, len(c) + 1)
    expected = 4 * 10.0 * (c[:, None] * np.sin(n[:, None] * theta)).sum(axis=0)
    loads = fit.loading(stations)
    assert loads.dtype == np.float64
    assert np.allclose(loads, expected, rtol=1e-12, atol=1e-12)


def test_deck_error_takes_its_message():
    signature = inspect.signature(vortlin.DeckError)
    error = vortlin.DeckError(*signature.bind("no terms").args)
    assert isinstance(error, ValueError) and str(error) == "no terms"
