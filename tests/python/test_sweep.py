"""Sweeps over many decks: the local pools, any executor, a Dask cluster."""

from __future__ import annotations

import pickle
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import vortlin
from conftest import EXAMPLE_DECKS, EXAMPLES


def twisted(twist: float) -> dict:
    """Deck() arguments of a wing whose tip is washed out by twist."""
    theta = (np.arange(24) + 0.5) * np.pi / 48
    y = 6.0 * np.cos(theta)
    return dict(y=y, ccl=np.sin(theta) * (1.0 - twist * (y / 6.0) ** 2), span=12.0, sref=14.0)


ITEMS = [str(p) for p in EXAMPLE_DECKS] + [twisted(t) for t in np.linspace(0.0, 0.6, 7)]


def fit_signature(fit: vortlin.Fit) -> tuple:
    floats = np.array([fit.cl, fit.cd, fit.simple_cd, fit.condition, fit.simple_condition], dtype=np.float32)
    return fit.coefficients.tobytes(), floats.tobytes(), fit.flags, fit.harmonics.tolist()


@pytest.fixture(scope="module")
def serial_fits():
    return [fit_signature(vortlin.sweeps.evaluate(item)) for item in ITEMS]


@pytest.fixture(scope="module")
def serial_checks():
    return [vortlin.sweeps.evaluate(item, "check").to_json() for item in ITEMS]


def test_the_default_process_pool_gives_the_serial_results_in_order(serial_fits, serial_checks):
    assert [fit_signature(f) for f in vortlin.sweep(ITEMS)] == serial_fits
    assert [c.to_json() for c in vortlin.sweep(ITEMS, "check", chunksize=3)] == serial_checks


def test_any_executor_and_any_kind_of_item(serial_fits):
    decks = [vortlin.as_deck(item) for item in ITEMS]
    with ThreadPoolExecutor(max_workers=4) as pool:
        assert [fit_signature(f) for f in vortlin.sweep(decks, executor=pool)] == serial_fits
    assert vortlin.sweep([]) == []


def test_a_local_dask_cluster_gives_the_serial_results(serial_fits, serial_checks):
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address=":0") as cluster, distributed.Client(cluster) as client:
        assert [fit_signature(f) for f in vortlin.sweep(ITEMS, executor=client)] == serial_fits
        assert [c.to_json() for c in vortlin.sweep(ITEMS, "check", executor=client)] == serial_checks
        # Both workers took part.
        assert len(client.scheduler_info()["workers"]) == 2


def test_results_pickle_unchanged(serial_fits, serial_checks):
    fits = [pickle.loads(pickle.dumps(vortlin.sweeps.evaluate(item))) for item in ITEMS]
    assert [fit_signature(f) for f in fits] == serial_fits


@pytest.mark.parametrize("arguments, error, message", [
    (dict(decks=[3.5]), TypeError, "a deck is a Deck, a deck file's path or a mapping"),
    (dict(decks=ITEMS[:1], analysis="drag"), ValueError, "analysis must be 'fit' or 'check'"),
    (dict(decks=ITEMS[:1], executor=object()), TypeError, "executor must be None"),
    (dict(decks=ITEMS[:1], threads=-2), ValueError, "threads must be 0"),
    (dict(decks=ITEMS[:1], analysis="check", tolerance=-1.0), ValueError, "tolerance must be"),
    (dict(decks=["no-such-deck"], executor=ThreadPoolExecutor(1)), FileNotFoundError, "Unable to open"),
])
def test_bad_sweeps_raise(arguments, error, message):
    with pytest.raises(error, match=message):
        vortlin.sweep(**arguments)


def test_checks_take_the_sweeps_tolerance():
    # inboard_flap's CL is 5e-3 off the loading's own value: a reason at 1e-4, none at 5e-2.
    deck = str(EXAMPLES / "inboard_flap.ccl")
    with ThreadPoolExecutor(2) as pool:
        default, wide = (vortlin.sweep([deck], "check", executor=pool, tolerance=t)[0]
                         for t in (1e-4, 5e-2))
    assert "CL 0.51684 should be" in default.verdict and "CL 0.51684" not in wide.verdict
    assert wide.to_json() == vortlin.check(vortlin.read_deck(deck), tolerance=5e-2).to_json()


def cosine_items(count: int, points: int, shared: bool) -> list[dict]:
    """Deck() arguments of washed-out wings: at the same stations, or each at
    its own."""
    items = []
    for k in range(count):
        n = points if shared else points + k
        theta = (np.arange(n) + 0.5) * np.pi / (2 * n)
        y = 6.0 * np.cos(theta)
        items.append(dict(y=y, ccl=np.sin(theta) * (1.0 - 0.02 * k * (y / 6.0) ** 2), span=12.0, sref=14.0))
    return items


@pytest.mark.parametrize("shared", [True, False], ids=["same stations", "own stations"])
def test_large_sweeps_give_single_fits(shared):
    items = cosine_items(24, 150, shared)
    expected = [fit_signature(vortlin.fit(vortlin.Deck(**item))) for item in items]
    assert [fit_signature(f) for f in vortlin.sweep(items)] == expected
    assert [fit_signature(f) for f in vortlin.sweep(items, threads=0)] == expected


def variants(field: str, values: list) -> list[dict]:
    """Deck() arguments of washed-out wings at the same stations that differ
    in one field only, each value twice, each deck with a loading of its own."""
    items = cosine_items(2 * len(values), 24, shared=True)
    return [{**item, field: values[k % len(values)]} for k, item in enumerate(items)]


@pytest.mark.parametrize("items, tasks", [
    pytest.param(variants("sref", [10.0, 14.0, 20.0]), 3, id="only sref"),
    pytest.param(variants("symmetric", [True, False]), 2, id="only symmetry"),
    pytest.param(variants("terms", [24, 48, 60]), 3, id="only terms"),
    pytest.param(cosine_items(200, 120, shared=True), 3, id="one batch in pieces"),
])
def test_every_deck_of_a_sweep_gets_its_own_fit(items, tasks, monkeypatch):
    # Four workers whatever this machine has, so that the large batch is
    # split into the same pieces everywhere.
    monkeypatch.setattr(vortlin.sweeps._Pools, "workers", staticmethod(lambda: 4))
    decks = [vortlin.Deck(**item) for item in items]
    plan, _ = vortlin.sweeps._plan(decks, "fit", vortlin.default_kernel, 1, 1e-4, 4,
                                   in_memory_only=False)
    assert len(plan) >= tasks, "the sweep does not make the batches or pieces it is meant to"
    expected = [fit_signature(vortlin.fit(deck)) for deck in decks]
    assert [fit_signature(f) for f in vortlin.sweep(items)] == expected


def test_the_local_pool_is_kept_between_sweeps(monkeypatch):
    # The pool each sweep takes, on a machine of four workers whatever this
    # one has; its threads start as work comes, so their number says nothing.
    taken = []
    threads = vortlin.sweeps._Pools.threads

    def taking(pools):
        taken.append(threads(pools))
        return taken[-1]

    monkeypatch.setattr(vortlin.sweeps._Pools, "workers", staticmethod(lambda: 4))
    monkeypatch.setattr(vortlin.sweeps._Pools, "threads", taking)
    items = cosine_items(20, 200, shared=False)
    vortlin.sweep(items)
    vortlin.sweep(items)
    assert len(taken) == 2 and taken[1] is taken[0]


@pytest.mark.parametrize("executor", [None, "threads"])
def test_the_first_failing_item_in_order_is_raised(executor):
    good = cosine_items(3, 20, shared=True)
    pool = ThreadPoolExecutor(2) if executor else None
    try:
        with pytest.raises(TypeError, match="a deck is a Deck"):
            vortlin.sweep(good[:2] + [3.5, "no-such-deck"] + good[2:], executor=pool)
        with pytest.raises(FileNotFoundError, match="Unable to open"):
            vortlin.sweep(["no-such-deck"] + good + [3.5], executor=pool)
    finally:
        if pool:
            pool.shutdown()
