"""The ways users run the package in parallel first: every public name
pickles by reference, the four idioms of process pools and Dask, and the
fits of a dask.array of loadings."""

from __future__ import annotations

import concurrent.futures
import inspect
import os
import pickle
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import vortlin
from conftest import EXAMPLE_DECKS, EXAMPLES


def cosine_deck(points: int, scale: float = 1.0) -> vortlin.Deck:
    theta = (np.arange(points) + 0.5) * np.pi / (2 * points)
    return vortlin.Deck(5.0 * np.cos(theta), scale * np.sin(theta), span=10.0, sref=20.0)


DECKS = [vortlin.read_deck(str(p)) for p in EXAMPLE_DECKS] + [cosine_deck(600)]


def signature(fit: vortlin.Fit) -> tuple:
    values = np.array([fit.cl, fit.cd, fit.simple_cd, fit.condition, fit.simple_condition], dtype=np.float32)
    return fit.coefficients.tobytes(), values.tobytes(), fit.flags


@pytest.fixture(scope="module")
def serial():
    return [signature(vortlin.fit(deck)) for deck in DECKS]


@pytest.mark.parametrize("name", vortlin.__all__)
def test_every_public_name_pickles_by_reference(name):
    value = getattr(vortlin, name)
    back = pickle.loads(pickle.dumps(value))
    if inspect.isclass(value) or inspect.isfunction(value):
        # Plain Python functions and classes: by reference, and dask hashes them.
        assert back is value
    else:
        # Values; and no extension function, which would not pickle.
        assert name == "DeckLike" or not callable(value), f"{name} is a {type(value).__name__}"
        assert back == value


def test_every_result_and_deck_pickles():
    deck = vortlin.read_deck(str(EXAMPLES / "inboard_flap.ccl"))
    fit = vortlin.fit(deck)
    check = vortlin.check(deck)
    stations = vortlin.Stations.of(deck)
    values = [deck, fit, check, check.single, check.double, check.bending_optimum,
              vortlin.bending_optimum(fit, sref=deck.sref), stations, stations.fit(deck.ccl),
              vortlin.cache_counts(), vortlin.DeckError("a message")]
    for value in values:
        back = pickle.loads(pickle.dumps(value))
        assert type(back) is type(value) and repr(back) == repr(value)
    assert signature(pickle.loads(pickle.dumps(fit))) == signature(fit)
    assert pickle.loads(pickle.dumps(check.single)).coefficients.tobytes() == check.single.coefficients.tobytes()
    assert pickle.loads(pickle.dumps(check)).to_json() == check.to_json()


def test_a_process_pool_maps_fit_over_decks(serial):
    # The idiom as users write it: the default start method (fork on Linux
    # before Python 3.14), from a process whose fits have started threads.
    with concurrent.futures.ProcessPoolExecutor(max_workers=2) as pool:
        assert [signature(f) for f in pool.map(vortlin.fit, DECKS)] == serial


@pytest.fixture(scope="module")
def client():
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address=":0") as cluster, \
            distributed.Client(cluster, timeout="30s") as client:
        client.wait_for_workers(2, timeout=60)
        yield client


def test_a_dask_client_maps_and_delays_fit(client, serial):
    dask = pytest.importorskip("dask")
    futures = client.map(vortlin.fit, DECKS)
    assert [signature(f) for f in client.gather(futures)] == serial
    delayed = [dask.delayed(vortlin.fit)(deck) for deck in DECKS[:2]]
    assert [signature(f) for f in dask.compute(*delayed)] == serial[:2]
    # Pure calls of the same deck share one key: fit and the deck hash alike every time.
    assert dask.base.tokenize(vortlin.fit, DECKS[0]) == dask.base.tokenize(vortlin.fit, DECKS[0])


def test_a_scripts_helper_that_calls_fit_runs_on_the_cluster(client, tmp_path, serial):
    """cloudpickle copies a function of the user's __main__ with its globals:
    here the name fit imported from vortlin."""
    script = tmp_path / "user script.py"
    script.write_text(textwrap.dedent("""
        import sys
        from distributed import Client
        import vortlin
        from vortlin import fit

        def lift_and_drag(deck):
            result = fit(deck)
            return result.cl.tobytes() + result.cd.tobytes()

        if __name__ == "__main__":
            decks = [vortlin.read_deck(path) for path in sys.argv[2:]]
            with Client(sys.argv[1], timeout="30s") as client:
                for value in client.gather(client.map(lift_and_drag, decks)):
                    print(value.hex())
    """))
    done = subprocess.run([sys.executable, str(script), client.scheduler.address,
                           *map(str, EXAMPLE_DECKS)], capture_output=True, text=True, timeout=120,
                          cwd=tmp_path, env={**os.environ, "PYTHONPATH": ""})
    assert done.returncode == 0, done.stderr
    expected = [(np.float32(vortlin.fit(d).cl).tobytes() + np.float32(vortlin.fit(d).cd).tobytes()).hex()
                for d in DECKS[:-1]]
    assert done.stdout.split() == expected


def test_a_dask_array_of_loadings_gives_the_serial_batch(client):
    da = pytest.importorskip("dask.array")
    dask = pytest.importorskip("dask")
    stations = vortlin.Stations.of(cosine_deck(30))
    loads = np.random.default_rng(11).random((700, 30))
    loads[3, 4], loads[7, 1], loads[9], loads[11, ::2] = np.nan, np.inf, 0.0, 1e-40
    serial = stations.fit(loads)
    # Chunked along the stations too: the loadings are made whole first.
    fits = stations.fit_dask(da.from_array(loads, chunks=(128, 10)))
    assert fits.cl.chunks == ((128,) * 5 + (60,),) and fits.coefficients.shape == (700, 60)
    computed = dask.compute(*fits)
    for name, value in zip(vortlin.DaskFits._fields, computed):
        expected = getattr(serial, name)
        assert value.dtype == expected.dtype and value.shape == expected.shape, name
        assert value.tobytes() == expected.tobytes(), name
    assert computed[4][[7, 11]].tolist() == [vortlin.FLAG_BITS["invalid"], serial.flags[11]]
    assert serial.flag_names(11) == ("underflow", "denormal")


@pytest.mark.parametrize("loads, message", [
    (np.zeros((4, 29)), "30 stations but loadings of 29"),
    (np.zeros((2, 2, 30)), r"a 2-D array of loadings, one a row, not of shape \(2, 2, 30\)"),
])
def test_a_bad_dask_array_is_refused(loads, message):
    pytest.importorskip("dask")
    with pytest.raises(ValueError, match=message):
        vortlin.Stations.of(cosine_deck(30)).fit_dask(loads)
