"""Fits from several Python threads at once."""

from __future__ import annotations

import sys
import threading
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import vortlin
from conftest import EXAMPLE_DECKS


def cosine_deck(points: int, twist: float = 0.0) -> vortlin.Deck:
    theta = (np.arange(points) + 0.5) * np.pi / (2 * points)
    y = 6.0 * np.cos(theta)
    ccl = np.sin(theta) * (1.0 - twist * (y / 6.0) ** 2)
    return vortlin.Deck(y, ccl, span=12.0, sref=14.0)


def signature(fit: vortlin.Fit) -> tuple:
    values = np.array([fit.cl, fit.cd, fit.simple_cd, fit.condition, fit.simple_condition], dtype=np.float32)
    return fit.coefficients.tobytes(), values.tobytes(), fit.flags


def test_fits_from_many_threads_are_identical_to_serial_ones():
    decks = [vortlin.read_deck(str(p)) for p in EXAMPLE_DECKS] + [cosine_deck(40 + 17 * k, 0.1 * k) for k in range(6)]
    work = [(deck, kernel) for deck in decks for kernel in vortlin.kernels] * 3
    serial = [signature(vortlin.fit(deck, kernel=kernel)) for deck, kernel in work]
    with ThreadPoolExecutor(max_workers=8) as pool:
        threaded = list(pool.map(lambda item: signature(vortlin.fit(item[0], kernel=item[1])), work))
    assert threaded == serial
    checks = [vortlin.check(deck).to_json() for deck in decks]
    with ThreadPoolExecutor(max_workers=8) as pool:
        assert list(pool.map(lambda deck: vortlin.check(deck).to_json(), decks)) == checks


@pytest.mark.parametrize("work", [
    lambda deck: [vortlin.fit(deck, threads=1) for _ in range(3)],
    lambda deck: vortlin.check(deck),
    lambda deck: vortlin.report(deck, threads=1),
    lambda deck: vortlin.Stations.of(deck).fit(np.tile(deck.ccl, (300, 1)), threads=1),
], ids=["fit", "check", "report", "batch"])
def test_the_lock_is_released_during_the_work(work):
    """While one thread computes, another keeps running Python code: with the
    lock held, the counting thread would stand still until the work ends."""
    deck = cosine_deck(400)  # order 1200
    running = threading.Event()
    finished = threading.Event()

    def fitting():
        running.set()
        work(deck)
        finished.set()

    before = sys.getswitchinterval()
    sys.setswitchinterval(1e-4)
    try:
        worker = threading.Thread(target=fitting)
        worker.start()
        running.wait()
        counted = 0
        while not finished.is_set():
            counted += 1
        worker.join()
    finally:
        sys.setswitchinterval(before)
    assert counted > 100_000
