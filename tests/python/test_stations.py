"""Many loadings at the same stations: the batch against single fits bit for
bit, its errors, its threads, and the process's cache of systems."""

from __future__ import annotations

import pickle
import threading
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import numpy as np
import pytest

import vortlin
from conftest import ROOT

GOLDEN_DECKS = sorted((ROOT / "tests" / "fixtures" / "golden").glob("*/*.ccl"))


def exact(value) -> str:
    """A float32 value as deck text that the reader turns back into the same bits."""
    v = np.float32(value)
    return str(v) if not np.isfinite(v) else repr(float(v))


def deck_file(directory: Path, stations: vortlin.Stations, loads, name: str) -> Path:
    """A deck file of the stations and one loading, any values at all, written
    so that read_deck gives back exactly these float32 values."""
    lines = [f"TITLE {name}", f"SPAN {exact(stations.span)}", f"SREF {exact(stations.sref)}"]
    if not stations.symmetric:
        lines.append("ASYM")
    lines += [f"TERMS {stations.terms}", "LOADING"]
    lines += [f"{exact(y)} {exact(c)}" for y, c in zip(stations.y, np.asarray(loads, dtype=np.float32))]
    path = directory / f"{name}.ccl"
    path.write_text("\n".join(lines) + "\n")
    return path


def single(fit: vortlin.Fit) -> tuple:
    return (fit.coefficients.tobytes(), np.float32(fit.cl).tobytes(), np.float32(fit.cd).tobytes(),
            np.float32(fit.simple_cd).tobytes(), np.float32(fit.condition).tobytes(),
            np.float32(fit.simple_condition).tobytes(), fit.flags)


def row(fits: vortlin.Fits, k: int) -> tuple:
    return (fits.coefficients[k].tobytes(), fits.cl[k].tobytes(), fits.cd[k].tobytes(),
            fits.simple_cd[k].tobytes(), fits.condition.tobytes(), fits.simple_condition.tobytes(),
            fits.flag_names(k))


def awkward_loadings(base: np.ndarray) -> np.ndarray:
    """The deck's own loading and rows that test every path: zeros, a
    not-a-number, infinities, denormals (alone and beside normal loads), and a
    loading scaled far up."""
    base = np.asarray(base, dtype=np.float32)
    rows = [base, np.zeros_like(base), base * np.float32(0.5)]
    if len(base):
        nan, inf, denormal = base.copy(), base.copy(), base.copy()
        nan[len(base) // 2] = np.nan
        inf[0] = np.inf
        inf[-1] = -np.inf
        denormal[::2] = np.float32(1e-40)
        rows += [nan, inf, denormal, np.full_like(base, 1e-41), base * np.float32(1e30)]
    return np.stack(rows)


def cosine_stations(points: int, symmetric: bool = True, terms=None, **settings) -> vortlin.Stations:
    theta = (np.arange(points) + 0.5) * np.pi / (2 * points if symmetric else points)
    return vortlin.Stations(6.0 * np.cos(theta), span=12.0, sref=14.0, symmetric=symmetric,
                            terms=terms, **settings)


def assert_rows_are_single_fits(stations, loads, directory, name):
    fits = stations.fit(loads)
    assert fits.coefficients.shape == (len(loads), stations.terms)
    for k, loading in enumerate(loads):
        path = deck_file(directory, stations, loading, f"{name}-{k}")
        deck = vortlin.read_deck(str(path))
        assert np.asarray(deck.ccl).tobytes() == np.asarray(loading, dtype=np.float32).tobytes()
        assert row(fits, k) == single(vortlin.fit(deck)), f"{name}, loading {k}"


@pytest.mark.parametrize("path", GOLDEN_DECKS, ids=lambda p: p.stem)
def test_the_batch_at_a_golden_decks_stations_is_single_fits(path, tmp_path):
    deck = vortlin.read_deck(str(path))
    stations = vortlin.Stations.of(deck)
    assert_rows_are_single_fits(stations, awkward_loadings(deck.ccl), tmp_path, path.stem)


@pytest.mark.parametrize("points, symmetric, kernel", [
    (1, True, vortlin.default_kernel),
    (2, False, vortlin.default_kernel),
    (17, True, "reference"),
    (17, False, "portable"),
    (500, True, vortlin.default_kernel),
    (1000, False, vortlin.default_kernel),
])
def test_the_batch_at_cosine_stations_is_single_fits(points, symmetric, kernel, tmp_path):
    stations = cosine_stations(points, symmetric, kernel=kernel)
    theta = (np.arange(points) + 0.5) * np.pi / points
    loads = awkward_loadings(np.sin(theta))
    if points >= 500:
        loads = loads[[0, 3, 5]]  # the normal, not-a-number and denormal rows: fits of seconds
    assert_rows_are_single_fits(stations, loads, tmp_path, f"cosine{points}")


@pytest.mark.parametrize("count", range(1, 10))
def test_batches_of_one_to_nine_loadings_are_uncached_single_fits(count, cache_bound, tmp_path):
    # Below six loadings each goes alone; from six on they share SIMD lanes,
    # the ninth of nine alone again. The single fits, with the cache off,
    # build and solve their own systems.
    stations = cosine_stations(23)
    base = np.sin((np.arange(23) + 0.5) * np.pi / 46)
    rows = awkward_loadings(base)
    loads = np.concatenate([rows, rows * np.float32(0.75)])[:count]
    fits = stations.fit(loads, threads=1)
    vortlin.set_cache_bound(0)
    for k in range(count):
        deck = vortlin.read_deck(str(deck_file(tmp_path, stations, loads[k], f"few{count}-{k}")))
        assert row(fits, k) == single(vortlin.fit(deck)), f"loading {k} of {count}"


def test_a_batch_of_many_groups_over_several_threads_is_single_fits():
    # 64 loadings: eight groups of lanes, shared out over three threads (a
    # millisecond of work or so each at 120 stations).
    stations = cosine_stations(120)
    loads = np.random.default_rng(13).random((64, 120)).astype(np.float32)
    fits = stations.fit(loads, threads=4)
    for k in range(len(loads)):
        deck = vortlin.Deck(stations.y, loads[k], span=12.0, sref=14.0)
        assert row(fits, k) == single(vortlin.fit(deck)), f"loading {k}"


@pytest.mark.parametrize("symmetric, harmonics", [
    (True, list(range(1, 26, 2))),
    (False, list(range(1, 14))),
])
def test_every_fit_of_a_batch_has_the_stations_symmetry_and_harmonics(symmetric, harmonics):
    stations = cosine_stations(10, symmetric, terms=13)
    loads = np.random.default_rng(17).random((3, 10))
    for fits in (stations.fit(loads), stations.fit(loads[0])):
        assert fits.symmetric is symmetric and fits.harmonics.tolist() == harmonics
    for fit in stations.fits(loads):
        assert fit.symmetric is symmetric and fit.harmonics.tolist() == harmonics


@pytest.mark.parametrize("field, other", [
    ("y", [0.5, 2.0, 4.5]),
    ("span", 11.0),
    ("sref", 21.0),
    ("symmetric", False),
    ("terms", 8),
    ("kernel", "portable"),
])
def test_the_dask_token_of_stations_tells_each_field_apart(field, other):
    tokenize = pytest.importorskip("dask.base").tokenize
    given = dict(y=[0.5, 2.0, 4.0], span=10.0, sref=20.0, symmetric=True, terms=6, kernel="reference")
    token = tokenize(vortlin.Stations(**given))
    assert tokenize(vortlin.Stations(**{**given, field: other})) != token
    # Equal stations, however given, hash alike: float64 stations that round
    # to the same float32 ones, and the default terms of three stations.
    same = dict(given, y=np.array(given["y"]) + 1e-12, terms=None)
    assert tokenize(vortlin.Stations(**same)) == token


def test_loads_of_any_dtype_become_float32_as_a_decks_loads_do():
    stations = cosine_stations(12)
    rng = np.random.default_rng(7)
    loads = rng.random((5, 12))  # float64, not float32 values
    for given in (loads, loads.astype(np.longdouble), loads.tolist(), np.asfortranarray(loads)):
        fits = stations.fit(given, threads=1)
        for k in range(len(loads)):
            deck = vortlin.Deck(stations.y, loads[k], span=12.0, sref=14.0)
            assert row(fits, k) == single(vortlin.fit(deck))
    integers = stations.fit(np.arange(12))
    assert integers.cl.tobytes() == stations.fit(np.arange(12, dtype=np.float32)).cl.tobytes()


def test_one_loading_gives_scalars_and_fits_give_fit_objects():
    stations = cosine_stations(20)
    loading = np.sin((np.arange(20) + 0.5) * np.pi / 40)
    one = stations.fit(loading)
    assert one.coefficients.shape == (40,) and one.cl.shape == () and isinstance(one.cl, np.float32)
    assert one.harmonics.tolist() == list(range(1, 80, 2))
    fit = vortlin.fit(vortlin.Deck(stations.y, loading, span=12.0, sref=14.0))
    many = stations.fits(np.stack([loading, loading * 2]))
    assert [single(f) for f in many[:1]] == [single(fit)]
    assert single(stations.fits(loading)[0]) == single(fit)
    assert one.cl == fit.cl and one.flag_names() == fit.flags
    # The elliptic loading: CL = pi AR c0 / (4 span) with c0 = 1.
    assert float(one.cl) == pytest.approx(np.pi * 12.0 / 14.0 / 4, rel=1e-5)


def whole(fit: vortlin.Fit) -> tuple:
    """Everything a Fit gives, e (which takes the area) and harmonics too."""
    return single(fit) + (fit.e, fit.span.tobytes(), fit.symmetric, fit.harmonics.tolist())


@pytest.mark.parametrize("symmetric", [True, False])
def test_a_batch_is_a_sequence_of_the_fits_of_its_decks(symmetric):
    y = np.linspace(-5.5, 5.5, 9) if not symmetric else np.linspace(0.4, 5.6, 9)
    stations = vortlin.Stations(y, span=12.0, sref=18.0, symmetric=symmetric)
    loads = np.stack([np.cos(y / 12.0 * np.pi) * scale for scale in (1.0, 0.5, 2.0)])
    batch = stations.fit(loads)
    deckfits = [vortlin.fit(vortlin.Deck(y, ccl, span=12.0, sref=18.0, symmetric=symmetric))
                for ccl in loads]
    expected = [whole(f) for f in deckfits]
    assert [whole(f) for f in batch] == expected
    assert [whole(batch[k]) for k in (-3, -2, -1)] == expected
    assert [whole(f) for f in stations.fits(loads)] == expected
    # e takes the stations' area (a Fit made without it takes 1).
    assert stations.fits(loads)[0].e == batch[0].e == deckfits[0].e
    with pytest.raises(IndexError):
        batch[3]
    with pytest.raises(TypeError):
        stations.fit(loads[0])[0]


def test_an_empty_batch_gives_empty_arrays():
    stations = cosine_stations(30)
    fits = stations.fit(np.zeros((0, 30)))
    assert fits.coefficients.shape == (0, 60) and fits.coefficients.dtype == np.float32
    for name in ("cl", "cd", "simple_cd"):
        assert getattr(fits, name).shape == (0,) and getattr(fits, name).dtype == np.float32
    assert fits.flags.shape == (0,) and fits.flags.dtype == np.uint32 and len(fits) == 0
    assert stations.fits(np.zeros((0, 30))) == []


@pytest.mark.parametrize("arguments, message", [
    (dict(y=np.linspace(0, 5, 1001)), "at most 1000 stations; y has 1001"),
    (dict(y=[0.0, np.nan]), r"y\[1\] is not a number"),
    (dict(y=[0.0, -np.inf]), r"y\[1\] is infinite as a 32-bit float"),
    (dict(y=[[0.0, 1.0]]), "y must be one-dimensional"),
    (dict(y=[0.0, 1.0], span=np.inf), "span must be finite"),
    (dict(y=[0.0, 1.0], span=np.nan), "span must be finite"),
    (dict(y=[0.0, 1.0], sref=-np.inf), "sref must be finite"),
    (dict(y=[0.0, 1.0], terms=0), "terms must be a positive 32-bit integer, not 0"),
    (dict(y=[0.0, 1.0], kernel="fastest"), "unknown kernel 'fastest'"),
])
def test_bad_stations_are_refused(arguments, message):
    y = arguments.pop("y")
    with pytest.raises(ValueError, match=message):
        vortlin.Stations(y, **arguments)


@pytest.mark.parametrize("loads, message", [
    (np.zeros((3, 9)), "one load per station: 10 stations but loadings of 9"),
    (np.zeros(11), "one load per station: 10 stations but loadings of 11"),
    (np.zeros((2, 3, 10)), r"not an array of shape \(2, 3, 10\)"),
    (np.float32(1.0), "10 stations but loadings of 1"),  # a number is one load, as for Deck()
    (np.zeros((0, 3)), "10 stations but loadings of 3"),
])
def test_bad_loadings_are_refused_and_change_nothing(loads, message):
    stations = cosine_stations(10)
    good = np.ones((2, 10))
    before = stations.fit(good)
    counts = vortlin.cache_counts()
    kept = np.array(loads, copy=True)
    with pytest.raises(ValueError, match=message):
        stations.fit(loads)
    with pytest.raises(ValueError, match=message):
        stations.fits(loads)
    assert vortlin.cache_counts() == counts
    assert np.array_equal(loads, kept)
    assert stations.fit(good).coefficients.tobytes() == before.coefficients.tobytes()
    with pytest.raises(ValueError, match="threads must be 0"):
        stations.fit(good, threads=-1)


def test_eight_threads_fitting_at_once_give_the_serial_bits():
    rng = np.random.default_rng(3)
    shared = cosine_stations(120)
    loads = rng.random((64, 120))
    serial = [shared.fit(loads[k::8], threads=1) for k in range(8)]
    # New objects of the same and of other stations too: their first
    # factorisations race, through the cache.
    fresh = [cosine_stations(120 + (k % 3)) for k in range(8)]
    fresh_loads = [rng.random((4, 120 + (k % 3))) for k in range(8)]
    barrier = threading.Barrier(8)

    def work(k):
        barrier.wait()
        return shared.fit(loads[k::8], threads=2 if k % 2 else 1), fresh[k].fit(fresh_loads[k])

    with ThreadPoolExecutor(max_workers=8) as pool:
        threaded = list(pool.map(work, range(8)))
    for k, (mine, theirs) in enumerate(threaded):
        assert mine.coefficients.tobytes() == serial[k].coefficients.tobytes()
        assert mine.cd.tobytes() == serial[k].cd.tobytes()
        again = cosine_stations(120 + (k % 3)).fit(fresh_loads[k])
        assert theirs.coefficients.tobytes() == again.coefficients.tobytes()
        assert theirs.flags.tolist() == again.flags.tolist()


def unique_deck(seed: int, points: int = 9) -> vortlin.Deck:
    """A deck whose stations no other test uses: the cache has not seen them."""
    y = np.sort(np.random.default_rng(seed).random(points)) * 5.0 + 0.01
    return vortlin.Deck(y, np.sqrt(1 - (y / 5.1) ** 2), span=10.2, sref=20.0)


@pytest.fixture
def cache_bound():
    bound = vortlin.cache_bound()
    yield bound
    vortlin.set_cache_bound(bound)


def delta(before: vortlin.CacheCounts) -> tuple[int, int, int]:
    now = vortlin.cache_counts()
    return now.hits - before.hits, now.misses - before.misses, now.evictions - before.evictions


def test_a_loop_of_fits_at_the_same_stations_factorises_once(cache_bound):
    deck = unique_deck(101)
    before = vortlin.cache_counts()
    fits = [single(vortlin.fit(deck)) for _ in range(5)]
    assert delta(before) == (4, 1, 0)
    # A check's report fit is the same system.
    vortlin.check(deck)
    assert delta(before) == (5, 1, 0)
    vortlin.set_cache_bound(0)
    off = vortlin.cache_counts()
    assert off.systems == 0 and off.bytes == 0 and vortlin.cache_bound() == 0
    assert [single(vortlin.fit(deck)) for _ in range(3)] == fits[:3]
    assert delta(off) == (0, 3, 0)
    assert vortlin.cache_counts().systems == 0


def test_a_stations_object_factorises_once_with_the_cache_off(cache_bound):
    vortlin.set_cache_bound(0)
    deck = unique_deck(102)
    stations = vortlin.Stations.of(deck)
    before = vortlin.cache_counts()
    first = stations.fit(np.stack([deck.ccl] * 3))
    assert stations.fit(deck.ccl).cl == first.cl[0] and stations.condition == first.condition
    assert delta(before) == (0, 1, 0)


def test_the_bound_lets_the_least_recently_used_system_go(cache_bound):
    vortlin.clear_cache()
    first, second = unique_deck(103, 30), unique_deck(104, 30)
    vortlin.fit(first)
    one = vortlin.cache_counts()
    assert one.systems == 1 and one.bytes > 0
    vortlin.set_cache_bound(one.bytes)  # room for one system of this size
    before = vortlin.cache_counts()
    vortlin.fit(second)
    vortlin.fit(first)
    assert delta(before) == (0, 2, 2)
    assert vortlin.cache_counts().systems == 1
    with pytest.raises(ValueError, match="bound"):
        vortlin.set_cache_bound(-1)
    vortlin.clear_cache()
    assert vortlin.cache_counts()[3:] == (0, 0)


def test_the_cache_controls_reach_the_checks_double_systems_too(cache_bound):
    deck = unique_deck(105, 12)
    vortlin.clear_cache()
    vortlin.set_cache_bound(0)
    assert vortlin.cache_bound("double") == 0 and vortlin.cache_bound() == 0
    vortlin.check(deck)
    assert vortlin.cache_counts("double")[3:] == (0, 0), "a bound of 0 keeps no double system"
    assert vortlin.cache_counts()[3:] == (0, 0)
    vortlin.set_cache_bound(cache_bound)
    assert vortlin.cache_bound("double") == cache_bound
    before = vortlin.cache_counts("double")
    first, again = vortlin.check(deck), vortlin.check(deck)
    after = vortlin.cache_counts("double")
    assert (after.hits - before.hits, after.misses - before.misses) == (1, 1)
    assert after.systems == 1 and after.bytes == 8 * (2 * 12 * 24 + 12 * 12)
    assert vortlin.cache_counts().systems == 1
    assert again.to_json() == first.to_json()
    vortlin.clear_cache()
    assert vortlin.cache_counts("double")[3:] == (0, 0) and vortlin.cache_counts()[3:] == (0, 0)
    with pytest.raises(ValueError, match="'single' or 'double'"):
        vortlin.cache_counts("triple")


def test_stations_pickle_as_their_inputs():
    stations = cosine_stations(25, symmetric=False, terms=31, kernel="reference")
    loads = np.random.default_rng(5).random((3, 25))
    back = pickle.loads(pickle.dumps(stations))
    assert (back.points, back.terms, back.symmetric, back.kernel) == (25, 31, False, "reference")
    assert back.y.tobytes() == stations.y.tobytes()
    mine, theirs = stations.fit(loads), back.fit(loads)
    assert [row(mine, k) for k in range(3)] == [row(theirs, k) for k in range(3)]
    fits = pickle.loads(pickle.dumps(mine))
    assert [row(fits, k) for k in range(3)] == [row(mine, k) for k in range(3)]
    assert len(pickle.dumps(stations)) < 1000  # the inputs, not the 50 KB system
